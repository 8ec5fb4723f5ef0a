// Standard-error capture through a temporary file.
#include "tests/src_header/capture_stderr.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace qxtest {

static int s_fdSaved = -1;          // the real descriptor 2 while capturing
static FILE* s_pCapture = nullptr;  // temporary file that receives the output

void StartStderrCapture() {
  fflush(stderr);
  s_pCapture = tmpfile();
  if (s_pCapture == nullptr) abort();
  s_fdSaved = dup(STDERR_FILENO);
  if (s_fdSaved < 0 || dup2(fileno(s_pCapture), STDERR_FILENO) < 0) abort();
}

std::string StopStderrCapture() {
  fflush(stderr);
  dup2(s_fdSaved, STDERR_FILENO);
  close(s_fdSaved);
  s_fdSaved = -1;
  std::string sOut;
  rewind(s_pCapture);
  char achBuf[4096];
  size_t nGot;
  while ((nGot = fread(achBuf, 1, sizeof achBuf, s_pCapture)) > 0) sOut.append(achBuf, nGot);
  fclose(s_pCapture);
  s_pCapture = nullptr;
  return sOut;
}

}  // namespace qxtest
