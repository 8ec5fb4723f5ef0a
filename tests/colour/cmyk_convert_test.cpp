// Line conversion: the run loop, the colour rule against a plain
// per-component tetrahedral reference, the gray rule and the dispatch of the
// adjusted variants.
#include "colour/cmyk_convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "colour/tetra_weights.h"
#include "device/device_context.h"

namespace {

// The colour table holds 17 nodes per axis, 4913 in all, each 8 bytes: four 16-bit little-endian
// words for C, M, Y and K in that order, low byte first.
constexpr int kNodes = 17 * 17 * 17;
// W[k] = k x 128 / 9 rounded, written out as the printer documents it.
constexpr int kW[17] = {0, 14, 28, 43, 57, 71, 85, 100, 114, 128, 142, 156, 171, 185, 199, 213, 228};

using Cmyk = std::array<int, 4>;

// Straightforward tetrahedral interpolation, one component at a time.
Cmyk ReferenceInterpolate(const std::vector<uint8_t>& vTable, int r, int g, int b) {
  // Each channel splits into a grid index and a 0..16 fraction within its cell: 200 gives index
  // 12, fraction 8, and 255 alone gives index 15 with fraction 16, so full intensity lands wholly
  // on node 16 and not short of it.
  int anIn[3] = {r, g, b};
  int anIndex[3], anFrac[3];
  for (int a = 0; a < 3; ++a) {
    anIndex[a] = anIn[a] == 255 ? 15 : anIn[a] / 16;
    anFrac[a] = anIn[a] == 255 ? 16 : anIn[a] % 16;
  }
  // The axes are ordered by falling fraction; stable_sort keeps ties in R, G, B order, so equal
  // fractions always pick the same tetrahedron.
  int anOrder[3] = {0, 1, 2};
  std::stable_sort(anOrder, anOrder + 3, [&](int x, int y) { return anFrac[x] > anFrac[y]; });
  int f1 = anFrac[anOrder[0]], f2 = anFrac[anOrder[1]], f3 = anFrac[anOrder[2]];
  // The four weights come from the fraction differences, which always add up to 16, but kW is
  // rounded, so the divisor is not fixed: (255, 254, 0) gives 0 + 28 + 199 + 0 = 227.
  int anWeight[4] = {kW[16 - f1], kW[f1 - f2], kW[f2 - f3], kW[f3]};
  int anCorner[4][3];
  for (int a = 0; a < 3; ++a) anCorner[0][a] = anIndex[a];
  // The corners walk from the base node one axis at a time in fraction order, each step adding 1
  // to the next axis, so corner 3 is the base plus one on every axis.
  for (int k = 1; k < 4; ++k) {
    for (int a = 0; a < 3; ++a) anCorner[k][a] = anCorner[k - 1][a];
    anCorner[k][anOrder[k - 1]] += 1;
  }
  int nDivisor = anWeight[0] + anWeight[1] + anWeight[2] + anWeight[3];
  Cmyk out{};
  for (int c = 0; c < 4; ++c) {
    unsigned nSum = 0;
    for (int k = 0; k < 4; ++k) {
      // 289 is 17 x 17, the stride of R; G strides 17 and B 1.
      int nNode = anCorner[k][0] * 289 + anCorner[k][1] * 17 + anCorner[k][2];
      unsigned nValue = vTable[nNode * 8 + 2 * c] | vTable[nNode * 8 + 2 * c + 1] << 8;
      nSum += anWeight[k] * nValue;
    }
    // Adding half the divisor before dividing rounds to nearest, halves upward; nSum is unsigned,
    // and 228 x 65535 still fits in 32 bits.
    out[c] = static_cast<int>((nSum + nDivisor / 2) / nDivisor);
  }
  return out;
}

// Only the low byte of each of the 4913 x 4 words is random; the high bytes stay zero, so every
// table value is 0..255.
std::vector<uint8_t> RandomTable(std::mt19937& rng) {
  std::vector<uint8_t> vTable(kColorTableBytes, 0);
  std::uniform_int_distribution<int> dist(0, 255);
  for (int i = 0; i < kNodes * 4; ++i) vTable[2 * i] = static_cast<uint8_t>(dist(rng));
  return vTable;
}

// Writes low bytes only, leaving the high bytes as they were, zero in tables from RandomTable.
void SetNode(std::vector<uint8_t>& vTable, int r, int g, int b, Cmyk value) {
  int nNode = r * 289 + g * 17 + b;
  for (int c = 0; c < 4; ++c) vTable[nNode * 8 + 2 * c] = static_cast<uint8_t>(value[c]);
}

// One converted line with the output arrays pre-filled with a marker.
struct Converted {
  // -1 defaults show whether the converter wrote a result and run count at all.
  int nResult = -1;
  int32_t nRuns = -1;
  std::vector<uint8_t> vC, vM, vY, vK;
  std::vector<uint16_t> vLengths;
  Cmyk Run(int n) const { return {vC[n], vM[n], vY[n], vK[n]}; }
};

// Any output byte still equal to the marker was never written by the converter.
constexpr uint8_t kMarker = 0xEE;

class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed seed makes the table, and so every expected value, the same on each run.
    std::mt19937 rng(7);
    m_vTable = RandomTable(rng);
    m_vCurves.resize(768);
    // The cast wraps i to i % 256, so all three 256-entry curves (R at 0, G at 256, B at 512) are
    // identities.
    for (int i = 0; i < 768; ++i) m_vCurves[i] = static_cast<uint8_t>(i);
    m_Color = ColorState{};
    m_Color.bColor = 1;
    m_Color.pColorTable = m_vTable.data();
    m_Color.pToneCurves = m_vCurves.data();
    // Four distinct black values let a test tell the stored black of pure black from anything the
    // table gives.
    m_Color.byBlackC = 11;
    m_Color.byBlackM = 22;
    m_Color.byBlackY = 33;
    m_Color.byBlackK = 44;
  }

  Converted Convert(const std::vector<uint8_t>& vLine, int nStep = 3) {
    int nWidth = static_cast<int>(vLine.size()) / nStep;
    Converted out;
    // At least one slot per array, so an empty line still gets writable buffers and index 0 can be
    // read back.
    size_t nRoom = std::max(nWidth, 1);
    out.vC.assign(nRoom, kMarker);
    out.vM.assign(nRoom, kMarker);
    out.vY.assign(nRoom, kMarker);
    out.vK.assign(nRoom, kMarker);
    out.vLengths.assign(nRoom, 0xEEEE);
    out.nResult = ConvertLineToCmyk(&m_Color, vLine.data(), nWidth, nStep, out.vC.data(), out.vM.data(),
                                    out.vY.data(), out.vK.data(), out.vLengths.data(), &out.nRuns);
    return out;
  }

  std::vector<uint8_t> m_vTable;
  std::vector<uint8_t> m_vCurves;
  ColorState m_Color{};
};

