// The print pipeline as one call: typed settings, a page source and an
// output sink in, the printer's job out. Every front end (rasterfilter, the
// CUPS filter, the printer application) runs its jobs through RunPrintJob.
#pragma once

#include <cstdint>

#include "device/job_settings.h"
#include "pipeline/job_messages.h"
#include "pipeline/page_source.h"
#include "raster/cancel_check.h"

struct PclSink;

// Bytes written to the output when a job is cancelled during a page: zero
// bytes, which the printer reads as white space between two tokens.
constexpr int kTerminationPadBytes = 5768;

// What the front end hears while the job runs; every member may be null.
struct JobEvents {
  void* pContext = nullptr;
  // A page copy begins.
  void (*pfnCopyStarted)(void* pContext) = nullptr;
  // A page copy has ended, or the job is being ended after a cancellation.
  void (*pfnCopyEnded)(void* pContext) = nullptr;
  // A page copy went to the printer (not skipped as blank); nSent counts
  // them from 1.
  void (*pfnPageSent)(void* pContext, int nSent) = nullptr;
  // Every message line of the job: its level and its text, without the
  // "ERROR: ", "WARNING: " or "INFO: " prefix and without newline. Null:
  // the lines go to standard error, prefix and newline included.
  void (*pfnMessage)(void* pContext, JobMessageLevel eLevel, const char* pszText) = nullptr;
};

struct JobResult {
  int nStatus = 0;          // 0, or 1 (no page, a failed step, or the output failed)
  int nPages = 0;           // pages read from the source
  int nPagesSent = 0;       // page copies sent to the printer
  bool bCancelled = false;  // ended early by the cancellation check
  int nOutputError = 0;     // errno of the failed output write, or 0
};

// Runs one job: pages from the source until it has no more, each sent once
// or settings.nCopies times (uncollated copies, through a spool file), then
// the job trailer. A cancelled job is ended at once: padding, trailer,
// flush; cancelled before its first page, it writes nothing. Once the sink
// has refused a write the job stops: no further page is read or coded and
// no further page is reported sent; the trailer is tried once and the
// status is 1 with nOutputError set. Messages go to pEvents->pfnMessage, or
// to standard error without it. Several jobs may run at once on several
// threads, each with its own settings, source and sink. Returns
// pResult->nStatus.
int RunPrintJob(const JobSettings& settings, const PageSource& source, PclSink* pSink,
                const CancelCheck& cancel, const JobEvents* pEvents, JobResult* pResult);
