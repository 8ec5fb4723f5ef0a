#include "printer_app/job_recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "printer_app/job_cancel.h"

namespace {

constexpr std::string_view kSpoolPrefix = "qx-printer-app-spool-";
// IPP job states as the state file writes them.
constexpr int kStateProcessing = 5;
constexpr int kStateStopped = 6;
constexpr int kStateAborted = 8;
constexpr long kReasonAbortedBySystem = 0x00000001;
// How often the pending jobs are looked at.
constexpr int kWatchSeconds = 1;
// A cancel kept for a held job is applied at the latest this long after it
// came, the job's document stored or not.
constexpr int kHeldCancelSeconds = 2;

// The value of name="..." in a state file line (PAPPL quotes every value
// and escapes quotes and backslashes within it), or false.
bool FindValue(std::string_view sLine, std::string_view sName, std::string* psValue, size_t* pnStart,
               size_t* pnEnd) {
  const std::string sKey = " " + std::string(sName) + "=\"";
  const size_t nKey = sLine.find(sKey);
  if (nKey == std::string_view::npos) return false;
  std::string sValue;
  size_t i = nKey + sKey.size();
  for (; i < sLine.size() && sLine[i] != '"'; ++i) {
    if (sLine[i] == '\\' && i + 1 < sLine.size()) ++i;
    sValue += sLine[i];
  }
  if (i >= sLine.size()) return false;
  *psValue = sValue;
  if (pnStart != nullptr) *pnStart = nKey;
  if (pnEnd != nullptr) *pnEnd = i + 1;
  return true;
}

int IntValue(std::string_view sLine, std::string_view sName, int nDefault) {
  std::string sValue;
  if (!FindValue(sLine, sName, &sValue, nullptr, nullptr) || sValue.empty()) return nDefault;
  char* pszEnd = nullptr;
  const long nValue = strtol(sValue.c_str(), &pszEnd, 10);
  return *pszEnd == '\0' ? static_cast<int>(nValue) : nDefault;
}

// Sets name="value" in the line, in place or appended.
void SetValue(std::string* psLine, std::string_view sName, const std::string& sValue) {
  std::string sOld;
  size_t nStart = 0;
  size_t nEnd = 0;
  const std::string sNew = " " + std::string(sName) + "=\"" + sValue + "\"";
  if (FindValue(*psLine, sName, &sOld, &nStart, &nEnd)) {
    psLine->replace(nStart, nEnd - nStart, sNew);
  } else {
    *psLine += sNew;
  }
}

struct PendingJobs {
  std::vector<int> vCancelled;  // pending, yet a cancel reached them
  int nWaiting = 0;             // pending, to be started
};

void NotePendingJob(pappl_job_t* pJob, void* pData) {
  if (papplJobGetState(pJob) != IPP_JSTATE_PENDING) return;
  PendingJobs* pPending = static_cast<PendingJobs*>(pData);
  // For a pending job, papplJobIsCanceled tells the cancel's flag alone.
  if (papplJobIsCanceled(pJob)) {
    pPending->vCancelled.push_back(papplJobGetID(pJob));
  } else {
    ++pPending->nWaiting;
  }
}

// Ends the pending jobs a cancel reached and applies the cancels kept for
// held jobs; with pData set (the first look, before the server has started
// any job) also starts the printer's pending jobs. A printer is never set
// going later: PAPPL marks a job as the printer's own only once its thread
// has begun, so a second start could run two jobs on one device at once.
void LookAtPrinter(pappl_printer_t* pPrinter, void* pData) {
  // The jobs are noted first: the printer is locked while it lists them.
  PendingJobs pending;
  papplPrinterIterateActiveJobs(pPrinter, NotePendingJob, &pending, 1, 0);
  for (const int nJobId : pending.vCancelled) {
    if (pappl_job_t* pJob = papplPrinterFindJob(pPrinter, nJobId)) {
      papplLogJob(pJob, PAPPL_LOGLEVEL_INFO, "Cancelled while its document came: ended");
      papplJobCancel(pJob);
    }
  }
  ApplyDeferredCancels(pPrinter, kHeldCancelSeconds);
  const bool bAtStart = pData != nullptr;
  if (bAtStart && pending.nWaiting > 0) {
    papplLogPrinter(pPrinter, PAPPL_LOGLEVEL_INFO, "Starting %d pending job(s)", pending.nWaiting);
    papplPrinterResume(pPrinter);
  }
}

void NotePrinterId(pappl_printer_t* pPrinter, void* pData) {
  try {
    static_cast<std::vector<int>*>(pData)->push_back(papplPrinterGetID(pPrinter));
  } catch (...) {
    // Without memory this printer waits for the next look.
  }
}

// Every printer looked at, each with the system's lock released: PAPPL
// aborts a job holding the printer's lock and then takes the system's, so a
// printer's lock asked for inside papplSystemIteratePrinters (which holds
// the system's) can deadlock the server.
void LookAtPrinters(pappl_system_t* pSystem, bool bAtStart) {
  std::vector<int> vIds;
  papplSystemIteratePrinters(pSystem, NotePrinterId, &vIds);
  bool bStart = bAtStart;
  for (const int nId : vIds) {
    pappl_printer_t* pPrinter = papplSystemFindPrinter(pSystem, nullptr, nId, nullptr);
    if (pPrinter != nullptr) LookAtPrinter(pPrinter, bAtStart ? &bStart : nullptr);
  }
}

bool WatchPendingJobsTimer(pappl_system_t* pSystem, void* /*pData*/) noexcept {
  try {
    LookAtPrinters(pSystem, false);
  } catch (...) {
    // Looked at again in a second.
  }
  return true;
}

// The first look, once the server runs: a job set going before that ends
// its start at once and drops out of the printer's active jobs, pending for
// ever.
bool StartPendingJobsTimer(pappl_system_t* pSystem, void* /*pData*/) noexcept {
  try {
    LookAtPrinters(pSystem, true);
  } catch (...) {
    papplLog(pSystem, PAPPL_LOGLEVEL_ERROR, "The pending jobs could not be looked at; a new job sets them going");
  }
  return false;
}

}  // namespace

