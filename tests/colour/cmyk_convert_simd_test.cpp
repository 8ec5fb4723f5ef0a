// The vector colour kernels against the portable converter, byte for byte:
// every variant (colour and gray, plain and adjusted, matching none) on
// random run lines of odd and full widths and on test-chart lines, with the
// built-in table and a random table whose node words carry high bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "colour/cmyk_convert.h"
#include "colour/colour_state.h"
#include "colour/colour_table.h"
#include "colour/tone_curves.h"
#include "tools/testchart/test_chart.h"

namespace {

constexpr int kFullWidth = 4758;
constexpr int kGuard = 16;
constexpr uint8_t kMarker = 0xA5;
constexpr SimdLevel kVectorLevels[] = {SimdLevel::kSse41, SimdLevel::kAvx2};

struct Variant {
  const char* pszName;
  uint16_t bColor;
  uint16_t nMatching;
  int nSaturation;
  int nBrightness;
  bool bRandomTable;
};

const Variant kVariants[] = {
    {"colour", 1, 0, 0, 0, false},
    {"colour random table", 1, 0, 0, 0, true},
    {"colour saturation up", 1, 0, 30, 0, false},
    {"colour saturation down", 1, 3, -25, 0, true},
    {"colour tone curves", 1, 0, 0, 20, false},
    {"colour saturation and curves", 1, 0, 15, -10, true},
    {"colour matching none ignores adjustments", 1, 4, 40, 30, false},
    {"gray", 0, 4, 0, 0, false},
    {"gray adjusted", 0, 4, -20, 25, false},
};

class Job {
 public:
  explicit Job(const Variant& variant) : m_vArea(kColorAreaSize) {
    m_Color.bColor = variant.bColor;
    m_Color.nMatchingMode = variant.nMatching;
    m_Color.nSaturationAdj = static_cast<int16_t>(variant.nSaturation);
    m_Color.nBrightnessAdj = static_cast<int16_t>(variant.nBrightness);
    m_Color.bCurvesActive = variant.nBrightness != 0;
    m_Color.pColorTable = m_vArea.data();
    m_Color.pToneCurves = m_vArea.data() + kToneCurvesOffset;
    LoadColorTable(&m_Color, 0, 0);
    BuildToneCurves(variant.nBrightness, 0, 0, 0, 0, m_Color.pToneCurves);
    if (variant.bRandomTable) {
      std::mt19937 rng(5);
      for (int i = 0; i < kColorTableBytes; ++i) m_vArea[i] = static_cast<uint8_t>(rng());
      m_Color.byBlackC = 1, m_Color.byBlackM = 2, m_Color.byBlackY = 3, m_Color.byBlackK = 250;
    }
  }
  const ColorState* Color() const { return &m_Color; }

