// PAPPL calls the application from C: an exception must not leave a
// callback. Each callback runs its body through one of these guards, which
// turn an exception into a failed job (or a logged failure) with its cause.
#pragma once

#include <pappl/pappl.h>

#include <exception>

// Logs the cause for the job, makes it the job's message and ends the job's
// pipeline (a page cut short ends as a cancelled one); the job then ends aborted
// (or canceled, when it was).
void ReportJobException(pappl_job_t* pJob, const char* pszStep, const char* pszCause) noexcept;

// Logs the cause for the system (pSystem may be null: standard error).
void ReportSystemException(pappl_system_t* pSystem, const char* pszStep, const char* pszCause) noexcept;

// fnBody's result, or false when it throws (the job failed).
template <typename Fn>
bool GuardJobCallback(pappl_job_t* pJob, const char* pszStep, Fn&& fnBody) noexcept {
  try {
    return fnBody();
  } catch (const std::exception& e) {
    ReportJobException(pJob, pszStep, e.what());
  } catch (...) {
    ReportJobException(pJob, pszStep, "unknown exception");
  }
  return false;
}

// fnBody's result, or tFailed when it throws.
template <typename T, typename Fn>
T GuardSystemCallback(pappl_system_t* pSystem, const char* pszStep, T tFailed, Fn&& fnBody) noexcept {
  try {
    return fnBody();
  } catch (const std::exception& e) {
    ReportSystemException(pSystem, pszStep, e.what());
  } catch (...) {
    ReportSystemException(pSystem, pszStep, "unknown exception");
  }
  return tFailed;
}