std::string MarkInterruptedJobs(std::string_view sState, long nNow, std::vector<InterruptedJob>* pvJobs) {
  std::string sOut;
  sOut.reserve(sState.size() + 64);
  int nPrinterId = 0;
  size_t nAt = 0;
  while (nAt < sState.size()) {
    size_t nEol = sState.find('\n', nAt);
    if (nEol == std::string_view::npos) nEol = sState.size();
    std::string sLine(sState.substr(nAt, nEol - nAt));
    if (sLine.rfind("<Printer ", 0) == 0) nPrinterId = IntValue(sLine, "id", 0);
    if (sLine.rfind("Job ", 0) == 0) {
      const int nState = IntValue(sLine, "state", 0);
      if (nState == kStateProcessing || nState == kStateStopped) {
        InterruptedJob job;
        job.nPrinterId = nPrinterId;
        job.nJobId = IntValue(sLine, "id", 0);
        FindValue(sLine, "filename", &job.sFile, nullptr, nullptr);
        const long nReasons = IntValue(sLine, "state_reasons", 0);
        SetValue(&sLine, "state", std::to_string(kStateAborted));
        SetValue(&sLine, "state_reasons", std::to_string(nReasons | kReasonAbortedBySystem));
        SetValue(&sLine, "completed", std::to_string(nNow));
        pvJobs->push_back(job);
      }
    }
    sOut += sLine;
    if (nEol < sState.size()) sOut += '\n';
    nAt = nEol + 1;
  }
  return sOut;
}

