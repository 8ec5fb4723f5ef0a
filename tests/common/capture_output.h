// Captures what a piece of code writes to the process's standard output or
// standard error (through stdio or straight to the descriptor) so that tests
// can compare bytes.
#pragma once

#include <string>

namespace qxtest {

// Starts capturing: standard output goes to a private temporary file until
// StopCapture. Captures of one stream do not nest.
void StartCapture();
// Flushes stdout, restores the real standard output and returns every byte
// written since StartCapture.
std::string StopCapture();

// The same for standard error.
void StartStderrCapture();
std::string StopStderrCapture();

// Convenience: runs fn with standard output captured and returns the bytes.
template <typename Fn>
std::string CaptureStdout(Fn&& fn) {
  StartCapture();
  fn();
  return StopCapture();
}

// Convenience: runs fn with standard error captured and returns the bytes.
template <typename Fn>
std::string CaptureStderr(Fn&& fn) {
  StartStderrCapture();
  fn();
  return StopStderrCapture();
}

// Hex dump "C0 00 F8 28" of a byte string, for readable failure messages.
std::string Hex(const std::string& sBytes);

// Builds a byte string from a hex text such as "C0 00 F8 28" (blanks ignored).
std::string Bytes(const char* pszHex);

}  // namespace qxtest