std::vector<uint8_t> Pixels(std::initializer_list<std::array<uint8_t, 3>> pixels) {
  std::vector<uint8_t> vLine;
  for (const auto& px : pixels) vLine.insert(vLine.end(), px.begin(), px.end());
  return vLine;
}

std::vector<uint8_t> Repeat(std::array<uint8_t, 3> px, int nCount) {
  std::vector<uint8_t> vLine;
  for (int i = 0; i < nCount; ++i) vLine.insert(vLine.end(), px.begin(), px.end());
  return vLine;
}

TEST_F(ConvertTest, EmptyLineGivesNoRunsButIsNotBlank) {
  Converted out = Convert({});
  // A zero-width line reports 1, not the blank result 0, and has no runs.
  EXPECT_EQ(out.nResult, 1);
  EXPECT_EQ(out.nRuns, 0);
}

TEST_F(ConvertTest, AllWhiteLineIsBlankAndWritesNothing) {
  for (int nWidth : {1, 2, 4758}) {
    Converted out = Convert(Repeat({255, 255, 255}, nWidth));
    EXPECT_EQ(out.nResult, 0) << nWidth;
    EXPECT_EQ(out.nRuns, 0) << nWidth;
    // A blank line writes no run at all: the markers at index 0 survive, for each width.
    EXPECT_EQ(out.vC[0], kMarker) << nWidth;
    EXPECT_EQ(out.vK[0], kMarker) << nWidth;
    EXPECT_EQ(out.vLengths[0], 0xEEEE) << nWidth;
  }
}

