// Runs a piece of code against a memory sink and returns the bytes it wrote,
// so that tests of the writers can compare bytes without touching the
// process's standard output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pclxl/pclxl_sink.h"

namespace qxtest {

// Calls fn(PclSink*) with a fresh memory sink; returns everything appended.
template <typename Fn>
std::string CaptureSink(Fn&& fn) {
  std::vector<uint8_t> abyOut;
  PclSink sink;
  InitMemorySink(&sink, &abyOut);
  fn(&sink);
  return std::string(abyOut.begin(), abyOut.end());
}

}  // namespace qxtest
