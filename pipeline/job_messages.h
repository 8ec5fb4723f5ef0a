// The job loop's messages on standard error, by name.
#pragma once

#include <cstddef>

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
};

// Writes the message (pszCause fills the gap of those that take one).
void ReportJobMessage(JobMessage eMessage, const char* pszCause = nullptr);

// The message's text, "%s" standing for the cause.
const char* JobMessageText(JobMessage eMessage);

// The warning for a page whose raster ended nMissing of its nLines lines
// early (page numbers from 1).
void ReportPageEndedEarly(int nPage, size_t nMissing, size_t nLines);
