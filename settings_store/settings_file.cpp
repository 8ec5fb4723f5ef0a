// The settings file opener: the descriptor is opened without waiting
// (O_NONBLOCK returns at once for a FIFO without a writer), checked to be a
// regular file, set back to blocking, and wrapped in a stdio stream whose
// read function stops at the size limit.
#include "settings_store/settings_file.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct LimitedFile {
  int fd;
  long lRead;  // bytes handed out so far
};

ssize_t ReadLimited(void* pCookie, char* pBuf, size_t nSize) {
  LimitedFile* pFile = static_cast<LimitedFile*>(pCookie);
  // One byte beyond the limit is asked for, so that a file of exactly the
  // limit ends cleanly and a longer one is noticed.
  size_t nAllowed = static_cast<size_t>(kMaxSettingsFileSize - pFile->lRead) + 1;
  if (nSize > nAllowed) nSize = nAllowed;
  ssize_t nGot;
  do {
    nGot = read(pFile->fd, pBuf, nSize);
  } while (nGot < 0 && errno == EINTR);
  if (nGot < 0) return -1;
  if (nGot > kMaxSettingsFileSize - pFile->lRead) {
    errno = EFBIG;
    return -1;
  }
  pFile->lRead += nGot;
  return nGot;
}

int CloseLimited(void* pCookie) {
  LimitedFile* pFile = static_cast<LimitedFile*>(pCookie);
  int nResult = close(pFile->fd);
  delete pFile;
  return nResult;
}

FILE* CloseAndFail(int fd, int nError) {
  close(fd);
  errno = nError;
  return nullptr;
}

}  // namespace

FILE* OpenSettingsFile(const char* pszPath) {
  if (pszPath == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  int fd = open(pszPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0) return CloseAndFail(fd, errno);
  if (!S_ISREG(st.st_mode)) return CloseAndFail(fd, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  int nFlags = fcntl(fd, F_GETFL);
  if (nFlags < 0 || fcntl(fd, F_SETFL, nFlags & ~O_NONBLOCK) != 0) return CloseAndFail(fd, errno);
  LimitedFile* pCookie = new (std::nothrow) LimitedFile{fd, 0};
  if (pCookie == nullptr) return CloseAndFail(fd, ENOMEM);
  cookie_io_functions_t functions = {};
  functions.read = ReadLimited;
  functions.close = CloseLimited;
  FILE* pFile = fopencookie(pCookie, "r", functions);
  if (pFile == nullptr) {
    CloseLimited(pCookie);
    errno = ENOMEM;
  }
  return pFile;
}
