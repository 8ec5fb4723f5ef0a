// The rc file writer. The file is always written whole and in parameter
// order, so comments and unknown keys of the old file are not kept. It never
// rewrites the file in place: the new text goes to a temporary file beside
// it, which reaches the disk before it is renamed over the old one. The old
// one is kept as "<rc>.old" until the new one has taken its place, then that
// backup is removed (by the signal handlers too, when a signal ends the run). At every instant the rc file is complete; a failure at
// any step (full disk, size limit, a backup that cannot be made) leaves it
// as it was, removes the temporary file and says why it failed.
#include "printconf/rc_writer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "printconf/file_replace.h"

namespace {

constexpr mode_t kNewRcFileMode = 0644;  // the owner writes, everyone reads
constexpr const char* kBackupSuffix = ".old";

// The file an rc path stands for: the path itself, or the file a symbolic
// link there leads to, so that the link stays and its target is replaced.
struct RcTarget {
  std::string sPath;
  bool bExists = false;
  struct stat st = {};
};

// 0, or -1 when the path names something that is not a regular file, or a
// link that leads nowhere.
int FindRcTarget(const char* pszPath, RcTarget* pTarget) {
  struct stat st;
  if (lstat(pszPath, &st) != 0) {
    if (errno != ENOENT) return -1;
    pTarget->sPath = pszPath;  // a new file
    return 0;
  }
  pTarget->sPath = pszPath;
  if (S_ISLNK(st.st_mode)) {
    char* pszReal = realpath(pszPath, nullptr);
    if (pszReal == nullptr) return -1;
    pTarget->sPath = pszReal;
    free(pszReal);
    if (stat(pTarget->sPath.c_str(), &st) != 0) return -1;
  }
  if (!S_ISREG(st.st_mode)) return -1;
  pTarget->bExists = true;
  pTarget->st = st;
  return 0;
}

// The coded message for the path, then the cause (nError, an errno value;
// 0 when there is none to tell) on a line of its own. Returns the status 1.
int ReportWriteError(const char* pszPath, int nError) {
  const int nStatus = ReportError(1, pszPath);
  if (nError != 0) fprintf(stderr, "Error: %s: %s\n", pszPath, strerror(nError));
  return nStatus;
}

// errno after a failed call, or EIO when the call gave no reason.
int LastError() {
  return errno != 0 ? errno : EIO;
}

}  // namespace

int WriteRcFile(const char* pszPath, const RcInfo* pRcInfo) {
  RcTarget target;
  errno = 0;
  if (FindRcTarget(pszPath, &target) != 0) return ReportWriteError(pszPath, errno);

  TempFile temp;
  errno = 0;
  if (CreateTempFile(target.sPath, &temp) != 0) return ReportWriteError(pszPath, LastError());
  // The new file takes over the old one's permissions and owner; only root
  // can give a file to someone else, and a file system without owners does
  // not keep them, which is no reason to keep the old settings.
  int fd = fileno(temp.pFile);
  mode_t nMode = target.bExists ? (target.st.st_mode & 07777) : kNewRcFileMode;
  if (fchmod(fd, nMode) != 0) return ReportWriteError(pszPath, LastError());
  if (target.bExists && geteuid() == 0 &&
      fchown(fd, target.st.st_uid, target.st.st_gid) != 0) {
    // The file stays root's.
  }

  fprintf(temp.pFile, "[%s]\n", pRcInfo->szPrinterName);
  for (int nId = 0; nId < pRcInfo->nParamCount; ++nId) WriteRcEntry(temp.pFile, nId, pRcInfo);
  errno = 0;
  if (FlushTempFile(&temp) != 0) return ReportWriteError(pszPath, LastError());

  const std::string sBackup = target.sPath + kBackupSuffix;
  // A run ended by a signal from here on removes the backup too: the rename
  // keeps the rc file whole either way.
  SignalCleanupHold backupHold(sBackup);
  if (target.bExists) {
    errno = 0;
    if (ReplaceWithCopy(target.sPath, sBackup, nMode) != 0) {
      return ReportWriteError(sBackup.c_str(), LastError());
    }
  }
  errno = 0;
  if (CommitTempFile(&temp, target.sPath) != 0) {
    const int nError = LastError();
    if (target.bExists) unlink(sBackup.c_str());  // the rc file is still the old one
    return ReportWriteError(pszPath, nError);
  }
  // The new file is in place: the backup has done its work.
  if (target.bExists) unlink(sBackup.c_str());
  return 0;
}

int WriteRcEntry(FILE* pFile, int nId, const RcInfo* pRcInfo) {
  if (nId < 0 || nId >= pRcInfo->nParamCount || nId >= kParamCount) return -1;
  const RcParam* pParam = &pRcInfo->pParams[nId];
  if (IsNumericParam(nId)) {
    fprintf(pFile, "%s=%d\n", pParam->pszName, pParam->nValue);
    return 0;
  }
  if (pParam->ppszItemKeys == nullptr || pParam->nIndex < 0 ||
      pParam->nIndex >= pParam->nItemCount) {
    return -1;
  }
  fprintf(pFile, "%s=%s\n", pParam->pszName, pParam->ppszItemKeys[pParam->nIndex]);
  return 0;
}
