// The JOBTIME line and the trailer's session handling.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "device/device_context.h"
#include "device/job_header.h"
#include "pclxl/pclxl_sink.h"
#include "tests/common/capture_output.h"

namespace {

using qxtest::Bytes;
using qxtest::Hex;

TEST(JobHeader, JobTimeLineCarriesTheLocalTimeDigits) {
  std::tm tm {};
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 1;
  tm.tm_hour = 9;
  tm.tm_min = 5;
  tm.tm_sec = 7;
  std::vector<uint8_t> abyOut;
  PclSink sink;
  InitMemorySink(&sink, &abyOut);
  const int nWritten = PrintJobTime(&sink, &tm);
  EXPECT_EQ(std::string(abyOut.begin(), abyOut.end()), "@PJL SET JOBTIME = \"20240301090507\"\n");
  EXPECT_EQ(nWritten, kJobTimeLineLength);
}

TEST(JobHeader, TrailerClosesAnOpenSessionOnce) {
  DeviceContext device {};
  std::vector<uint8_t> abyOut;
  PclSink sink;
  InitMemorySink(&sink, &abyOut);
  device.Image.pSink = &sink;
  device.dwStreamFlags = kStreamSessionOpen | 0x1;
  const std::string sUel = "\x1B%-12345X";
  WriteJobTrailer(&device);
  EXPECT_EQ(Hex(std::string(abyOut.begin(), abyOut.end())), Hex(Bytes("49 42") + sUel + sUel));
  EXPECT_EQ(device.dwStreamFlags, 0x1u);
  abyOut.clear();
  WriteJobTrailer(&device);
  EXPECT_TRUE(abyOut.empty());
}

}  // namespace