bool MarkInterruptedJobsInFile(const std::string& sStateFile, std::vector<InterruptedJob>* pvJobs,
                               std::string* psError) {
  std::ifstream in(sStateFile, std::ios::binary);
  if (!in) return true;  // no state yet
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string sState = buffer.str();
  const size_t nBefore = pvJobs->size();
  const std::string sNew = MarkInterruptedJobs(sState, static_cast<long>(time(nullptr)), pvJobs);
  if (pvJobs->size() == nBefore) return true;
  const std::string sTemp = sStateFile + ".new";
  const int fd = open(sTemp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    *psError = "cannot write " + sTemp + ": " + strerror(errno);
    return false;
  }
  size_t nDone = 0;
  while (nDone < sNew.size()) {
    const ssize_t nWritten = write(fd, sNew.data() + nDone, sNew.size() - nDone);
    if (nWritten <= 0) {
      *psError = "cannot write " + sTemp + ": " + strerror(nWritten == 0 ? ENOSPC : errno);
      close(fd);
      unlink(sTemp.c_str());
      return false;
    }
    nDone += static_cast<size_t>(nWritten);
  }
  if (fsync(fd) != 0 || close(fd) != 0 || rename(sTemp.c_str(), sStateFile.c_str()) != 0) {
    *psError = "cannot replace " + sStateFile + ": " + strerror(errno);
    unlink(sTemp.c_str());
    return false;
  }
  return true;
}

void FinishInterruptedJobs(pappl_system_t* pSystem, const std::vector<InterruptedJob>& vJobs) {
  for (const InterruptedJob& interrupted : vJobs) {
    pappl_printer_t* pPrinter = papplSystemFindPrinter(pSystem, nullptr, interrupted.nPrinterId, nullptr);
    pappl_job_t* pJob = pPrinter != nullptr ? papplPrinterFindJob(pPrinter, interrupted.nJobId) : nullptr;
    if (pJob != nullptr) {
      papplJobSetMessage(pJob, "The server stopped while the job was printing; it was not finished");
      papplLogJob(pJob, PAPPL_LOGLEVEL_WARN, "The server stopped while the job was printing: aborted");
    }
    // The document and its attributes: "pPPPPPjJJJJJJJJJ-name.ext" in the
    // folder of the document the state file names.
    const size_t nSlash = interrupted.sFile.rfind('/');
    if (nSlash == std::string::npos) continue;
    const std::string sDir = interrupted.sFile.substr(0, nSlash);
    char szPrefix[64];
    snprintf(szPrefix, sizeof szPrefix, "p%05dj%09d-", interrupted.nPrinterId, interrupted.nJobId);
    DIR* pDir = opendir(sDir.c_str());
    if (pDir == nullptr) continue;
    while (const dirent* pEntry = readdir(pDir)) {
      if (strncmp(pEntry->d_name, szPrefix, strlen(szPrefix)) != 0) continue;
      const std::string sPath = sDir + "/" + pEntry->d_name;
      if (unlink(sPath.c_str()) == 0) {
        papplLog(pSystem, PAPPL_LOGLEVEL_INFO, "Removed %s of interrupted job %d", sPath.c_str(),
                 interrupted.nJobId);
      }
    }
    closedir(pDir);
  }
}

bool ParseJobFileName(std::string_view sName, int* pnPrinterId, int* pnJobId) {
  // p + 5 digits + j + 9 digits + '-'
  if (sName.size() < 17 || sName[0] != 'p' || sName[6] != 'j' || sName[16] != '-') return false;
  int nPrinter = 0;
  int nJob = 0;
  for (size_t i = 1; i < 16; ++i) {
    if (i == 6) continue;
    if (sName[i] < '0' || sName[i] > '9') return false;
    int& nValue = i < 6 ? nPrinter : nJob;
    nValue = nValue * 10 + (sName[i] - '0');
  }
  *pnPrinterId = nPrinter;
  *pnJobId = nJob;
  return true;
}

