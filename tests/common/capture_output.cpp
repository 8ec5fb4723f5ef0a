// Standard-output and standard-error capture for byte-exact tests.
#include "tests/common/capture_output.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace qxtest {

namespace {

// One captured stream: its stdio stream, its descriptor, the saved real
// descriptor and the temporary file that receives the bytes.
struct StreamCapture {
  FILE* pStream;
  int fd;
  int fdSaved;
  FILE* pCapture;
};

}  // namespace

// Capture state of standard output.
static StreamCapture s_Stdout = {nullptr, STDOUT_FILENO, -1, nullptr};
// Capture state of standard error.
static StreamCapture s_Stderr = {nullptr, STDERR_FILENO, -1, nullptr};

static void Start(StreamCapture& capture, FILE* pStream) {
  capture.pStream = pStream;
  // Flushing first sends output buffered earlier to the real stream instead of into the capture.
  fflush(pStream);
  capture.pCapture = tmpfile();
  if (capture.pCapture == nullptr) abort();
  capture.fdSaved = dup(capture.fd);
  // From here, writes through stdio and writes straight to the descriptor both land in the
  // temporary file; any failure aborts the test process.
  if (capture.fdSaved < 0 || dup2(fileno(capture.pCapture), capture.fd) < 0) abort();
  clearerr(pStream);
}

static std::string Stop(StreamCapture& capture) {
  // Bytes still in the stdio buffer must reach the temporary file before the descriptor is put
  // back.
  fflush(capture.pStream);
  dup2(capture.fdSaved, capture.fd);
  close(capture.fdSaved);
  capture.fdSaved = -1;
  clearerr(capture.pStream);
  std::string sOut;
  // The redirected descriptor shares the temporary file's offset, which now sits after the last
  // byte written; reading starts again from the beginning.
  rewind(capture.pCapture);
  char achBuf[65536];
  size_t nGot;
  while ((nGot = fread(achBuf, 1, sizeof achBuf, capture.pCapture)) > 0) sOut.append(achBuf, nGot);
  // Closing a file made by tmpfile also deletes it.
  fclose(capture.pCapture);
  capture.pCapture = nullptr;
  return sOut;
}

void StartCapture() {
  Start(s_Stdout, stdout);
}

std::string StopCapture() {
  return Stop(s_Stdout);
}

void StartStderrCapture() {
  Start(s_Stderr, stderr);
}

std::string StopStderrCapture() {
  return Stop(s_Stderr);
}

std::string Hex(const std::string& sBytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string sOut;
  for (size_t i = 0; i < sBytes.size(); ++i) {
    unsigned char by = static_cast<unsigned char>(sBytes[i]);
    // One blank separates the bytes: bytes 192 and 0 give "C0 00".
    if (i) sOut += ' ';
    sOut += kDigits[by >> 4];
    sOut += kDigits[by & 15];
  }
  return sOut;
}

std::string Bytes(const char* pszHex) {
  std::string sOut;
  int nHigh = -1;
  for (const char* p = pszHex; *p; ++p) {
    int v;
    if (*p >= '0' && *p <= '9') v = *p - '0';
    else if (*p >= 'a' && *p <= 'f') v = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') v = *p - 'A' + 10;
    else continue;
    if (nHigh < 0) {
      nHigh = v;
    } else {
      sOut += static_cast<char>(nHigh * 16 + v);
      nHigh = -1;
    }
  }
  return sOut;
}

}  // namespace qxtest