 private:
  std::vector<uint8_t> m_vArea;
  ColorState m_Color{};
};

struct Converted {
  int nResult = -1;
  int32_t nRuns = -1;
  std::vector<uint8_t> avPlane[4];
  std::vector<uint16_t> vLengths;
};

Converted Convert(SimdLevel eLevel, const Job& job, const std::vector<uint8_t>& vLine, int nWidth, int nStep) {
  Converted out;
  for (auto& vPlane : out.avPlane) vPlane.assign(nWidth + kGuard, kMarker);
  out.vLengths.assign(nWidth + kGuard, 0xA5A5);
  out.nResult = ConvertLineToCmykAt(eLevel, job.Color(), vLine.data(), nWidth, nStep, out.avPlane[0].data(),
                                    out.avPlane[1].data(), out.avPlane[2].data(), out.avPlane[3].data(),
                                    out.vLengths.data(), &out.nRuns);
  return out;
}

void ExpectSameAsPortable(const Job& job, const std::vector<uint8_t>& vLine, int nWidth, int nStep,
                          const std::string& sWhat) {
  const Converted portable = Convert(SimdLevel::kPortable, job, vLine, nWidth, nStep);
  for (SimdLevel eLevel : kVectorLevels) {
    if (CapSimdLevel(eLevel, DetectSimdLevel()) != eLevel) continue;
    const Converted vector = Convert(eLevel, job, vLine, nWidth, nStep);
    const std::string sWhere = sWhat + " " + SimdLevelName(eLevel) + " width " + std::to_string(nWidth);
    ASSERT_EQ(vector.nResult, portable.nResult) << sWhere;
    ASSERT_EQ(vector.nRuns, portable.nRuns) << sWhere;
    ASSERT_EQ(vector.vLengths, portable.vLengths) << sWhere;
    for (int p = 0; p < 4; ++p) ASSERT_EQ(vector.avPlane[p], portable.avPlane[p]) << sWhere << " plane " << p;
  }
}

// Random pixels grouped into runs: single pixels, long runs, white, black,
// the grid's edge values (0, 15, 16, 240, 254, 255).
std::vector<uint8_t> RandomLine(std::mt19937& rng, int nWidth, int nStep) {
  static const uint8_t kabyEdge[] = {0, 1, 15, 16, 17, 128, 239, 240, 241, 254, 255};
  std::vector<uint8_t> vLine(static_cast<size_t>(nWidth) * nStep);
  int x = 0;
  while (x < nWidth) {
    const int nKind = static_cast<int>(rng() % 8);
    int nLength = nKind < 4 ? 1 : 1 + static_cast<int>(rng() % (nKind == 7 ? 400 : 12));
    uint8_t aby[3];
    for (uint8_t& by : aby) by = nKind == 3 ? kabyEdge[rng() % 11] : static_cast<uint8_t>(rng());
    if (nKind == 5) aby[0] = aby[1] = aby[2] = 255;
    if (nKind == 6) aby[0] = aby[1] = aby[2] = 0;
    for (int k = 0; k < nLength && x < nWidth; ++k, ++x) {
      for (int c = 0; c < nStep; ++c) vLine[static_cast<size_t>(x) * nStep + c] = c < 3 ? aby[c] : static_cast<uint8_t>(rng());
    }
  }
  return vLine;
}

TEST(ConvertVector, RandomLinesInEveryVariant) {
  if (DetectSimdLevel() == SimdLevel::kPortable) GTEST_SKIP() << "no vector level on this CPU";
  std::mt19937 rng(17);
  for (const Variant& variant : kVariants) {
    const Job job(variant);
    for (int nStep : {3, 4}) {
      for (int nWidth = 1; nWidth <= 70; ++nWidth) {
        ExpectSameAsPortable(job, RandomLine(rng, nWidth, nStep), nWidth, nStep, variant.pszName);
      }
      for (int i = 0; i < 3; ++i) {
        ExpectSameAsPortable(job, RandomLine(rng, kFullWidth, nStep), kFullWidth, nStep, variant.pszName);
      }
    }
    // A white line is blank; a line of one colour is one run.
    ExpectSameAsPortable(job, std::vector<uint8_t>(kFullWidth * 3, 255), kFullWidth, 3, variant.pszName);
    ExpectSameAsPortable(job, std::vector<uint8_t>(kFullWidth * 3, 77), kFullWidth, 3, variant.pszName);
  }
}

TEST(ConvertVector, TestChartLinesInEveryVariant) {
  if (DetectSimdLevel() == SimdLevel::kPortable) GTEST_SKIP() << "no vector level on this CPU";
  constexpr int kHeight = 200;
  for (ChartKind kind : {ChartKind::Chart, ChartKind::Photo, ChartKind::Text, ChartKind::Patches,
                         ChartKind::Ramps, ChartKind::Lines}) {
    std::vector<uint8_t> vPage;
    DrawChartPage(kind, kFullWidth, kHeight, 11, &vPage);
    for (const Variant& variant : kVariants) {
      const Job job(variant);
      for (int y = 0; y < kHeight; y += 13) {
        const std::vector<uint8_t> vLine(vPage.begin() + size_t{3} * kFullWidth * y,
                                         vPage.begin() + size_t{3} * kFullWidth * (y + 1));
        ExpectSameAsPortable(job, vLine, kFullWidth, 3,
                             std::string(variant.pszName) + " chart kind " + std::to_string(static_cast<int>(kind)));
      }
    }
  }
}


// A colour job as the device sets one up: the table of its settings loaded,
// and with it the job's cells for the vector levels.
class CellJob {
 public:
  CellJob(uint16_t nMatching, uint16_t bImpGray, int16_t nTonerSave, int16_t nMedia)
      : m_vArea(kColorAreaSize), m_vCells(kColourCells) {
    m_Color.bColor = 1;
    m_Color.nMatchingMode = nMatching;
    m_Color.bImpGray = bImpGray;
    m_Color.pColorTable = m_vArea.data();
    m_Color.pToneCurves = m_vArea.data() + kToneCurvesOffset;
    m_Color.pColourCells = m_vCells.data();
    LoadColorTable(&m_Color, nTonerSave, nMedia);
  }
  const ColorState* Color() const { return &m_Color; }
  const std::vector<uint8_t>& Area() const { return m_vArea; }
  const std::vector<ColourCell>& Cells() const { return m_vCells; }