int RemoveOrphanJobFiles(pappl_system_t* pSystem, const std::string& sDir) {
  DIR* pDir = opendir(sDir.c_str());
  if (pDir == nullptr) return 0;
  int nRemoved = 0;
  while (const dirent* pEntry = readdir(pDir)) {
    int nPrinterId = 0;
    int nJobId = 0;
    if (!ParseJobFileName(pEntry->d_name, &nPrinterId, &nJobId)) continue;
    pappl_printer_t* pPrinter = papplSystemFindPrinter(pSystem, nullptr, nPrinterId, nullptr);
    if (pPrinter != nullptr && papplPrinterFindJob(pPrinter, nJobId) != nullptr) continue;
    const std::string sPath = sDir + "/" + pEntry->d_name;
    struct stat st;
    if (lstat(sPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (unlink(sPath.c_str()) == 0) {
      papplLog(pSystem, PAPPL_LOGLEVEL_INFO, "Removed %s of a job the state file does not have", sPath.c_str());
      ++nRemoved;
    }
  }
  closedir(pDir);
  return nRemoved;
}

int RemoveStaleSpoolFolders(pappl_system_t* pSystem, const std::string& sTempDir) {
  DIR* pDir = opendir(sTempDir.c_str());
  if (pDir == nullptr) return 0;
  int nRemoved = 0;
  const long nSelf = static_cast<long>(getpid());
  while (const dirent* pEntry = readdir(pDir)) {
    const std::string_view sName(pEntry->d_name);
    // "pappl" + process id + ".d"
    if (sName.size() < 8 || sName.substr(0, 5) != "pappl" || sName.substr(sName.size() - 2) != ".d") continue;
    const std::string_view sPid = sName.substr(5, sName.size() - 7);
    if (sPid.empty() || sPid.size() > 10 || sPid.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const long nPid = std::stol(std::string(sPid));
    if (nPid == nSelf || kill(static_cast<pid_t>(nPid), 0) == 0 || errno == EPERM) continue;
    const std::string sPath = sTempDir + "/" + std::string(sName);
    struct stat st;
    if (lstat(sPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    nRemoved += RemoveOrphanJobFiles(pSystem, sPath);
    rmdir(sPath.c_str());  // only when nothing is left in it
  }
  closedir(pDir);
  return nRemoved;
}

void WatchPendingJobs(pappl_system_t* pSystem) {
  papplSystemAddTimerCallback(pSystem, time(nullptr), 0, StartPendingJobsTimer, nullptr);
  papplSystemAddTimerCallback(pSystem, 0, kWatchSeconds, WatchPendingJobsTimer, nullptr);
}

int MakeRasterSpoolFile(char* pszPath, size_t nSize) {
  const char* pszDir = getenv("TMPDIR");
  if (pszDir == nullptr || pszDir[0] == '\0') pszDir = "/tmp";
  const int nLen = snprintf(pszPath, nSize, "%s/%.*s%ld-XXXXXX", pszDir, static_cast<int>(kSpoolPrefix.size()),
                            kSpoolPrefix.data(), static_cast<long>(getpid()));
  if (nLen < 0 || static_cast<size_t>(nLen) >= nSize) {
    if (nSize > 0) pszPath[0] = '\0';
    errno = ENAMETOOLONG;
    return -1;
  }
  return mkostemp(pszPath, O_CLOEXEC);
}

bool ParseRasterSpoolName(std::string_view sName, long* pnPid) {
  if (sName.substr(0, kSpoolPrefix.size()) != kSpoolPrefix) return false;
  sName.remove_prefix(kSpoolPrefix.size());
  const size_t nDash = sName.find('-');
  if (nDash == 0 || nDash == std::string_view::npos || nDash > 10 || sName.size() - nDash - 1 != 6) {
    return false;
  }
  long nPid = 0;
  for (size_t i = 0; i < nDash; ++i) {
    if (sName[i] < '0' || sName[i] > '9') return false;
    nPid = nPid * 10 + (sName[i] - '0');
  }
  *pnPid = nPid;
  return nPid > 0;
}

int RemoveStaleRasterSpools(const char* pszDir) {
  DIR* pDir = opendir(pszDir);
  if (pDir == nullptr) return 0;
  int nRemoved = 0;
  const long nSelf = static_cast<long>(getpid());
  while (const dirent* pEntry = readdir(pDir)) {
    long nPid = 0;
    if (!ParseRasterSpoolName(pEntry->d_name, &nPid)) continue;
    // A server that still runs keeps its spools (EPERM: it runs as another user).
    if (nPid != nSelf && (kill(static_cast<pid_t>(nPid), 0) == 0 || errno == EPERM)) continue;
    const std::string sPath = std::string(pszDir) + "/" + pEntry->d_name;
    struct stat st;
    if (lstat(sPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
    if (unlink(sPath.c_str()) == 0) ++nRemoved;
  }
  closedir(pDir);
  return nRemoved;
}
