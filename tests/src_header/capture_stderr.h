// Captures what a piece of code writes to standard error (through stdio or
// straight to descriptor 2), for the coded error messages.
#pragma once

#include <string>

namespace qxtest {

// Runs fn with standard error captured and returns the bytes written.
template <typename Fn>
std::string CaptureStderr(Fn&& fn);

void StartStderrCapture();
std::string StopStderrCapture();

template <typename Fn>
std::string CaptureStderr(Fn&& fn) {
  StartStderrCapture();
  fn();
  return StopStderrCapture();
}

}  // namespace qxtest
