// The vector screeners against the portable screener, byte for byte: random
// run lines and lines of the test-chart pages, every class, built-in,
// file-loaded and hand-made dither sets, every tile row.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "colour/cmyk_convert.h"
#include "colour/colour_state.h"
#include "colour/colour_table.h"
#include "halftone/dither_set.h"
#include "halftone/screen_kernels.h"
#include "halftone/screen_line.h"
#include "halftone/screen_line_threshold.h"
#include "halftone/screen_thresholds.h"
#include "tests/common/temp_dir.h"
#include "tests/halftone/hand_dither_set.h"
#include "tools/dither_cache/dither_cache_writer.h"
#include "tools/testchart/test_chart.h"

namespace {

constexpr int kFullWidth = 4758;
constexpr int kGuardBytes = 40;
constexpr SimdLevel kVectorLevels[] = {SimdLevel::kSse41, SimdLevel::kAvx2};

// One line of CMYK runs (plane values K, C, M, Y as ScreenLine takes them).
struct RunLine {
  std::vector<uint8_t> vC, vM, vY, vK;
  std::vector<uint16_t> vLengths;
  int nWidth = 0;
};

// Random run structure: stretches of single-pixel runs, long runs, white
// and black runs, the odd zero-length run; sometimes short of the width,
// sometimes past it.
RunLine RandomRunLine(std::mt19937& rng, int nWidth) {
  RunLine line;
  line.nWidth = nWidth;
  std::uniform_int_distribution<int> byte(0, 255);
  const int nCover = nWidth + static_cast<int>(rng() % 3) * (static_cast<int>(rng() % 40) - 20);
  int x = 0;
  while (x < nCover) {
    const int nKind = static_cast<int>(rng() % 10);
    uint16_t nLength = 1;
    uint8_t abyValue[4];
    for (uint8_t& byValue : abyValue) byValue = static_cast<uint8_t>(byte(rng));
    if (nKind <= 4) {
      nLength = 1;  // photographic
    } else if (nKind == 5) {
      nLength = static_cast<uint16_t>(1 + rng() % 300);
    } else if (nKind == 6) {
      nLength = static_cast<uint16_t>(1 + rng() % 200);
      std::fill(abyValue, abyValue + 4, 0);  // white
    } else if (nKind == 7) {
      nLength = static_cast<uint16_t>(1 + rng() % 20);
      std::fill(abyValue, abyValue + 4, 255);
    } else if (nKind == 8) {
      nLength = static_cast<uint16_t>(rng() % 12);  // short, or empty
      abyValue[0] = abyValue[1] = 0;
    } else {
      nLength = static_cast<uint16_t>(2 + rng() % 9);
    }
    line.vK.push_back(abyValue[0]);
    line.vC.push_back(abyValue[1]);
    line.vM.push_back(abyValue[2]);
    line.vY.push_back(abyValue[3]);
    line.vLengths.push_back(nLength);
    x += nLength;
  }
  if (line.vLengths.empty()) {
    line.vK = line.vC = line.vM = line.vY = {7};
    line.vLengths = {1};
  }
  return line;
}

// Output of one ScreenLineAt call: four plane lines with guard bytes.
struct Screened {
  std::vector<uint8_t> avLine[4];
  uint8_t byFlags = 0;
};

Screened Screen(const DitherSet* pSet, SimdLevel eLevel, const RunLine& line, int y, bool bFine,
                bool bColour, uint32_t nFillSeed) {
  ColorState color{};
  color.pDitherSet = pSet;
  color.bColor = bColour ? 1 : 0;
  color.bFineClass = bFine ? 1 : 0;
  Screened out;
  std::mt19937 fill(nFillSeed);
  const size_t nBytes = bFine ? (line.nWidth + 1) / 2 : (line.nWidth + 7) / 8;
  for (auto& vLine : out.avLine) {
    vLine.resize(nBytes + kGuardBytes);
    for (uint8_t& by : vLine) by = static_cast<uint8_t>(fill());
  }
  out.byFlags = ScreenLineAt(eLevel, &color, line.vC.data(), line.vM.data(), line.vY.data(), line.vK.data(),
                             line.vLengths.data(), static_cast<int32_t>(line.vLengths.size()), y,
                             line.nWidth, out.avLine[kPlaneC].data(), out.avLine[kPlaneM].data(),
                             out.avLine[kPlaneY].data(), out.avLine[kPlaneK].data());
  return out;
}

// Every vector level the CPU has gives the portable bytes (guards included) and flags.
void ExpectSameAsPortable(const DitherSet* pSet, const RunLine& line, int y, bool bFine, bool bColour,
                          const std::string& sWhat) {
  const uint32_t nSeed = static_cast<uint32_t>(y * 7919 + line.nWidth);
  const Screened portable = Screen(pSet, SimdLevel::kPortable, line, y, bFine, bColour, nSeed);
  for (SimdLevel eLevel : kVectorLevels) {
    if (CapSimdLevel(eLevel, DetectSimdLevel()) != eLevel) continue;
    const Screened vector = Screen(pSet, eLevel, line, y, bFine, bColour, nSeed);
    ASSERT_EQ(vector.byFlags, portable.byFlags) << sWhat << " " << SimdLevelName(eLevel) << " y " << y;
    for (int p = 0; p < 4; ++p) {
      ASSERT_EQ(vector.avLine[p], portable.avLine[p])
          << sWhat << " " << SimdLevelName(eLevel) << " plane " << p << " y " << y << " width " << line.nWidth;
    }
  }
}

bool AnyVectorLevel() { return DetectSimdLevel() != SimdLevel::kPortable; }

// The dither sets under test, opened as a job opens them.
struct SetCase {
  const char* pszName;
  int nMode;
  bool bFromFiles;
};

class ScreenVectorTest : public ::testing::TestWithParam<SetCase> {
 protected:
  void SetUp() override {
    if (!AnyVectorLevel()) GTEST_SKIP() << "no vector level on this CPU";
  }
  void TearDown() override { m_pSet.reset(); }

