// The rc file writer. The file is always written whole and in parameter
// order, so comments and unknown keys of the old file are not kept. It never
// rewrites the file in place: the new text goes to a temporary file beside
// it, which reaches the disk before it is renamed over the old one, and the
// old one stays as "<rc>.old". At every instant the rc file is complete; a
// failure at any step (full disk, size limit, a backup that cannot be made)
// leaves it as it was and removes the temporary file.
#include "printconf/rc_writer.h"

#include <cerrno>
#include <cstdlib>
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

}  // namespace

int WriteRcFile(const char* pszPath, const RcInfo* pRcInfo) {
  RcTarget target;
  if (FindRcTarget(pszPath, &target) != 0) return ReportError(1, pszPath);

  TempFile temp;
  if (CreateTempFile(target.sPath, &temp) != 0) return ReportError(1, pszPath);
  // The new file takes over the old one's permissions and owner; only root
  // can give a file to someone else, and a file system without owners does
  // not keep them, which is no reason to keep the old settings.
  int fd = fileno(temp.pFile);
  mode_t nMode = target.bExists ? (target.st.st_mode & 07777) : kNewRcFileMode;
  if (fchmod(fd, nMode) != 0) return ReportError(1, pszPath);
  if (target.bExists && geteuid() == 0 &&
      fchown(fd, target.st.st_uid, target.st.st_gid) != 0) {
    // The file stays root's.
  }

  fprintf(temp.pFile, "[%s]\n", pRcInfo->szPrinterName);
  for (int nId = 0; nId < pRcInfo->nParamCount; ++nId) WriteRcEntry(temp.pFile, nId, pRcInfo);
  if (FlushTempFile(&temp) != 0) return ReportError(1, pszPath);

  if (target.bExists) {
    std::string sBackup = target.sPath + kBackupSuffix;
    if (ReplaceWithCopy(target.sPath, sBackup, nMode) != 0) {
      return ReportError(1, sBackup.c_str());
    }
  }
  if (CommitTempFile(&temp, target.sPath) != 0) return ReportError(1, pszPath);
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