TEST_F(ConvertTest, WhiteLineWithADarkLastPixelStoresTheWhiteRunToo) {
  std::vector<uint8_t> vLine = Repeat({255, 255, 255}, 99);
  vLine.insert(vLine.end(), {10, 200, 30});
  Converted out = Convert(vLine);
  ASSERT_EQ(out.nResult, 1);
  // One dark pixel makes the line not blank, and then the white run before it is stored too, as
  // CMYK zeros.
  ASSERT_EQ(out.nRuns, 2);
  EXPECT_EQ(out.vLengths[0], 99);
  EXPECT_EQ(out.Run(0), (Cmyk{0, 0, 0, 0}));
  EXPECT_EQ(out.vLengths[1], 1);
  EXPECT_EQ(out.Run(1), ReferenceInterpolate(m_vTable, 10, 200, 30));
}

TEST_F(ConvertTest, RunsGroupEqualNeighboursOnly) {
  std::vector<uint8_t> vLine = Pixels({{5, 6, 7}, {5, 6, 7}, {255, 255, 255}, {5, 6, 7}, {5, 6, 7}, {5, 6, 7},
                                       {5, 6, 8}, {0, 0, 0}});
  Converted out = Convert(vLine);
  ASSERT_EQ(out.nResult, 1);
  // Only neighbours merge: the second (5, 6, 7) group after white is a new run, and (5, 6, 8)
  // differs by one byte; the lengths are 2, 1, 3, 1, 1.
  ASSERT_EQ(out.nRuns, 5);
  const uint16_t anLengths[5] = {2, 1, 3, 1, 1};
  for (int n = 0; n < 5; ++n) EXPECT_EQ(out.vLengths[n], anLengths[n]) << "run " << n;
  EXPECT_EQ(out.Run(0), ReferenceInterpolate(m_vTable, 5, 6, 7));
  EXPECT_EQ(out.Run(1), (Cmyk{0, 0, 0, 0}));
  EXPECT_EQ(out.Run(2), out.Run(0));
  EXPECT_EQ(out.Run(3), ReferenceInterpolate(m_vTable, 5, 6, 8));
  EXPECT_EQ(out.Run(4), (Cmyk{11, 22, 33, 44}));
  // Five runs fill slots 0 to 4; slot 5 keeps its marker, so nothing is written past the last run.
  EXPECT_EQ(out.vC[5], kMarker);
}

TEST_F(ConvertTest, RunLengthsMatchNeighbourComparisonOnRandomRunLines) {
  // Runs of every length up to 40 pixels, from colours that differ from each
  // other in one channel only, so that a scan comparing several bytes at once
  // must find the exact byte where a run ends, at every offset in its word.
  std::mt19937 rng(11);
  const std::array<std::array<uint8_t, 3>, 4> aPalette = {
      {{100, 100, 100}, {100, 100, 101}, {100, 101, 101}, {255, 255, 255}}};
  for (int nLine = 0; nLine < 300; ++nLine) {
    std::vector<uint8_t> vLine;
    std::vector<uint16_t> vExpected;
    int nLast = -1;
    const int nWidth = std::uniform_int_distribution<int>(1, 400)(rng);
    for (int nPixels = 0; nPixels < nWidth;) {
      int nColour = std::uniform_int_distribution<int>(0, 3)(rng);
      // Bumping a repeated colour keeps neighbouring runs different, so the generated lengths are
      // exactly the runs the converter must find.
      if (nColour == nLast) nColour = (nColour + 1) % 4;
      const int nLength = std::min(std::uniform_int_distribution<int>(1, 40)(rng), nWidth - nPixels);
      for (int i = 0; i < nLength; ++i) vLine.insert(vLine.end(), aPalette[nColour].begin(), aPalette[nColour].end());
      vExpected.push_back(static_cast<uint16_t>(nLength));
      nPixels += nLength;
      nLast = nColour;
    }
    Converted out = Convert(vLine);
    // A single run of the white palette entry is a blank line, which returns 0 and stores no runs
    // to compare.
    if (vExpected.size() == 1 && vLine[0] == 255 && vLine[1] == 255 && vLine[2] == 255) {
      EXPECT_EQ(out.nResult, 0);
      continue;
    }
    ASSERT_EQ(out.nRuns, static_cast<int32_t>(vExpected.size())) << "line " << nLine;
    for (size_t n = 0; n < vExpected.size(); ++n) ASSERT_EQ(out.vLengths[n], vExpected[n]) << "line " << nLine << " run " << n;
  }
}

