/*
 * Reports exceptions caught by the guards: for a job as a failed job with its cause, for the
 * system as a log line.
 */
#include "printer_app/callback_guard.h"

#include <cstdio>

#include "printer_app/raster_job.h"

void ReportJobException(pappl_job_t* pJob, const char* pszStep, const char* pszCause) noexcept {
  if (pJob == nullptr) return;
  papplLogJob(pJob, PAPPL_LOGLEVEL_ERROR, "Internal error in the %s: %s", pszStep, pszCause);
  papplJobSetMessage(pJob, "Internal error in the %s: %s", pszStep, pszCause);
  papplJobSetReasons(pJob, PAPPL_JREASON_ABORTED_BY_SYSTEM, PAPPL_JREASON_NONE);
  // The raster pipeline is ended last, once the message and reason are in place.
  DiscardRasterJob(pJob);
}

void ReportSystemException(pappl_system_t* pSystem, const char* pszStep, const char* pszCause) noexcept {
  if (pSystem != nullptr) {
    papplLog(pSystem, PAPPL_LOGLEVEL_ERROR, "Internal error in the %s: %s", pszStep, pszCause);
  } else {
    fprintf(stderr, "qx-printer-app: internal error in the %s: %s\n", pszStep, pszCause);
  }
}
