// End to end: rasterfilter turns generated pages into a job; qxjobview
// checks the job and dumps the decoded planes; the planes must equal, bit for
// bit, what the conversion and screening code produce for the same pages with
// a job set up as the filter sets it up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "colour/cmyk_convert.h"
#include "colour/colour_table.h"
#include "colour/tone_curves.h"
#include "device/device_context.h"
#include "device/job_steps.h"
#include "device/print_settings.h"
#include "printer_data/rc_job_settings.h"
#include "halftone/dither_set.h"
#include "halftone/screen_line.h"
#include "tests/common/temp_dir.h"
#include "tests/tools/filter_run.h"
#include "tools/jobview/job_reader.h"
#include "tools/jobview/page_preview.h"

namespace qxtest {
namespace {

const char* const kPlaneLetters[4] = {"K", "C", "M", "Y"};

// The job as StartJob prepares it, without the job header.
class ReferenceJob {
 public:
  ReferenceJob(const ScratchPrinter& printer, const std::string& sRcPath) {
    setenv("QX_PRINTERS_DIR", printer.Dir().Path().c_str(), 1);
    m_sPaperList = printer.PaperListPath();
    m_sRc = sRcPath;
    m_nStatus = LoadJobSettings(m_sRc.c_str(), m_sPaperList.c_str(), &m_Job);
    if (m_nStatus != 0) return;
    DeriveJobState(m_Job, &m_State);
    const int nMode = (m_Job.eClass == PrintClass::Fine ? kModeFine : kModeNormal) +
                      (m_Job.bTonerSave ? kModeNormalTonerSave : 0);
    DitherSet* pDitherSet = nullptr;
    m_nStatus = OpenDitherSet(nMode, m_Job.eColour != ColourMode::Mono ? 1 : 0,
                              m_Job.sLutDir.c_str(), &pDitherSet);
    m_State.Buffers.pDitherSet.reset(pDitherSet);
    m_Device.Image.Color.pDitherSet = pDitherSet;
    if (m_nStatus == 0) m_nStatus = AllocDeviceBuffers(&m_State);
    if (m_nStatus != 0) return;
    const ColorState& c = m_Device.Image.Color;
    BuildToneCurves(c.nBrightnessAdj, c.nContrastAdj, c.nRedAdj, c.nGreenAdj, c.nBlueAdj,
                    c.pToneCurves);
    LoadColorTable(&m_Device.Image.Color, m_Device.Image.nTonerSaveSlot, m_Device.Image.nMediaCode);
  }

  int Status() const { return m_nStatus; }
  const DeviceContext& Device() const { return m_Device; }
  bool Fine() const { return m_Device.Image.Color.bFineClass != 0; }
  bool Colour() const { return m_Device.Image.Color.bColor != 0; }
  int LineBytes(int nWidth) const { return Fine() ? (nWidth + 7) / 8 * 4 : (nWidth + 31) / 32 * 4; }

  // The planes of one page (index by plane number), lines in stream order.
  std::vector<std::string> Planes(const std::vector<uint8_t>& abyRgb, int nWidth, int nHeight,
                                  bool bBottomUp) {
    const int nA = LineBytes(nWidth);
    std::vector<std::string> asPlanes(4, std::string(static_cast<size_t>(nA) * nHeight, '\0'));
    std::vector<uint8_t> abyLines(4 * static_cast<size_t>(nA));
    for (int y = 0; y < nHeight; ++y) {
      const int nSource = bBottomUp ? nHeight - 1 - y : y;
      const uint8_t* pLine = abyRgb.data() + static_cast<size_t>(nSource) * nWidth * 3;
      std::fill(abyLines.begin(), abyLines.end(), 0);
      uint8_t* apLine[4] = {&abyLines[0], &abyLines[nA], &abyLines[2 * nA], &abyLines[3 * nA]};
      // Run values K, C, M, Y (a monochrome job writes K alone), then the run lengths.
      std::vector<uint8_t> abyRuns(4 * static_cast<size_t>(nWidth));
      std::vector<uint16_t> awLengths(static_cast<size_t>(nWidth));
      uint8_t* pK = abyRuns.data();
      uint8_t* pC = Colour() ? pK + nWidth : pK;
      uint8_t* pM = Colour() ? pK + 2 * nWidth : pK;
      uint8_t* pY = Colour() ? pK + 3 * nWidth : pK;
      int32_t nRuns = 0;
      if (ConvertLineToCmyk(&m_Device.Image.Color, pLine, nWidth, 3, pC, pM, pY, pK,
                            awLengths.data(), &nRuns) == 0) {
        continue;
      }
      ScreenLine(&m_Device.Image.Color, pC, pM, pY, pK, awLengths.data(), nRuns, y, nWidth,
                 apLine[1], apLine[2], apLine[3], apLine[0]);
      for (int p = 0; p < 4; ++p) {
        if (!Colour() && p != 0) continue;
        uint8_t* pOut = reinterpret_cast<uint8_t*>(&asPlanes[p][static_cast<size_t>(y) * nA]);
        for (int i = 0; i < nA; ++i) {
          uint8_t by = apLine[p][i];
          if (Fine()) {
            // The fine coder keeps nine levels: 15 stays, others lose bit 0.
            const uint8_t hi = by >> 4, lo = by & 15;
            by = static_cast<uint8_t>(((hi == 15 ? 15 : hi & 14) << 4) | (lo == 15 ? 15 : lo & 14));
          }
          pOut[i] = by;
        }
      }
    }
    return asPlanes;
  }

