// The job loop's messages by name, and where a job's message lines go: to
// the front end's function when it gave one, else to standard error.
#pragma once

#include <cstddef>

enum class JobMessageLevel { Error, Warning, Info };

// Where one job's message lines go. Without a function each line goes to
// standard error as "ERROR: ", "WARNING: " or "INFO: ", the text and a
// newline; with one, the function gets the level and the text alone.
struct JobMessageOut {
  void* pContext = nullptr;
  void (*pfnMessage)(void* pContext, JobMessageLevel eLevel, const char* pszText) = nullptr;
};

enum class JobMessage {
  ReadyToPrint,
  NoPages,
  JobStartFailed,
  PageStartFailed,
  ReadingPixelsFailed,
  SpoolCreateFailed,
  SpoolWriteFailed,
  SpoolReadFailed,
  OutputFailed,        // takes the cause
  CodingFailed,
  PageMemoryRefused,   // a page of no bytes per line (standard error: no level prefix)
  PageMemoryFailed,
};

// Sends one line of the level (pOut null: standard error).
void SendJobMessage(const JobMessageOut* pOut, JobMessageLevel eLevel, const char* pszText);

// Sends the message (pszCause fills the gap of those that take one).
void ReportJobMessage(const JobMessageOut* pOut, JobMessage eMessage,
                      const char* pszCause = nullptr);

// The warning for a page whose raster ended nMissing of its nLines lines
// early (page numbers from 1).
void ReportPageEndedEarly(const JobMessageOut* pOut, int nPage, size_t nMissing, size_t nLines);