TEST_F(ConvertTest, PixelStepSkipsPaddingBytes) {
  // Four bytes per pixel; the fourth differs but is not part of the pixel.
  std::vector<uint8_t> vLine = {40, 50, 60, 1, 40, 50, 60, 2, 70, 80, 90, 3};
  Converted out = Convert(vLine, 4);
  // The padding bytes 1 and 2 differ, yet the first two pixels form one run of 2 because only
  // three bytes per pixel are compared.
  ASSERT_EQ(out.nRuns, 2);
  EXPECT_EQ(out.vLengths[0], 2);
  EXPECT_EQ(out.Run(1), ReferenceInterpolate(m_vTable, 70, 80, 90));
}

TEST_F(ConvertTest, PureBlackTakesTheStoredBlackValuesNotTheNode) {
  SetNode(m_vTable, 0, 0, 0, {200, 201, 202, 203});
  Converted out = Convert(Pixels({{0, 0, 0}}));
  EXPECT_EQ(out.Run(0), (Cmyk{11, 22, 33, 44}));
}

// 128 is index 8 fraction 0 on every axis: weight kW[16] = 228 falls on node (8, 8, 8) and 0 on
// the rest, so its stored value comes out exactly.
TEST_F(ConvertTest, MidGreyLandsOnItsNodeAlone) {
  SetNode(m_vTable, 8, 8, 8, {1, 77, 154, 255});
  Converted out = Convert(Pixels({{128, 128, 128}}));
  EXPECT_EQ(out.Run(0), (Cmyk{1, 77, 154, 255}));
}

// 255 is index 15 with fraction 16 (the last node exactly); 254 is index 15
// with fraction 14. For (255, 254, 0) the weights are W[2] on node
// (16, 15, 0) and W[14] on node (16, 16, 0), divisor 227.
TEST_F(ConvertTest, FullIntensityLandsOnTheLastNode) {
  // The corners (15, 15, 0) and (16, 16, 1) get weight kW[0] = 0, so only these two nodes matter.
  SetNode(m_vTable, 16, 15, 0, {100, 0, 255, 10});
  SetNode(m_vTable, 16, 16, 0, {200, 0, 255, 20});
  Converted out = Convert(Pixels({{255, 254, 0}}));
  // C: (28 x 100 + 199 x 200 + 113) / 227 = 188; K: (28 x 10 + 199 x 20 + 113) / 227 = 19.
  EXPECT_EQ(out.Run(0), (Cmyk{188, 0, 255, 19}));
}

// Every fraction triple (and so every precomputed weight entry), on random
// tables, including one of all 255 where the packed lanes are fullest.
TEST_F(ConvertTest, EveryFractionTripleMatchesThePerComponentReference) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int> index(0, 15);
  std::vector<std::vector<uint8_t>> vTables = {RandomTable(rng), RandomTable(rng),
                                               std::vector<uint8_t>(kColorTableBytes, 0)};
  // The third table has 255 in every low byte, the largest per-node value a weighted sum here can
  // carry.
  for (int i = 0; i < kNodes * 4; ++i) vTables[2][2 * i] = 255;

  std::vector<uint8_t> vLine;
  for (int fr = 0; fr <= 16; ++fr) {
    for (int fg = 0; fg <= 16; ++fg) {
      for (int fb = 0; fb <= 16; ++fb) {
        // Fraction 16 is written as 255; otherwise a random index 0..15 times 16 plus the
        // fraction, so every one of the 17 x 17 x 17 triples appears once.
        for (int f : {fr, fg, fb}) vLine.push_back(static_cast<uint8_t>(f == 16 ? 255 : index(rng) * 16 + f));
      }
    }
  }
  for (auto& vTable : vTables) {
    m_vTable = vTable;
    m_Color.pColorTable = m_vTable.data();
    Converted out = Convert(vLine);
    ASSERT_EQ(out.nResult, 1);
    int nPixel = 0;
    // Equal neighbours may merge, so each run is checked at its first pixel and the pixel position
    // advances by its length; all lengths must add up to 4913.
    for (int n = 0; n < out.nRuns; ++n) {
      const uint8_t* px = &vLine[nPixel * 3];
      Cmyk want;
      // All fractions 16 is pure white and all zero with index 0 is pure black, which bypass the
      // table.
      if (px[0] == 255 && px[1] == 255 && px[2] == 255) {
        want = {0, 0, 0, 0};
      } else if (px[0] == 0 && px[1] == 0 && px[2] == 0) {
        want = {11, 22, 33, 44};
      } else {
        want = ReferenceInterpolate(m_vTable, px[0], px[1], px[2]);
      }
      ASSERT_EQ(out.Run(n), want) << "pixel " << int(px[0]) << "," << int(px[1]) << "," << int(px[2]);
      nPixel += out.vLengths[n];
    }
    EXPECT_EQ(nPixel, 17 * 17 * 17);
  }
}