 private:
  std::string m_sPaperList;
  std::string m_sRc;
  JobSettings m_Job{};
  JobState m_State{};
  DeviceContext& m_Device = m_State.Device;
  int m_nStatus = -1;
};

struct E2eCase {
  const char* pszName;
  std::vector<RcSetting> aSettings;
  std::vector<ChartKind> aKinds;
  int nPages;
  bool bReverse;
  bool bLongEdge;   // back sides (odd page index) toggle the line order
};

void PrintTo(const E2eCase& c, std::ostream* pOut) { *pOut << c.pszName; }

class FilterPlanes : public ::testing::TestWithParam<E2eCase> {};

TEST_P(FilterPlanes, DecodedPlanesEqualTheScreenedPages) {
  const E2eCase& c = GetParam();
  ScratchPrinter printer;
  const std::string sRc = printer.WriteRc(c.aSettings);
  const auto aPages = printer.WritePages(c.aKinds, c.nPages);
  ASSERT_EQ(aPages.size(), static_cast<size_t>(c.nPages));

  const FilterRun run = printer.RunFilter(sRc);
  ASSERT_EQ(run.nExit, 0) << run.sErrors;

  const std::string sPlaneDir = printer.Dir().File("planes");
  ASSERT_EQ(RunCommand("mkdir -p " + ShellQuote(sPlaneDir)), 0);
  const std::string sSummary = printer.Dir().File("summary.txt");
  ASSERT_EQ(RunCommand(ShellQuote(QX_JOBVIEW) + " --no-png --planes " + ShellQuote(sPlaneDir) +
                       " " + ShellQuote(printer.Dir().File("job.bin")) + " > " +
                       ShellQuote(sSummary) + " 2>&1"),
            0)
      << ReadFile(sSummary);

  ReferenceJob ref(printer, sRc);
  ASSERT_EQ(ref.Status(), 0);
  // The image height the driver announces is the raster height.
  ASSERT_EQ(ref.Device().Image.nSourceLines, printer.Height());
  const std::string sText = ReadFile(sSummary);
  EXPECT_NE(sText.find(ref.Fine() ? "fine class" : "normal class"), std::string::npos) << sText;
  EXPECT_NE(sText.find(ref.Colour() ? ", colour," : "monochrome"), std::string::npos) << sText;
  EXPECT_NE(sText.find("job: " + std::to_string(c.nPages) + " page(s)"), std::string::npos);

  for (int n = 0; n < c.nPages; ++n) {
    const bool bBottomUp = c.bReverse != (c.bLongEdge && n % 2 == 1);
    const std::vector<std::string> asWant =
        ref.Planes(aPages[n], printer.Width(), printer.Height(), bBottomUp);
    for (int p = 0; p < 4; ++p) {
      const std::string sPath =
          sPlaneDir + "/page" + std::to_string(n + 1) + "-" + kPlaneLetters[p] + ".raw";
      if (!ref.Colour() && p != 0) {
        EXPECT_EQ(ReadFile(sPath), "") << "a monochrome job has no plane " << kPlaneLetters[p];
        continue;
      }
      const std::string sHave = ReadFile(sPath);
      ASSERT_EQ(sHave.size(), asWant[p].size()) << sPath;
      size_t nAt = 0;
      while (nAt < sHave.size() && sHave[nAt] == asWant[p][nAt]) ++nAt;
      const size_t nA = static_cast<size_t>(ref.LineBytes(printer.Width()));
      EXPECT_EQ(nAt, sHave.size()) << "page " << n + 1 << " plane " << kPlaneLetters[p]
                                   << " differs first in line " << nAt / nA << ", byte "
                                   << nAt % nA;
    }
  }
}

const E2eCase kCases[] = {
    {"ColourNormal", {}, {ChartKind::Chart, ChartKind::Photo, ChartKind::Text}, 3, false, false},
    {"ColourFine", {{"QXResolution", "Fine"}}, {ChartKind::Chart, ChartKind::Photo}, 2, false,
     false},
    {"MonoNormal", {{"QXMonoColor", "Mono"}}, {ChartKind::Chart, ChartKind::Ramps}, 2, false,
     false},
    {"MonoFine", {{"QXMonoColor", "Mono"}, {"QXResolution", "Fine"}}, {ChartKind::Chart}, 1,
     false, false},
    {"ColourReverse", {{"QXReverse", "ON"}}, {ChartKind::Chart, ChartKind::Lines}, 2, true, false},
    {"FineReverse", {{"QXReverse", "ON"}, {"QXResolution", "Fine"}}, {ChartKind::Patches}, 1,
     true, false},
    {"DuplexLongEdge", {{"QXDuplex", "DuplexNoTumble"}}, {ChartKind::Chart, ChartKind::Photo}, 3,
     false, true},
    {"DuplexShortEdge", {{"QXDuplex", "DuplexTumble"}}, {ChartKind::Chart, ChartKind::Photo}, 2,
     false, false},
    {"VividAdjusted", {{"QXColorMatching", "Vivid"}, {"Brightness", "10"}, {"Saturation", "20"}},
     {ChartKind::Chart}, 1, false, false},
};

INSTANTIATE_TEST_SUITE_P(Tools, FilterPlanes, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

// Box average of the page's RGB over the preview's pixel grid at nDpi.
std::vector<double> DownscaleRgb(const std::vector<uint8_t>& abyRgb, int nW, int nH, int nDpi,
                                 int nOutW, int nOutH) {
  std::vector<double> adSum(static_cast<size_t>(nOutW) * nOutH * 3, 0.0);
  std::vector<double> adCount(static_cast<size_t>(nOutW) * nOutH, 0.0);
  for (int y = 0; y < nH; ++y) {
    const int oy = y * nDpi / 600;
    for (int x = 0; x < nW; ++x) {
      const size_t o = static_cast<size_t>(oy) * nOutW + x * nDpi / 600;
      for (int k = 0; k < 3; ++k) adSum[o * 3 + k] += abyRgb[(static_cast<size_t>(y) * nW + x) * 3 + k];
      adCount[o] += 1.0;
    }
  }
  for (size_t o = 0; o < adCount.size(); ++o) {
    for (int k = 0; k < 3; ++k) adSum[o * 3 + k] /= adCount[o];
  }
  return adSum;
}

TEST(Tools, PreviewOfTheTestChartResemblesTheChart) {
  // A 600 x 800 pixel chart previewed at 75 dpi (8 x 8 pixels per preview
  // pixel). The preview shows printed ink, not the input colours: the colour
  // tables, the screens and the simple ink model shift colours, and the
  // screens' dots do not average out exactly over 8 x 8 pixels. Measured mean
  // absolute differences per channel: 6.6 (normal) and 8.1 (fine) levels of
  // 255; with the lines upside down 74, with the M plane left out 24 to 25.
  // The bound is 13.
  constexpr double kBound = 13.0;
  for (const char* pszResolution : {"Normal", "Fine"}) {
    ScratchPrinter printer(600, 800);
    const std::string sRc = printer.WriteRc({{"QXResolution", pszResolution}});
    const auto aPages = printer.WritePages({ChartKind::Chart}, 1);
    const FilterRun run = printer.RunFilter(sRc);
    ASSERT_EQ(run.nExit, 0) << run.sErrors;

    JobView job;
    double dMeanError = -1.0;
    const int nResult = ReadJob(
        reinterpret_cast<const uint8_t*>(run.sJob.data()), run.sJob.size(), &job,
        [&](const PageView& page) {
          const PreviewImage image = RenderPreview(page, 75);
          // The image is padded on the right to whole words of pixels (608
          // in the normal class); the chart is its first 600 columns.
          ASSERT_GE(image.nWidth, 75);
          ASSERT_EQ(image.nHeight, 100);
          const std::vector<double> adWant =
              DownscaleRgb(aPages[0], printer.Width(), printer.Height(), 75, 75, 100);
          double dSum = 0.0;
          for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 75 * 3; ++x) {
              dSum += std::fabs(adWant[static_cast<size_t>(y) * 75 * 3 + x] -
                                image.abyRgb[static_cast<size_t>(y) * image.nWidth * 3 + x]);
            }
          }
          dMeanError = dSum / static_cast<double>(adWant.size());
        });
    ASSERT_EQ(nResult, 0) << (job.asErrors.empty() ? "" : job.asErrors[0]);
    ASSERT_EQ(job.nPages, 1);
    EXPECT_GE(dMeanError, 0.0);
    EXPECT_LT(dMeanError, kBound) << pszResolution;
    RecordProperty(std::string("MeanError") + pszResolution, std::to_string(dMeanError));
  }
}

}  // namespace
}  // namespace qxtest
