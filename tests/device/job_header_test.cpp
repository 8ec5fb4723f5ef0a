// The JOBTIME line and the trailer's session handling.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "device/device_context.h"
#include "device/job_header.h"
#include "tests/common/capture_output.h"

namespace {

using qxtest::Bytes;
using qxtest::CaptureStdout;
using qxtest::Hex;

TEST(JobHeader, JobTimeLineCarriesTheLocalTimeDigits) {
  std::tm tm {};
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 1;
  tm.tm_hour = 9;
  tm.tm_min = 5;
  tm.tm_sec = 7;
  int nWritten = 0;
  const std::string sOut = CaptureStdout([&] { nWritten = PrintJobTime(&tm); });
  EXPECT_EQ(sOut, "@PJL SET JOBTIME = \"20240301090507\"\n");
  EXPECT_EQ(nWritten, kJobTimeLineLength);
}

TEST(JobHeader, TrailerClosesAnOpenSessionOnce) {
  DeviceContext device {};
  device.dwStreamFlags = kStreamSessionOpen | 0x1;
  const std::string sUel = "\x1B%-12345X";
  EXPECT_EQ(Hex(CaptureStdout([&] { WriteJobTrailer(&device); })),
            Hex(Bytes("49 42") + sUel + sUel));
  EXPECT_EQ(device.dwStreamFlags, 0x1u);
  EXPECT_EQ(CaptureStdout([&] { WriteJobTrailer(&device); }), "");
}

}  // namespace