 private:
  std::vector<uint8_t> m_vArea;
  std::vector<ColourCell> m_vCells;
  ColorState m_Color{};
};

// The settings of each of the 18 colour tables: matching mode, ImpGray,
// toner save, media code (Glossy is 12, toner save 2).
struct TableSettings {
  uint16_t nMatching;
  uint16_t bImpGray;
  int16_t nTonerSave;
  int16_t nMedia;
};

std::vector<TableSettings> EveryColourTable() {
  std::vector<TableSettings> vSettings;
  for (uint16_t nMatching : {0, 3, 4}) {
    for (uint16_t bImpGray : {0, 1}) {
      for (const auto& pair : {std::pair<int16_t, int16_t>{0, 0}, {0, 12}, {2, 0}}) {
        vSettings.push_back({nMatching, bImpGray, pair.first, pair.second});
      }
    }
  }
  return vSettings;
}

bool SameAsPortable(const ColorState* pColor, const std::vector<uint8_t>& vLine, int nWidth, std::string* pWhere) {
  const auto Run = [&](SimdLevel eLevel) {
    Converted out;
    for (auto& vPlane : out.avPlane) vPlane.assign(nWidth + kGuard, kMarker);
    out.vLengths.assign(nWidth + kGuard, 0xA5A5);
    out.nResult = ConvertLineToCmykAt(eLevel, pColor, vLine.data(), nWidth, 3, out.avPlane[0].data(),
                                      out.avPlane[1].data(), out.avPlane[2].data(), out.avPlane[3].data(),
                                      out.vLengths.data(), &out.nRuns);
    return out;
  };
  const Converted portable = Run(SimdLevel::kPortable);
  for (SimdLevel eLevel : kVectorLevels) {
    if (CapSimdLevel(eLevel, DetectSimdLevel()) != eLevel) continue;
    const Converted vector = Run(eLevel);
    bool bSame = vector.nResult == portable.nResult && vector.nRuns == portable.nRuns &&
                 vector.vLengths == portable.vLengths;
    for (int p = 0; p < 4; ++p) bSame = bSame && vector.avPlane[p] == portable.avPlane[p];
    if (!bSame) {
      *pWhere = SimdLevelName(eLevel);
      return false;
    }
  }
  return true;
}

// LoadColorTable builds the cells of a whole colour table, and the vector
// levels read them: the same results as the portable converter.
TEST(ConvertVector, JobCellsOfEveryColourTable) {
  std::mt19937 rng(29);
  for (const TableSettings& settings : EveryColourTable()) {
    const CellJob job(settings.nMatching, settings.bImpGray, settings.nTonerSave, settings.nMedia);
    const std::string sTable = "matching " + std::to_string(settings.nMatching) + " impgray " +
                               std::to_string(settings.bImpGray) + " toner save " +
                               std::to_string(settings.nTonerSave) + " media " + std::to_string(settings.nMedia);
    ASSERT_EQ(job.Color()->bCellsBuilt, 1) << sTable;
    std::vector<ColourCell> vExpected(kColourCells);
    BuildColourCells(job.Area().data(), vExpected.data());
    ASSERT_EQ(0, memcmp(vExpected.data(), job.Cells().data(), sizeof(ColourCell) * kColourCells)) << sTable;
    if (DetectSimdLevel() == SimdLevel::kPortable) continue;
    for (int i = 0; i < 4; ++i) {
      std::string sWhere;
      EXPECT_TRUE(SameAsPortable(job.Color(), RandomLine(rng, kFullWidth, 3), kFullWidth, &sWhere))
          << sTable << " " << sWhere;
    }
  }
}

// A monochrome job's table is no colour table: no cells are built for it.
TEST(ConvertVector, NoCellsOfTheMonoTable) {
  std::vector<uint8_t> vArea(kColorAreaSize);
  std::vector<ColourCell> vCells(kColourCells);
  ColorState color{};
  color.bColor = 0;
  color.nMatchingMode = 4;
  color.pColorTable = vArea.data();
  color.pColourCells = vCells.data();
  color.bCellsBuilt = 1;  // left from an earlier job
  LoadColorTable(&color, 0, 0);
  EXPECT_EQ(color.bCellsBuilt, 0);
}

// Every RGB colour, each its own run, through every colour table of the
// sample printer at every vector level against the portable converter,
// then through a random table (node words with high bytes). About ten
// seconds in a release build; the threaded build leaves it out (it has no
// threads).
TEST(ConvertVector, EveryColourOfEveryTable) {
  if (DetectSimdLevel() == SimdLevel::kPortable) GTEST_SKIP() << "no vector level on this CPU";
  // Lines of 16 values of G by all 256 of B, for one R: no pixel equals
  // the next.
  constexpr int kLineWidth = 16 * 256;
  std::vector<uint8_t> vLine(size_t{3} * kLineWidth);
  const auto Check = [&](const ColorState* pColor, const std::string& sTable) {
    for (int r = 0; r < 256; ++r) {
      for (int g0 = 0; g0 < 256; g0 += 16) {
        for (int x = 0; x < kLineWidth; ++x) {
          vLine[3 * x] = static_cast<uint8_t>(r);
          vLine[3 * x + 1] = static_cast<uint8_t>(g0 + x / 256);
          vLine[3 * x + 2] = static_cast<uint8_t>(x % 256);
        }
        std::string sWhere;
        ASSERT_TRUE(SameAsPortable(pColor, vLine, kLineWidth, &sWhere))
            << sTable << " " << sWhere << " r " << r << " g from " << g0;
      }
    }
  };
  for (const TableSettings& settings : EveryColourTable()) {
    const CellJob job(settings.nMatching, settings.bImpGray, settings.nTonerSave, settings.nMedia);
    Check(job.Color(), "table of matching " + std::to_string(settings.nMatching) + " impgray " +
                           std::to_string(settings.bImpGray) + " toner save " + std::to_string(settings.nTonerSave) +
                           " media " + std::to_string(settings.nMedia));
  }
  const Job random(kVariants[1]);
  Check(random.Color(), "random table");
}

}  // namespace
