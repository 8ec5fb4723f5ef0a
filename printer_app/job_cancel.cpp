/*
 * Keeps the cancels of held jobs whose document is not yet stored, in one map shared by all
 * threads under a mutex, and applies them later. ApplyDeferredCancel (at a job's start) and
 * ApplyDeferredCancels (from a timer) both take entries out; only the caller whose erase removes
 * the entry cancels the job, so each kept cancel is applied at most once.
 */
#include "printer_app/job_cancel.h"

#include <dlfcn.h>

#include <ctime>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// The kept cancels: printer id and job id, and when the cancel came. They
// belong to no job's data (a held job has none yet), so they are kept here.
std::mutex g_mCancels;
// Keyed by printer id and job id; a second cancel for the same job keeps the first time, as
// emplace leaves an existing entry.
std::map<std::pair<int, int>, time_t> g_mapCancels;

std::pair<int, int> KeyOf(pappl_job_t* pJob) {
  return {papplPrinterGetID(papplJobGetPrinter(pJob)), papplJobGetID(pJob)};
}

bool HasDocument(pappl_job_t* pJob) {
  const char* pszFile = papplJobGetFilename(pJob);
  return pszFile != nullptr && pszFile[0] != '\0';
}

}  // namespace

bool DeferJobCancel(pappl_job_t* pJob) {
  if (papplJobGetState(pJob) != IPP_JSTATE_HELD || HasDocument(pJob)) return false;
  try {
    std::lock_guard<std::mutex> lock(g_mCancels);
    g_mapCancels.emplace(KeyOf(pJob), time(nullptr));
  } catch (...) {
    return false;
  }
  papplLogJob(pJob, PAPPL_LOGLEVEL_INFO, "Cancelled while its document comes: ended once it is stored");
  return true;
}

void CancelJobNow(pappl_job_t* pJob) {
  using CancelFn = void (*)(pappl_job_t*);
  // RTLD_NEXT skips the program's own papplJobCancel, which calls back here, and finds the
  // library's.
  static const CancelFn pfnLibrary = reinterpret_cast<CancelFn>(dlsym(RTLD_NEXT, "papplJobCancel"));
  if (pfnLibrary != nullptr) pfnLibrary(pJob);
}

bool ApplyDeferredCancel(pappl_job_t* pJob) {
  {
    std::lock_guard<std::mutex> lock(g_mCancels);
    if (g_mapCancels.erase(KeyOf(pJob)) == 0) return false;
  }
  papplLogJob(pJob, PAPPL_LOGLEVEL_INFO, "The cancel that came with its document ends the job");
  CancelJobNow(pJob);
  return true;
}

void ApplyDeferredCancels(pappl_printer_t* pPrinter, int nHeldSeconds) {
  const int nPrinterId = papplPrinterGetID(pPrinter);
  std::vector<std::pair<int, time_t>> vJobs;
  {
    std::lock_guard<std::mutex> lock(g_mCancels);
    for (const auto& entry : g_mapCancels) {
      if (entry.first.first == nPrinterId) vJobs.emplace_back(entry.first.second, entry.second);
    }
  }
  const time_t nNow = time(nullptr);
  for (const auto& [nJobId, nSince] : vJobs) {
    pappl_job_t* pJob = papplPrinterFindJob(pPrinter, nJobId);
    const ipp_jstate_t eState = pJob != nullptr ? papplJobGetState(pJob) : IPP_JSTATE_COMPLETED;
    // With nHeldSeconds 2, a cancel kept at time 100 still waits at 101 and is applied at 102.
    const bool bWaits = eState == IPP_JSTATE_HELD && !HasDocument(pJob) && nNow - nSince < nHeldSeconds;
    if (bWaits) continue;
    {
      std::lock_guard<std::mutex> lock(g_mCancels);
      if (g_mapCancels.erase({nPrinterId, nJobId}) == 0) continue;  // taken as the job started
    }
    // Jobs already canceled, aborted or completed, and jobs no longer found (taken as completed),
    // are only forgotten.
    if (eState < IPP_JSTATE_CANCELED) {
      papplLogJob(pJob, PAPPL_LOGLEVEL_INFO, "The cancel that came with its document ends the job");
      CancelJobNow(pJob);
    }
  }
}