TEST_F(ConvertTest, RandomPixelsOnRandomTablesMatchTheReference) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> value(0, 255);
  for (int nTable = 0; nTable < 8; ++nTable) {
    m_vTable = RandomTable(rng);
    m_Color.pColorTable = m_vTable.data();
    for (int nPixel = 0; nPixel < 2000; ++nPixel) {
      uint8_t r = static_cast<uint8_t>(value(rng)), g = static_cast<uint8_t>(value(rng)),
              b = static_cast<uint8_t>(value(rng));
      // Skips the only pure white and pure black pixels, which take the fixed values and not the
      // interpolation.
      if ((r & g & b) == 255 || (r | g | b) == 0) continue;
      Converted out = Convert(Pixels({{r, g, b}}));
      ASSERT_EQ(out.Run(0), ReferenceInterpolate(m_vTable, r, g, b)) << int(r) << "," << int(g) << "," << int(b);
    }
  }
}

TEST(WeightSumDivision, MatchesIntegerDivisionForEveryPossibleSum) {
  // Each sum 0..65535 is checked for divisors 226 to 229 against plain integer division.
  for (uint32_t nDivisor = 226; nDivisor <= 229; ++nDivisor) {
    for (uint32_t nSum = 0; nSum < 65536; ++nSum) {
      ASSERT_EQ(DivideByWeightSum(nSum, nDivisor), nSum / nDivisor) << nSum << " / " << nDivisor;
    }
  }
}

class GrayConvertTest : public ConvertTest {
 protected:
  void SetUp() override {
    ConvertTest::SetUp();
    m_Color.bColor = 0;
    m_Color.nMatchingMode = static_cast<uint16_t>(MatchingMode::None);
    // A mono table that is not the identity, so the darkness index shows.
    m_vMono.resize(256);
    // (i x 7 + 3) mod 256 moves each entry off its index, so a lookup by darkness differs from one
    // by gray level.
    for (int i = 0; i < 256; ++i) m_vMono[i] = static_cast<uint8_t>((i * 7 + 3) & 0xFF);
    m_Color.pColorTable = m_vMono.data();
  }
  std::vector<uint8_t> m_vMono;
};

TEST_F(GrayConvertTest, GrayIsRoundedLuminanceLookedUpByDarkness) {
  struct Case { std::array<uint8_t, 3> px; int nK; };
  // Gray is (299 R + 587 G + 114 B + 499) / 1000, darkness is 255 minus gray, and K is the mono
  // entry at that darkness; gray 255 gives 0, not the entry 3 at darkness 0.
  const Case aCases[] = {
      {{255, 255, 254}, 0},             // gray 255: no toner
      {{254, 254, 254}, (1 * 7 + 3)},   // gray 254: darkness 1
      {{0, 0, 0}, (255 * 7 + 3) & 0xFF},
      {{100, 150, 200}, (114 * 7 + 3) & 0xFF},  // (29900 + 88050 + 22800 + 499) / 1000 = 141
      {{255, 0, 0}, (179 * 7 + 3) & 0xFF},      // (76245 + 499) / 1000 = 76
      {{0, 4, 168}, (234 * 7 + 3) & 0xFF},      // (21500 + 499) / 1000 = 21: .5 rounds down
  };
  for (const Case& c : aCases) {
    // A second, different pixel makes two runs so run 0 stands alone and its K is read back.
    Converted out = Convert(Pixels({c.px, {1, 2, 3}}));
    ASSERT_EQ(out.nRuns, 2);
    EXPECT_EQ(out.vK[0], c.nK) << int(c.px[0]) << "," << int(c.px[1]) << "," << int(c.px[2]);
    // A gray job writes K only; C, M and Y keep the marker.
    EXPECT_EQ(out.vC[0], kMarker);
    EXPECT_EQ(out.vM[0], kMarker);
    EXPECT_EQ(out.vY[0], kMarker);
  }
}

TEST_F(GrayConvertTest, AdjustedGrayMapsThroughTheCurvesFirst) {
  // Every curve halves its input, so 200 becomes 100 before gray is taken; gray 100 is darkness
  // 155.
  for (int i = 0; i < 768; ++i) m_vCurves[i] = static_cast<uint8_t>((i % 256) / 2);
  m_Color.bCurvesActive = 1;
  Converted out = Convert(Pixels({{200, 200, 200}}));
  EXPECT_EQ(out.vK[0], m_vMono[255 - 100]);
}

