// Standard-output capture for byte-exact tests.
#include "tests/common/capture_stdout.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace qxtest {

static int s_fdSaved = -1;       // the real descriptor 1 while capturing
static FILE* s_pCapture = nullptr;  // temporary file that receives the output

void StartCapture() {
  // Output buffered before the capture goes to the real standard output.
  fflush(stdout);
  s_pCapture = tmpfile();
  if (s_pCapture == nullptr) abort();
  s_fdSaved = dup(STDOUT_FILENO);
  // Descriptor 1 now refers to the temporary file, so direct writes to it are captured as well;
  // any failure aborts.
  if (s_fdSaved < 0 || dup2(fileno(s_pCapture), STDOUT_FILENO) < 0) abort();
  clearerr(stdout);
}

std::string StopCapture() {
  // Flushing before restoring puts stdio's buffered bytes into the capture, not onto the real
  // output.
  fflush(stdout);
  dup2(s_fdSaved, STDOUT_FILENO);
  close(s_fdSaved);
  s_fdSaved = -1;
  clearerr(stdout);
  std::string sOut;
  // Writes through descriptor 1 moved the shared offset to the end, so reading has to start over.
  rewind(s_pCapture);
  char achBuf[65536];
  size_t nGot;
  while ((nGot = fread(achBuf, 1, sizeof achBuf, s_pCapture)) > 0) sOut.append(achBuf, nGot);
  // The file from tmpfile is removed when it is closed.
  fclose(s_pCapture);
  s_pCapture = nullptr;
  return sOut;
}

std::string Hex(const std::string& sBytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string sOut;
  for (size_t i = 0; i < sBytes.size(); ++i) {
    unsigned char by = static_cast<unsigned char>(sBytes[i]);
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
    // Two digits make one byte, high digit first: "3f" gives 3 x 16 + 15 = 63.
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
