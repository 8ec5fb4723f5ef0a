// The spool file for uncollated copies: created at the first pass of a page,
// read back at the later passes, removed after the last one.
#include "pipeline/spool_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include "pipeline/job_messages.h"


namespace {

// Attempts to find a name that does not exist yet.
constexpr int kMaxCreateAttempts = 1000;
// Bytes asked for by one read of the spool file.
constexpr size_t kReadChunk = 65536;

}  // namespace

SpoolFile::~SpoolFile() { ReleaseSpoolFile(this); }

int MakeTempFile(char* pszPath, int nSize) {
  const char* pszDir = getenv("TMPDIR");
  if (pszDir == nullptr) pszDir = "/tmp";
  if (nSize < 2) return -1;
  for (int i = 0; i < kMaxCreateAttempts; ++i) {
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    const int nLen = snprintf(pszPath, static_cast<size_t>(nSize - 1), "%s/%08lx%05lx", pszDir,
                              static_cast<unsigned long>(tv.tv_sec),
                              static_cast<unsigned long>(tv.tv_usec));
    // A cut path could name another file: fail as the create would.
    if (nLen < 0 || nLen >= nSize - 1) {
      pszPath[0] = '\0';
      return -1;
    }
    const int fd = open(pszPath, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

void CreateSpoolFile(SpoolFile* pSpool) {
  pSpool->fd = MakeTempFile(pSpool->szPath, kSpoolPathSize);
  if (pSpool->fd == -1) ReportJobMessage(pSpool->pMessages, JobMessage::SpoolCreateFailed);
}

void AppendSpoolPage(SpoolFile* pSpool, const uint8_t* pPage, size_t nSize) {
  if (pSpool->fd == -1) return;
  const ssize_t nWritten = write(pSpool->fd, pPage, nSize);
  if (nWritten < 0 || static_cast<size_t>(nWritten) != nSize) {
    ReportJobMessage(pSpool->pMessages, JobMessage::SpoolWriteFailed);
    ReleaseSpoolFile(pSpool);
  }
}

void RewindSpoolFile(SpoolFile* pSpool) {
  if (pSpool->fd != -1) lseek(pSpool->fd, 0, SEEK_SET);
}

int ReadSpoolPage(SpoolFile* pSpool, uint8_t* pPage, size_t nSize, const CancelCheck* pCancel) {
  size_t nDone = 0;
  while (nDone < nSize && !IsCancelled(pCancel)) {
    const size_t nWant = nSize - nDone < kReadChunk ? nSize - nDone : kReadChunk;
    const ssize_t nGot = read(pSpool->fd, pPage + nDone, nWant);
    if (nGot < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (nGot <= 0) {
      ReportJobMessage(pSpool->pMessages, JobMessage::SpoolReadFailed);
      return 1;
    }
    nDone += static_cast<size_t>(nGot);
  }
  return 0;
}

void ReleaseSpoolFile(SpoolFile* pSpool) {
  if (pSpool->fd == -1) return;
  close(pSpool->fd);
  remove(pSpool->szPath);
  pSpool->fd = -1;
}