  void Open(bool bColour) {
    const SetCase& set = GetParam();
    std::string sDir;
    if (set.bFromFiles) {
      for (int p = kPlaneK; p <= kPlaneY; ++p) ASSERT_EQ(0, WriteDitherCacheFile(m_Lut.Path().c_str(), set.nMode, p));
      sDir = m_Lut.Path() + "/";
    }
    DitherSet* pSet = nullptr;
    ASSERT_EQ(0, OpenDitherSet(set.nMode, bColour ? 1 : 0, sDir.empty() ? nullptr : sDir.c_str(), &pSet));
    m_pSet.reset(pSet);
    ASSERT_EQ(m_pSet->bStatic, set.bFromFiles ? 0 : 1);
    // The screens are monotone with an empty level 0: the vector screeners must serve them.
    ASSERT_TRUE(ThresholdsServe(*m_pSet, bColour ? 4 : 1, Fine()));
  }
  bool Fine() const { return (GetParam().nMode & kModeFine) != 0; }
  int MaxTileRows() const {
    int nRows = 0;
    for (const DitherPlane& plane : m_pSet->aPlanes) nRows = std::max<int>(nRows, plane.nHeight);
    return nRows;
  }

  qxtest::TempDir m_Lut;
  DitherSetPtr m_pSet;  // the set Open made
};

TEST_P(ScreenVectorTest, RandomRunLinesOfEveryWidthAndTileRow) {
  for (bool bColour : {true, false}) {
    Open(bColour);
    std::mt19937 rng(GetParam().nMode * 31 + bColour);
    for (int nWidth = 1; nWidth <= 70; ++nWidth) {
      const RunLine line = RandomRunLine(rng, nWidth);
      ExpectSameAsPortable(m_pSet.get(), line, nWidth * 5 - 40, Fine(), bColour, "odd width");
    }
    const int nRows = MaxTileRows();
    for (int y = 0; y < nRows; ++y) {
      const RunLine line = RandomRunLine(rng, kFullWidth);
      ExpectSameAsPortable(m_pSet.get(), line, y, Fine(), bColour, "full width");
    }
    m_pSet.reset();
  }
}

// Lines of the test-chart pages, converted as a job converts them.
TEST_P(ScreenVectorTest, TestChartLines) {
  Open(true);
  std::vector<uint8_t> vArea(kColorAreaSize);
  ColorState color{};
  color.bColor = 1;
  color.pColorTable = vArea.data();
  color.pToneCurves = vArea.data() + kToneCurvesOffset;
  LoadColorTable(&color, 0, 0);
  constexpr int kHeight = 240;
  for (ChartKind kind : {ChartKind::Chart, ChartKind::Photo, ChartKind::Text, ChartKind::Lines, ChartKind::Ramps}) {
    std::vector<uint8_t> vPage;
    DrawChartPage(kind, kFullWidth, kHeight, 3, &vPage);
    for (int y = 0; y < kHeight; y += 7) {
      RunLine line;
      line.nWidth = kFullWidth;
      line.vC.resize(kFullWidth);
      line.vM = line.vY = line.vK = line.vC;
      line.vLengths.resize(kFullWidth);
      int32_t nRuns = 0;
      if (ConvertLineToCmykAt(SimdLevel::kPortable, &color, vPage.data() + size_t{3} * kFullWidth * y, kFullWidth, 3,
                              line.vC.data(), line.vM.data(), line.vY.data(), line.vK.data(),
                              line.vLengths.data(), &nRuns) == 0) {
        continue;
      }
      for (auto* pv : {&line.vC, &line.vM, &line.vY, &line.vK}) pv->resize(nRuns);
      line.vLengths.resize(nRuns);
      ExpectSameAsPortable(m_pSet.get(), line, y, Fine(), true, "chart kind " + std::to_string(static_cast<int>(kind)));
    }
  }
}

// Lines of few runs and little ink, which ScreenLineAt gives to the
// portable screener: the threshold screeners themselves must still give the
// portable bytes on them.
TEST_P(ScreenVectorTest, SparseLinesThroughTheThresholdScreenersAsWell) {
  std::mt19937 rng(GetParam().nMode + 77);
  auto AddRun = [](RunLine& line, int nLength, uint8_t byValue) {
    line.vK.push_back(byValue);
    line.vC.push_back(static_cast<uint8_t>(byValue / 2));
    line.vM.push_back(byValue);
    line.vY.push_back(static_cast<uint8_t>(byValue == 0 ? 0 : 255 - byValue / 3));
    line.vLengths.push_back(static_cast<uint16_t>(nLength));
    line.nWidth += nLength;
  };
  std::vector<RunLine> vLines;
  RunLine white;
  AddRun(white, kFullWidth, 0);
  vLines.push_back(white);
  for (int i = 0; i < 12; ++i) {
    // White gaps of 1 to 300 pixels between strokes of 1 to 40 pixels,
    // ending in white or ink, at the line's end or before it.
    RunLine line;
    while (line.nWidth < kFullWidth - 400) {
      AddRun(line, 1 + static_cast<int>(rng() % 300), 0);
      AddRun(line, 1 + static_cast<int>(rng() % (i % 3 == 0 ? 40 : 4)), static_cast<uint8_t>(1 + rng() % 255));
    }
    if (i % 2 == 0) AddRun(line, 2 + static_cast<int>(rng() % 100), 0);
    if (i % 4 < 2) line.nWidth += 1 + static_cast<int>(rng() % 50);  // the runs end before the line
    vLines.push_back(line);
  }
  for (bool bColour : {true, false}) {
    Open(bColour);
    const int nPlanes = bColour ? 4 : 1;
    for (const RunLine& line : vLines) {
      for (int y = 0; y < 3; ++y) {
        const Screened portable = Screen(m_pSet.get(), SimdLevel::kPortable, line, y, Fine(), bColour, 5);
        for (SimdLevel eLevel : kVectorLevels) {
          if (CapSimdLevel(eLevel, DetectSimdLevel()) != eLevel) continue;
          Screened vector;
          std::mt19937 fill(5);
          for (auto& vLine : vector.avLine) {
            vLine.resize(portable.avLine[0].size());
            for (uint8_t& by : vLine) by = static_cast<uint8_t>(fill());
          }
          const uint8_t* const apValues[4] = {line.vK.data(), line.vC.data(), line.vM.data(), line.vY.data()};
          uint8_t* const apLines[4] = {vector.avLine[kPlaneK].data(), vector.avLine[kPlaneC].data(),
                                       vector.avLine[kPlaneM].data(), vector.avLine[kPlaneY].data()};
          vector.byFlags = ScreenLineThresholds(eLevel, *m_pSet->pThresholds, apValues, line.vLengths.data(),
                                                static_cast<int32_t>(line.vLengths.size()), y, line.nWidth,
                                                apLines, nPlanes);
          ASSERT_EQ(vector.byFlags, portable.byFlags) << SimdLevelName(eLevel) << " y " << y;
          for (int p = 0; p < 4; ++p) {
            ASSERT_EQ(vector.avLine[p], portable.avLine[p]) << SimdLevelName(eLevel) << " plane " << p << " y " << y;
          }
        }
      }
    }
    m_pSet.reset();
  }
}

// Lines of fewer than one run in 32 pixels, as text gives between its
// strokes, which ScreenLineAt screens with the run screeners at the vector
// levels: white gaps of 0 to 300 pixels (single white pixels among them),
// strokes of 1 to 40 pixels in K alone, in every plane, or in some planes
// with level 0 in the others, the runs ending before the line (in white of
// odd or even length, or in ink) or past it.
RunLine FewRunLine(std::mt19937& rng, int nWidth) {
  RunLine line;
  line.nWidth = nWidth;
  auto Add = [&line](int nLength, uint8_t byK, uint8_t byC, uint8_t byM, uint8_t byY) {
    line.vK.push_back(byK);
    line.vC.push_back(byC);
    line.vM.push_back(byM);
    line.vY.push_back(byY);
    line.vLengths.push_back(static_cast<uint16_t>(nLength));
  };
  const int nMaxRuns = std::max(1, (nWidth - 1) / 32);
  const int nCover = std::max(1, nWidth + static_cast<int>(rng() % 3) * (static_cast<int>(rng() % 60) - 30));
  int x = 0;
  while (x < nCover && static_cast<int>(line.vLengths.size()) + 3 <= nMaxRuns) {  // room for a last run
    const int nGap = rng() % 8 == 0 ? static_cast<int>(rng() % 2) : static_cast<int>(rng() % 301);
    Add(nGap, 0, 0, 0, 0);
    x += nGap;
    const int nStroke = 1 + static_cast<int>(rng() % (rng() % 4 == 0 ? 40 : 4));
    const uint8_t byLevel = static_cast<uint8_t>(1 + rng() % 255);
    const uint8_t byOther = static_cast<uint8_t>(255 - byLevel);
    switch (rng() % 4) {
      case 0: Add(nStroke, byLevel, 0, 0, 0); break;
      case 1: Add(nStroke, byLevel, byOther, byLevel, static_cast<uint8_t>(byLevel / 2)); break;
      case 2: Add(nStroke, 0, byLevel, 0, static_cast<uint8_t>(rng() % 2 * byOther)); break;
      default: Add(nStroke, 0, 0, 0, 0); break;  // a short white run between two others
    }
    x += nStroke;
  }
  if (x < nCover) {
    const bool bInk = rng() % 3 == 0;
    Add(nCover - x, bInk ? 200 : 0, 0, bInk ? 90 : 0, 0);
  }
  return line;
}

TEST_P(ScreenVectorTest, FewRunLinesThroughTheRunScreeners) {
  std::mt19937 rng(GetParam().nMode * 13 + 5);
  for (bool bColour : {true, false}) {
    Open(bColour);
    for (int nWidth : {33, 64, 65, 66, 97, 130, 501, 1000, 2047, kFullWidth}) {
      for (int nLine = 0; nLine < 12; ++nLine) {
        RunLine line = FewRunLine(rng, nWidth);
        ASSERT_LT(line.vLengths.size() * 32, static_cast<size_t>(nWidth));
        ExpectSameAsPortable(m_pSet.get(), line, nLine * 3 + nWidth % 5, Fine(), bColour, "few runs");
        // The same runs without ink: a line of zero bytes to where the runs end.
        for (auto* pv : {&line.vK, &line.vC, &line.vM, &line.vY}) std::fill(pv->begin(), pv->end(), 0);
        ExpectSameAsPortable(m_pSet.get(), line, nLine, Fine(), bColour, "few runs, no ink");
      }
    }
    for (int y = -3; y < MaxTileRows(); ++y) {
      ExpectSameAsPortable(m_pSet.get(), FewRunLine(rng, kFullWidth), y, Fine(), bColour, "few runs, every tile row");
    }
    m_pSet.reset();
  }
}

INSTANTIATE_TEST_SUITE_P(AllModes, ScreenVectorTest,
                         ::testing::Values(SetCase{"Normal", kModeNormal, false},
                                           SetCase{"Fine", kModeFine, false},
                                           SetCase{"NormalTonerSave", kModeNormalTonerSave, false},
                                           SetCase{"FineTonerSave", kModeFineTonerSave, false},
                                           SetCase{"NormalFiles", kModeNormal, true},
                                           SetCase{"FineFiles", kModeFine, true}),
                         [](const ::testing::TestParamInfo<SetCase>& info) { return std::string(info.param.pszName); });

// Hand-made sets: small tiles (narrower than a vector), sets the threshold
// form cannot describe (they stay portable), and level 0 with dots.
TEST(ScreenVectorHandSets, SmallTilesAndSetsWithoutThresholdFormMatchThePortableScreener) {
  if (!AnyVectorLevel()) GTEST_SKIP() << "no vector level on this CPU";
  struct HandCase {
    const char* pszName;
    int nCols, nRows;
    bool bServed;  // the threshold form exists
    qxtest::TileValueFn fnBit, fnCell;
  };
  const HandCase aCases[] = {
      {"one column", 1, 3, true, [](int v, int, int r) { return static_cast<uint8_t>(v > 100 + r); },
       [](int v, int, int r) { return static_cast<uint8_t>(std::min(15, v / (10 + r))); }},
      {"odd tile", 5, 7, true, [](int v, int c, int r) { return static_cast<uint8_t>(v > (c * 37 + r * 11) % 256); },
       [](int v, int c, int r) { return static_cast<uint8_t>(std::min(15, std::max(0, (v - c * 9 - r) / 13))); }},
      {"wide tile", 45, 2, true, [](int v, int c, int) { return static_cast<uint8_t>(v >= 255 - c); },
       [](int v, int c, int) { return static_cast<uint8_t>(v > c ? (v - c) % 4 == 0 ? 3 : 2 : 0); }},
      {"level 0 prints", 6, 4, false, [](int v, int c, int) { return static_cast<uint8_t>(c == 0 || v > 60); },
       [](int v, int c, int) { return static_cast<uint8_t>(c == 0 ? 1 : v / 20); }},
      {"not monotone", 6, 4, false, [](int v, int c, int) { return static_cast<uint8_t>((v + c) % 3 == 1); },
       [](int v, int c, int) { return static_cast<uint8_t>((v * 7 + c) % 16); }},
  };
  std::mt19937 rng(99);
  for (const HandCase& c : aCases) {
    for (bool bFine : {false, true}) {
      if (std::string(c.pszName) == "wide tile" && bFine) continue;  // its cells are not monotone
      qxtest::HandDitherSet set(bFine, true);
      for (int p = 0; p < 4; ++p) set.SetPlane(p, c.nCols + p, c.nRows, bFine ? c.fnCell : c.fnBit);
      EXPECT_EQ(ThresholdsServe(*set.Get(), 4, bFine), c.bServed) << c.pszName << " fine " << bFine;
      for (int nWidth : {1, 9, 33, 64, 65, 200, kFullWidth}) {
        for (int y = -2; y < c.nRows + 2; ++y) {
          ExpectSameAsPortable(set.Get(), RandomRunLine(rng, nWidth), y, bFine, true, c.pszName);
        }
      }
    }
  }
}

// The run census that picks the screener for a line: the SSE4.1 count
// against a plain one, for lines of every run count up to 40 (the last
// partial group of eight) and whole random lines, one plane and four.
TEST(ScreenRunCensus, VectorCountMatchesAPlainCount) {
  if (!AnyVectorLevel()) GTEST_SKIP() << "no vector level on this CPU";
  std::mt19937 rng(17);
  for (int nCase = 0; nCase < 400; ++nCase) {
    RunLine line = RandomRunLine(rng, nCase < 300 ? 1 + nCase % 40 * 8 : kFullWidth);
    if (nCase < 300) {
      const size_t nRuns = std::min<size_t>(line.vLengths.size(), static_cast<size_t>(1 + nCase % 40));
      for (auto* pv : {&line.vK, &line.vC, &line.vM, &line.vY}) pv->resize(nRuns);
      line.vLengths.resize(nRuns);
    }
    if (nCase % 7 == 0 && !line.vLengths.empty()) line.vLengths.back() = 65535;  // no 16-bit overflow
    const uint8_t* const apValues[4] = {line.vK.data(), line.vC.data(), line.vM.data(), line.vY.data()};
    const int32_t nRuns = static_cast<int32_t>(line.vLengths.size());
    for (int nPlanes : {1, 4}) {
      for (uint32_t nSkipped : {64u, 1u, 70000u}) {
        RunCensus plain = {0, 0, 0};
        for (int32_t i = 0; i < nRuns; ++i) {
          bool bInk = false;
          for (int p = 0; p < nPlanes; ++p) bInk = bInk || apValues[p][i] != 0;
          const uint32_t n = line.vLengths[static_cast<size_t>(i)];
          const bool bSkip = !bInk && n >= nSkipped;
          plain.nInk += bInk ? n : 0;
          plain.nExpanded += bSkip ? 0 : n;
          plain.nSkips += bSkip ? 1 : 0;
        }
        const RunCensus census = CountRunsSse41(apValues, nPlanes, line.vLengths.data(), nRuns, nSkipped);
        const std::string sWhere = "case " + std::to_string(nCase) + ", " + std::to_string(nRuns) + " runs, " +
                                   std::to_string(nPlanes) + " planes, skip from " + std::to_string(nSkipped);
        EXPECT_EQ(census.nInk, plain.nInk) << sWhere;
        EXPECT_EQ(census.nExpanded, plain.nExpanded) << sWhere;
        EXPECT_EQ(census.nSkips, plain.nSkips) << sWhere;
      }
    }
  }
}

// The census's pixel count, which the fine run screener zeroes the plane
// lines by: every run's length summed, long runs and partial groups of
// eight included.
TEST(ScreenRunCensus, PixelsAreTheSumOfAllRunLengths) {
  if (!AnyVectorLevel()) GTEST_SKIP() << "no vector level on this CPU";
  std::mt19937 rng(23);
  for (int nRuns = 1; nRuns <= 40; ++nRuns) {
    std::vector<uint16_t> vLengths(static_cast<size_t>(nRuns));
    std::vector<uint8_t> vValues(static_cast<size_t>(nRuns));
    uint64_t nSum = 0;
    for (int i = 0; i < nRuns; ++i) {
      vLengths[static_cast<size_t>(i)] = static_cast<uint16_t>(i % 5 == 1 ? 65535 - i : rng() % 400);
      vValues[static_cast<size_t>(i)] = static_cast<uint8_t>(rng() % 2 * 200);
      nSum += vLengths[static_cast<size_t>(i)];
    }
    const uint8_t* const apValues[4] = {vValues.data(), vValues.data(), vValues.data(), vValues.data()};
    for (int nPlanes : {1, 4}) {
      EXPECT_EQ(CountRunsSse41(apValues, nPlanes, vLengths.data(), nRuns, 64).nPixels, nSum)
          << nRuns << " runs, " << nPlanes << " planes";
    }
  }
}

// The zeroing kernels write exactly their bytes, from every alignment.
TEST(ScreenZeroBytes, ZeroExactlyTheGivenBytes) {
  if (!AnyVectorLevel()) GTEST_SKIP() << "no vector level on this CPU";
  struct Kernel {
    SimdLevel eLevel;
    void (*pfnZero)(uint8_t*, uint32_t);
  };
  for (const Kernel& kernel : {Kernel{SimdLevel::kSse41, ZeroBytesSse41}, Kernel{SimdLevel::kAvx2, ZeroBytesAvx2}}) {
    if (CapSimdLevel(kernel.eLevel, DetectSimdLevel()) != kernel.eLevel) continue;
    std::vector<uint8_t> vBuffer(600);
    for (uint32_t nOffset = 0; nOffset < 32; ++nOffset) {
      for (uint32_t nCount = 0; nCount <= 300; nCount += nCount < 80 ? 1 : 37) {
        std::fill(vBuffer.begin(), vBuffer.end(), 0xA5);
        kernel.pfnZero(vBuffer.data() + 64 + nOffset, nCount);
        for (uint32_t i = 0; i < vBuffer.size(); ++i) {
          const bool bInside = i >= 64 + nOffset && i < 64 + nOffset + nCount;
          ASSERT_EQ(vBuffer[i], bInside ? 0 : 0xA5)
              << SimdLevelName(kernel.eLevel) << " offset " << nOffset << " count " << nCount << " byte " << i;
        }
      }
    }
  }
}

}  // namespace