// With a B curve that inverts, saturation first gives (255, 97, 45) ->
// (255, 97, 210); curves first would give (255, 95, 207).
TEST_F(ConvertTest, AdjustedColourAppliesSaturationThenCurves) {
  // Only the B curve inverts; R and G keep the identity from SetUp, so the order of the steps
  // shows in B alone.
  for (int i = 0; i < 256; ++i) m_vCurves[512 + i] = static_cast<uint8_t>(255 - i);
  m_Color.nSaturationAdj = 20;
  m_Color.bCurvesActive = 1;
  Converted out = Convert(Pixels({{250, 100, 50}}));
  EXPECT_EQ(out.Run(0), ReferenceInterpolate(m_vTable, 255, 97, 210));

  // Saturation without curves still gives (255, 97, 45), so the adjusted path is taken whenever
  // saturation is set.
  m_Color.bCurvesActive = 0;  // saturation alone still takes the adjusted path
  out = Convert(Pixels({{250, 100, 50}}));
  EXPECT_EQ(out.Run(0), ReferenceInterpolate(m_vTable, 255, 97, 45));
}

TEST_F(ConvertTest, MatchingNoneIgnoresAdjustments) {
  // All-zero curves and saturation 40 would change every pixel, so unchanged interpolations show
  // both are ignored.
  for (int i = 0; i < 768; ++i) m_vCurves[i] = 0;
  m_Color.nMatchingMode = static_cast<uint16_t>(MatchingMode::None);
  m_Color.nSaturationAdj = 40;
  m_Color.bCurvesActive = 1;
  Converted out = Convert(Pixels({{250, 100, 50}, {20, 30, 40}}));
  EXPECT_EQ(out.Run(0), ReferenceInterpolate(m_vTable, 250, 100, 50));
  EXPECT_EQ(out.Run(1), ReferenceInterpolate(m_vTable, 20, 30, 40));
}

// Runs and the blank test follow the input: a near-white line is not blank
// even when the curves turn it white, and then prints nothing.
TEST_F(ConvertTest, RunsAndBlankTestUseTheUnadjustedInput) {
  // Curves lift 250 and above to 255 on every channel.
  for (int i = 0; i < 768; ++i) m_vCurves[i] = (i % 256) >= 250 ? 255 : static_cast<uint8_t>(i % 256);
  m_Color.bCurvesActive = 1;
  Converted out = Convert(Pixels({{250, 250, 250}, {250, 250, 250}, {251, 251, 251}}));
  ASSERT_EQ(out.nResult, 1);
  // 250 and 251 stay separate runs and the line is not blank, though both pixels become white
  // after the curves and print as CMYK zeros.
  ASSERT_EQ(out.nRuns, 2);
  EXPECT_EQ(out.vLengths[0], 2);
  EXPECT_EQ(out.Run(0), (Cmyk{0, 0, 0, 0}));
  EXPECT_EQ(out.Run(1), (Cmyk{0, 0, 0, 0}));
}

TEST_F(ConvertTest, ToneCurvesMapEachChannelAndLeaveWhiteAlone) {
  for (int i = 0; i < 256; ++i) {
    m_vCurves[i] = static_cast<uint8_t>(i / 2);
    m_vCurves[256 + i] = static_cast<uint8_t>(255 - i);
    m_vCurves[512 + i] = 9;
  }
  uint8_t abyWhite[3] = {255, 255, 255};
  // Pure white passes unchanged although the R curve maps 255 to 127.
  ApplyToneCurves(&m_Color, abyWhite);
  EXPECT_EQ(abyWhite[0], 255);
  EXPECT_EQ(abyWhite[1], 255);
  EXPECT_EQ(abyWhite[2], 255);
  uint8_t abyRgb[3] = {255, 255, 254};
  ApplyToneCurves(&m_Color, abyRgb);
  // (255, 255, 254) is not white, so each channel goes through its own curve: R halves to 127, G
  // inverts to 0, B becomes 9.
  EXPECT_EQ(abyRgb[0], 127);
  EXPECT_EQ(abyRgb[1], 0);
  EXPECT_EQ(abyRgb[2], 9);
}

}  // namespace
