// The job header's PJL lines from the job settings, the JOBTIME line and
// the trailer's session handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_context.h"
#include "device/job_header.h"
#include "device/job_settings.h"
#include "pclxl/pclxl_sink.h"
#include "tests/common/capture_output.h"

namespace {

using qxtest::Bytes;
using qxtest::Hex;

// tm_year counts from 1900 and tm_mon from 0, so a tm_mon of 2 prints as 03; every field comes out
// as fixed-width zero-padded digits, which keeps the returned length equal to kJobTimeLineLength.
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

// The PJL SET lines after JOBTIME, up to the language switch.
std::string SetLinesOf(const JobSettings& settings) {
  DeviceContext device {};
  std::vector<uint8_t> abyOut;
  PclSink sink;
  InitMemorySink(&sink, &abyOut);
  device.Image.pSink = &sink;
  WriteJobHeader(&device, settings);
  // WriteJobHeader marks the session open; WriteJobTrailer writes its closing bytes only while
  // this bit is set.
  EXPECT_NE(device.dwStreamFlags & kStreamSessionOpen, 0u);
  const std::string sOut(abyOut.begin(), abyOut.end());
  const size_t nTime = sOut.find("@PJL SET JOBTIME");
  // One past the newline that ends the JOBTIME line, where the SET lines under test begin.
  const size_t nFrom = sOut.find('\n', nTime) + 1;
  const size_t nTo = sOut.find("@PJL SET RESOLUTION=600\n@PJL ENTER LANGUAGE=XL2HB\n");
  // If either marker is missing, the result is "?" followed by the whole header, so a failed
  // comparison shows everything that was written.
  if (nTime == std::string::npos || nTo == std::string::npos || nTo < nFrom) return "?" + sOut;
  return sOut.substr(nFrom, nTo - nFrom);
}

TEST(JobHeader, SetLinesFollowTheSettings) {
  struct Case {
    const char* pszName;
    void (*pfnSet)(JobSettings*);
    const char* pszLines;
  };
  // Each case lists SET values separated by single spaces; the loop below turns each value into
  // its own "@PJL SET value" line, in the order given.
  const Case aCases[] = {
      {"defaults: fine, auto colour", [](JobSettings*) {},
       "ECONOPRINT=OFF ECONOMODE=OFF RENDERMODE=COLOR COLORADAPT=ON LESSPAPERCURL=OFF "
       "FIXINTENSITYUP=OFF APTMODE=ON4 IMPROVEGRAY=OFF UCRGCRFORIMAGE=OFF"},
      {"toner save, normal, full colour",
       [](JobSettings* p) {
         p->bTonerSave = true;
         p->eClass = PrintClass::Normal;
         p->eColour = ColourMode::Colour;
       },
       "ECONOPRINT=ON ECONOMODE=OFF RENDERMODE=COLOR COLORADAPT=OFF LESSPAPERCURL=OFF "
       "FIXINTENSITYUP=OFF APTMODE=OFF IMPROVEGRAY=OFF UCRGCRFORIMAGE=OFF"},
      {"gray, black, less curl",
       [](JobSettings* p) {
         p->bImproveGray = true;
         p->bEnhanceBlack = true;
         p->eImprove = ImproveOutput::LessPaperCurl;
       },
       "ECONOPRINT=OFF ECONOMODE=OFF RENDERMODE=COLOR COLORADAPT=ON LESSPAPERCURL=ON "
       "FIXINTENSITYUP=OFF APTMODE=ON4 IMPROVEGRAY=ON UCRGCRFORIMAGE=ON"},
      {"mono drops the colour lines",
       [](JobSettings* p) {
         // Mono gets RENDERMODE=GRAYSCALE and no IMPROVEGRAY or UCRGCRFORIMAGE lines, even though
         // both flags are set.
         p->eColour = ColourMode::Mono;
         p->bImproveGray = true;
         p->bEnhanceBlack = true;
         p->eImprove = ImproveOutput::FixIntensity;
       },
       "ECONOPRINT=OFF ECONOMODE=OFF RENDERMODE=GRAYSCALE COLORADAPT=OFF LESSPAPERCURL=OFF "
       "FIXINTENSITYUP=ON APTMODE=ON4"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    JobSettings settings;
    c.pfnSet(&settings);
    std::string sExpected;
    std::string_view sLines(c.pszLines);
    while (!sLines.empty()) {
      // On the last value find gives npos, so the minimum takes the rest of the view.
      const size_t nEnd = std::min(sLines.find(' '), sLines.size());
      sExpected += "@PJL SET " + std::string(sLines.substr(0, nEnd)) + "\n";
      // Clamped so that the last value, with no space after it, empties the view instead of
      // running past its end.
      sLines.remove_prefix(std::min(nEnd + 1, sLines.size()));
    }
    EXPECT_EQ(SetLinesOf(settings), sExpected);
  }
}

TEST(JobHeader, TrailerClosesAnOpenSessionOnce) {
  DeviceContext device {};
  std::vector<uint8_t> abyOut;
  PclSink sink;
  InitMemorySink(&sink, &abyOut);
  device.Image.pSink = &sink;
  // An extra bit beside the session bit, to show that the trailer clears only the session bit.
  device.dwStreamFlags = kStreamSessionOpen | 0x1;
  const std::string sUel = "\x1B%-12345X";
  WriteJobTrailer(&device);
  EXPECT_EQ(Hex(std::string(abyOut.begin(), abyOut.end())), Hex(Bytes("49 42") + sUel + sUel));
  EXPECT_EQ(device.dwStreamFlags, 0x1u);
  abyOut.clear();
  // With the session bit now clear, a second trailer writes nothing.
  WriteJobTrailer(&device);
  EXPECT_TRUE(abyOut.empty());
}

}  // namespace
