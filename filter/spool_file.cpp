// The spool file for uncollated copies: created at the first pass of a page,
// read back at the later passes, removed after the last one.
#include "filter/spool_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include "filter/termination.h"

namespace {

// Attempts to find a name that does not exist yet.
constexpr int kMaxCreateAttempts = 1000;
// Bytes asked for by one read of the spool file.
constexpr size_t kReadChunk = 65536;

}  // namespace

// Descriptor of the open spool file, -1 when there is none.
int g_fdSpool = -1;
// Path of the spool file.
char g_szSpoolPath[kSpoolPathSize];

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

void CreateSpoolFile() {
  g_fdSpool = MakeTempFile(g_szSpoolPath, kSpoolPathSize);
  if (g_fdSpool == -1) fputs("ERROR: Unable to create a temporay file\n", stderr);
}

void AppendSpoolBand(const uint8_t* pBand, size_t nSize) {
  if (g_fdSpool == -1) return;
  const ssize_t nWritten = write(g_fdSpool, pBand, nSize);
  if (nWritten < 0 || static_cast<size_t>(nWritten) != nSize) {
    fputs("ERROR: Writing raster data to temporary file failed,just ONE copy will be printed!\n",
          stderr);
    ReleaseSpoolFile();
  }
}

void RewindSpoolFile() {
  if (g_fdSpool != -1) lseek(g_fdSpool, 0, SEEK_SET);
}

int ReadSpoolBand(uint8_t* pBand, size_t nSize) {
  size_t nDone = 0;
  while (nDone < nSize && !IsTerminationRequested()) {
    const size_t nWant = nSize - nDone < kReadChunk ? nSize - nDone : kReadChunk;
    const ssize_t nGot = read(g_fdSpool, pBand + nDone, nWant);
    if (nGot < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (nGot <= 0) {
      fputs("ERROR: Reading raster data from temporary file failed!\n", stderr);
      return 1;
    }
    nDone += static_cast<size_t>(nGot);
  }
  return 0;
}

void ReleaseSpoolFile() {
  if (g_fdSpool == -1) return;
  close(g_fdSpool);
  remove(g_szSpoolPath);
  g_fdSpool = -1;
}
