// What a server that was killed leaves behind: jobs the state file shows as
// printing, their documents in the spool folder, and the page spools of
// the raster callbacks in TMPDIR. At the next start the printing jobs end
// aborted with the reason, their files go, and the jobs still pending
// start at once.
#pragma once

#include <pappl/pappl.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A job that was printing when the server ended.
struct InterruptedJob {
  int nPrinterId = 0;
  int nJobId = 0;
  std::string sFile;  // its document, as the state file names it
};

// The state file's text with every printing (or stopped) job made aborted
// by the system at nNow; the jobs so changed are added to *pvJobs.
std::string MarkInterruptedJobs(std::string_view sState, long nNow, std::vector<InterruptedJob>* pvJobs);

// Rewrites the state file in place (through a new file renamed over it)
// when a job in it was printing: false with *psError when that fails.
bool MarkInterruptedJobsInFile(const std::string& sStateFile, std::vector<InterruptedJob>* pvJobs,
                               std::string* psError);

// After the state is loaded: the jobs' message, and their files in the
// spool folder removed.
void FinishInterruptedJobs(pappl_system_t* pSystem, const std::vector<InterruptedJob>& vJobs);

// Whether a file name is one of PAPPL's job files (pPPPPPjJJJJJJJJJ-name.ext);
// the printer and job ids in *pnPrinterId and *pnJobId.
bool ParseJobFileName(std::string_view sName, int* pnPrinterId, int* pnJobId);

// Removes from sDir the job files of jobs the system does not know (a job
// received but not yet in the state file when the server was killed).
// Returns how many were removed.
int RemoveOrphanJobFiles(pappl_system_t* pSystem, const std::string& sDir);

// PAPPL's spool folder by default is TMPDIR/pappl<PID>.d, a new one each
// run: those of servers that no longer run lose their orphan job files,
// and go when empty. Returns how many files were removed.
int RemoveStaleSpoolFolders(pappl_system_t* pSystem, const std::string& sTempDir);

// At start, the pending jobs restored from the state file are set going
// (PAPPL would start them only when a new job comes); then, every second,
// a pending job whose cancel came while its document was still arriving
// (PAPPL leaves it pending) is ended canceled.
void WatchPendingJobs(pappl_system_t* pSystem);

// The page spool of a raster job: a new file in TMPDIR (or /tmp) whose
// name carries the server's process id. Returns the descriptor, or -1.
int MakeRasterSpoolFile(char* pszPath, size_t nSize);

// Removes the page spools in pszDir of servers that no longer run (and
// those named after this process, when called before its first job).
// Returns how many were removed.
int RemoveStaleRasterSpools(const char* pszDir);

// Whether a file name is a page spool's; its process id in *pnPid.
bool ParseRasterSpoolName(std::string_view sName, long* pnPid);
