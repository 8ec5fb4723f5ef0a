// SIGTERM handling of rasterfilter: a flag set by the handler, and the
// handler's installation around page copies.
#include "filter/termination.h"

#include <cerrno>
#include <csignal>

namespace {

// sa_flags of the armed handler outside reads: writes are always restarted.
constexpr int kRestartFlags = SA_RESTART;
// Bytes asked for by one fread; the flag is looked at between two of them.
constexpr size_t kReadChunk = 65536;

}  // namespace

// Set by OnTerminate; read by the job loop and the image stream.
static volatile sig_atomic_t g_bTermRequested = 0;
// 1 while OnTerminate is the SIGTERM handler.
static int g_bArmed = 0;

int IsTerminationRequested() {
  return g_bTermRequested != 0 ? 1 : 0;
}

void OnTerminate(int nSignal) {
  (void)nSignal;
  g_bTermRequested = 1;
}

static void InstallHandler(int nFlags) {
  struct sigaction act {};
  act.sa_handler = OnTerminate;
  sigemptyset(&act.sa_mask);
  act.sa_flags = nFlags;
  sigaction(SIGTERM, &act, nullptr);
}

void ArmTermination() {
  InstallHandler(kRestartFlags);
  g_bArmed = 1;
}

void IgnoreTermination() {
  signal(SIGTERM, SIG_IGN);
  g_bArmed = 0;
}

size_t ReadInterruptible(void* pBuffer, size_t nSize, FILE* pFile) {
  unsigned char* pDest = static_cast<unsigned char*>(pBuffer);
  size_t nDone = 0;
  const int bArmed = g_bArmed;
  if (bArmed) InstallHandler(0);
  while (nDone < nSize && !IsTerminationRequested()) {
    const size_t nWant = nSize - nDone < kReadChunk ? nSize - nDone : kReadChunk;
    errno = 0;
    const size_t nGot = fread(pDest + nDone, 1, nWant, pFile);
    nDone += nGot;
    if (nGot == nWant) continue;
    if (feof(pFile)) break;
    if (ferror(pFile) && errno == EINTR) {
      clearerr(pFile);
      continue;
    }
    break;
  }
  if (bArmed) InstallHandler(kRestartFlags);
  return nDone;
}
