// Output files created anew and output folders made on demand.
#include "tools/jobview/output_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FILE* CreateOutputFile(const std::string& sPath) {
  struct stat st;
  // lstat examines a link itself. Only files and links are removed; a folder at the path stays,
  // and the exclusive open then fails. ENOENT means the entry vanished meanwhile.
  if (lstat(sPath.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) {
    if (unlink(sPath.c_str()) != 0 && errno != ENOENT) return nullptr;
  }
  int fd = open(sPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  FILE* pFile = fdopen(fd, "wb");
  if (pFile == nullptr) {
    // close may change errno, so the fdopen error is kept and restored.
    int nError = errno;
    close(fd);
    errno = nError;
  }
  return pFile;
}

int CloseOutputFile(FILE* pFile) {
  bool bFailed = fflush(pFile) != 0 || ferror(pFile) != 0;
  if (fclose(pFile) != 0) bFailed = true;
  return bFailed ? -1 : 0;
}

int MakeFolders(const std::string& sDir) {
  if (sDir.empty()) return -1;
  // Each prefix ending before a "/", then the whole path.
  for (size_t nEnd = sDir.find('/', 1);; nEnd = sDir.find('/', nEnd + 1)) {
    const std::string sPart = sDir.substr(0, nEnd);
    if (mkdir(sPart.c_str(), 0777) != 0 && errno != EEXIST) return -1;
    if (nEnd == std::string::npos) break;
  }
  struct stat st;
  // EEXIST also comes from a file, hence this check.
  return stat(sDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}
