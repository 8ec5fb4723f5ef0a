// Screening CMYK runs into 1-bit and 4-bit plane lines: the worked cases
// with hand-made tiles, and random lines against a per-pixel model.
#include "halftone/screen_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "device/device_context.h"
#include "tests/common/capture_output.h"
#include "tests/halftone/hand_dither_set.h"

namespace {

using qxtest::HandDitherSet;

constexpr int kGuardBytes = 3;

struct CmykRun {
  uint16_t nLength;
  uint8_t byC, byM, byY, byK;
};

CmykRun Colour(uint16_t nLength, uint8_t byK, uint8_t byC = 0, uint8_t byM = 0, uint8_t byY = 0) {
  return CmykRun{nLength, byC, byM, byY, byK};
}
CmykRun White(uint16_t nLength) { return CmykRun{nLength, 0, 0, 0, 0}; }

// Plane lines in plane order K, C, M, Y, each with guard bytes after the line.
struct PlaneLines {
  std::array<std::vector<uint8_t>, 4> avLine;
  uint8_t byFlags = 0;
};

size_t LineBytes(int nWidth, bool bFine) {
  return bFine ? static_cast<size_t>(nWidth + 1) / 2 : static_cast<size_t>(nWidth + 7) / 8;
}

PlaneLines FilledLines(int nWidth, bool bFine, uint8_t byFill) {
  PlaneLines lines;
  for (auto& vLine : lines.avLine) vLine.assign(LineBytes(nWidth, bFine) + kGuardBytes, byFill);
  return lines;
}

// Runs ScreenLine with the set on buffers prefilled with byFill.
PlaneLines Screen(const HandDitherSet& set, const std::vector<CmykRun>& vRuns, int y, int nWidth,
                  bool bFine, bool bColor, uint8_t byFill) {
  std::vector<uint8_t> vC, vM, vY, vK;
  std::vector<uint16_t> vLengths;
  for (const CmykRun& run : vRuns) {
    vC.push_back(run.byC);
    vM.push_back(run.byM);
    vY.push_back(run.byY);
    vK.push_back(run.byK);
    vLengths.push_back(run.nLength);
  }
  ColorState color{};
  color.bColor = bColor ? 1 : 0;
  color.bFineClass = bFine ? 1 : 0;
  color.pDitherSet = set.Get();
  PlaneLines lines = FilledLines(nWidth, bFine, byFill);
  lines.byFlags = ScreenLine(&color, vC.data(), vM.data(), vY.data(), vK.data(), vLengths.data(),
                             static_cast<int32_t>(vRuns.size()), y, nWidth,
                             lines.avLine[kPlaneC].data(), lines.avLine[kPlaneM].data(),
                             lines.avLine[kPlaneY].data(), lines.avLine[kPlaneK].data());
  return lines;
}

uint8_t RunValue(const CmykRun& run, int nPlane) {
  const uint8_t abyValue[4] = {run.byK, run.byC, run.byM, run.byY};
  return abyValue[nPlane];
}

// The per-pixel model: pixel x of line y shows the tile value at column
// x mod tile width, row y mod tile height of its run's level, except that
// white runs long enough for the shortcut (9 pixels at 1 bit, 2 at 4 bits)
// print nothing. Bits after the line's end are kept; an odd 4-bit line ends
// with a zero low nibble.
PlaneLines Model(const HandDitherSet& set, const std::vector<CmykRun>& vRuns, int y, int nWidth,
                 bool bColor, uint8_t byFill) {
  const bool bFine = set.Fine();
  PlaneLines lines = FilledLines(nWidth, bFine, byFill);
  const int nPlanes = bColor ? 4 : 1;
  for (int p = 0; p < nPlanes; ++p) {
    std::vector<uint8_t>& vLine = lines.avLine[p];
    int x = 0;
    bool bInk = false;
    for (const CmykRun& run : vRuns) {
      const bool bWhite = bColor ? (run.byC | run.byM | run.byY | run.byK) == 0 : run.byK == 0;
      const bool bSkipped = bWhite && run.nLength >= (bFine ? 2 : 9);
      for (int i = 0; i < run.nLength; ++i, ++x) {
        const uint8_t byValue =
            bSkipped ? 0 : set.TileValue(p, RunValue(run, p), x % set.Cols(p), y % set.Rows(p));
        bInk = bInk || byValue != 0;
        if (bFine) {
          const int nShift = x % 2 == 0 ? 4 : 0;
          vLine[x / 2] = static_cast<uint8_t>((vLine[x / 2] & ~(0x0F << nShift)) | (byValue << nShift));
        } else {
          const uint8_t byBit = static_cast<uint8_t>(0x80 >> (x % 8));
          vLine[x / 8] = static_cast<uint8_t>(byValue ? (vLine[x / 8] | byBit) : (vLine[x / 8] & ~byBit));
        }
      }
    }
    if (bFine && nWidth % 2 == 1) vLine[nWidth / 2] &= 0xF0;
    if (bInk) lines.byFlags |= static_cast<uint8_t>(1 << p);
  }
  return lines;
}

void ExpectSameLines(const PlaneLines& expected, const PlaneLines& actual) {
  EXPECT_EQ(expected.byFlags, actual.byFlags);
  const char* apszPlane[4] = {"K", "C", "M", "Y"};
  for (int p = 0; p < 4; ++p) {
    const std::string sExpected(expected.avLine[p].begin(), expected.avLine[p].end());
    const std::string sActual(actual.avLine[p].begin(), actual.avLine[p].end());
    EXPECT_EQ(qxtest::Hex(sExpected), qxtest::Hex(sActual)) << "plane " << apszPlane[p];
  }
}

// A 1-bit plane whose level 0 is full: wherever a white pixel is dithered
// instead of skipped, it prints, which shows which path a white run took.
void SetSolidPlane(HandDitherSet& set, int nPlane, int nCols) {
  set.SetPlane(nPlane, nCols, 1, [](int nLevel, int, int) -> uint8_t {
    return nLevel == 0 || nLevel == 255 ? 1 : 0;
  });
}

// ---- 1-bit worked cases ------------------------------------------------

TEST(ScreenLineBits, WidthThirteenSetsTopFiveBitsOfLastByteAndKeepsTheRest) {
  HandDitherSet set(false, false);
  SetSolidPlane(set, kPlaneK, 8);
  PlaneLines lines = Screen(set, {Colour(13, 255)}, 0, 13, false, false, 0x5A);
  EXPECT_EQ(kFlagK, lines.byFlags);
  EXPECT_EQ(qxtest::Bytes("FF FA 5A 5A 5A"),
            std::string(lines.avLine[kPlaneK].begin(), lines.avLine[kPlaneK].end()));
}

TEST(ScreenLineBits, WhiteRunsFromNinePixelsAreSkippedShorterOnesDithered) {
  struct Case {
    const char* pszName;
    std::vector<CmykRun> vRuns;
    int nWidth;
    uint8_t byFill;
    const char* pszExpected;  // K line with its guard bytes
  };
  const Case aCases[] = {
      // Nine white pixels at a byte boundary: one zero byte, then A = 0x40.
      {"nine at byte boundary", {White(9), Colour(7, 255)}, 16, 0x00, "00 7F 00 00 00"},
      // Eight white pixels are dithered with level 0 (full here).
      {"eight are dithered", {White(8), Colour(8, 255)}, 16, 0x00, "FF FF 00 00 00"},
      // Nine white pixels from A = 0x20: six finish byte 0, three remain,
      // no whole zero byte, A = 0x10 afterwards.
      {"nine from A=0x20", {Colour(2, 255), White(9), Colour(5, 255)}, 16, 0x00, "C0 1F 00 00 00"},
      // The same run ending the line: the three pixels are the top bits of
      // byte 1, whose other bits and the bytes after it are not written.
      {"nine from A=0x20 at line end", {Colour(2, 255), White(9)}, 11, 0xA5, "C0 05 A5 A5 A5"},
      // Twenty white pixels from A = 0x40: seven finish byte 0, one zero
      // byte, five pixels into byte 2.
      {"twenty from A=0x40", {Colour(1, 255), White(20), Colour(3, 255)}, 24, 0x00, "80 00 07 00 00 00"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    HandDitherSet set(false, false);
    SetSolidPlane(set, kPlaneK, 8);
    PlaneLines lines = Screen(set, c.vRuns, 0, c.nWidth, false, false, c.byFill);
    EXPECT_EQ(qxtest::Hex(qxtest::Bytes(c.pszExpected)),
              qxtest::Hex(std::string(lines.avLine[kPlaneK].begin(), lines.avLine[kPlaneK].end())));
  }
}

TEST(ScreenLineBits, SkippedWhiteRunKeepsTheDitherPhaseOfTheFollowingPixels) {
  // Tile of 5 columns with one dot at column 2; the run after 11 white
  // pixels starts at column 11 mod 5 = 1, so its dots fall on pixels 12 and 17.
  HandDitherSet set(false, false);
  set.SetPlane(kPlaneK, 5, 1, [](int nLevel, int nCol, int) -> uint8_t {
    return nLevel == 200 && nCol == 2 ? 1 : 0;
  });
  PlaneLines lines = Screen(set, {White(11), Colour(9, 200)}, 0, 20, false, false, 0x00);
  EXPECT_EQ(qxtest::Hex(qxtest::Bytes("00 08 40 00 00 00")),
            qxtest::Hex(std::string(lines.avLine[kPlaneK].begin(), lines.avLine[kPlaneK].end())));
}

TEST(ScreenLineBits, ConsecutiveLinesUseConsecutiveTileRows) {
  const uint8_t abyRow[3] = {0xF0, 0x0F, 0xAA};
  HandDitherSet set(false, false);
  set.SetPlane(kPlaneK, 8, 3, [&](int nLevel, int nCol, int nRow) -> uint8_t {
    return nLevel == 9 ? (abyRow[nRow] >> (7 - nCol)) & 1 : 0;
  });
  const struct {
    int y;
    uint8_t byExpected;
  } aCases[] = {{0, 0xF0}, {1, 0x0F}, {2, 0xAA}, {3, 0xF0}, {7, 0x0F}, {302, 0xAA}};
  for (const auto& c : aCases) {
    PlaneLines lines = Screen(set, {Colour(8, 9)}, c.y, 8, false, false, 0x00);
    EXPECT_EQ(c.byExpected, lines.avLine[kPlaneK][0]) << "y " << c.y;
  }
}

// ---- 4-bit worked cases ------------------------------------------------

// A fine plane: level 0 has every cell at 15 (so a dithered white pixel
// shows), level 50 holds the cell levels 3, 9, 7, 12 over four columns.
void SetFinePlane(HandDitherSet& set, int nPlane) {
  set.SetPlane(nPlane, 4, 1, [](int nLevel, int nCol, int) -> uint8_t {
    const uint8_t abyCells[4] = {3, 9, 7, 12};
    return nLevel == 0 ? 15 : nLevel == 50 ? abyCells[nCol] : 0;
  });
}

TEST(ScreenLineNibbles, WhiteRunsFromTwoPixelsAreSkippedAndTheLineEndsInPlace) {
  struct Case {
    const char* pszName;
    std::vector<CmykRun> vRuns;
    int nWidth;
    const char* pszExpected;  // K line with its guard bytes
    uint8_t byFlags;
  };
  const Case aCases[] = {
      // Width 5: byte 0 holds the coloured pair, the white run stores byte 1
      // and zeroes byte 2 for its last pixel: three bytes.
      {"coloured 2 white 3", {Colour(2, 50), White(3)}, 5, "39 00 00 EE EE EE", kFlagK},
      // Width 6: byte 0 is finished with a zero low nibble, bytes 1 and 2
      // are zero, nothing after byte 2 is written.
      {"coloured 1 white 5", {Colour(1, 50), White(5)}, 6, "30 00 00 EE EE EE", kFlagK},
      // One white pixel is dithered with level 0.
      {"single white pixel", {Colour(1, 50), White(1), Colour(2, 50)}, 4, "3F 7C EE EE EE", kFlagK},
      // A white run between coloured pixels keeps the tile phase.
      {"white 3 inside", {Colour(1, 50), White(3), Colour(2, 50)}, 6, "30 00 39 EE EE EE", kFlagK},
      // A white line of two runs: nothing printed, no flag.
      {"white only", {White(3), White(4)}, 7, "00 00 00 00 EE EE EE", 0},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    HandDitherSet set(true, false);
    SetFinePlane(set, kPlaneK);
    PlaneLines lines = Screen(set, c.vRuns, 0, c.nWidth, true, false, 0xEE);
    EXPECT_EQ(c.byFlags, lines.byFlags);
    EXPECT_EQ(qxtest::Hex(qxtest::Bytes(c.pszExpected)),
              qxtest::Hex(std::string(lines.avLine[kPlaneK].begin(), lines.avLine[kPlaneK].end())));
  }
}

TEST(ScreenLine, LineOfZeroValuesSetsNoFlagInAnyClass) {
  // Long and short white runs, level 0 empty: nothing prints anywhere.
  const std::vector<CmykRun> vRuns = {White(12), White(3), White(1), White(15), White(2)};
  for (bool bFine : {false, true}) {
    SCOPED_TRACE(bFine ? "fine" : "normal");
    HandDitherSet set(bFine, true);
    for (int p = 0; p < 4; ++p) {
      set.SetPlane(p, 3 + p, 2, [](int nLevel, int, int) -> uint8_t { return nLevel == 0 ? 0 : 1; });
    }
    PlaneLines lines = Screen(set, vRuns, 5, 33, bFine, true, 0x00);
    EXPECT_EQ(0, lines.byFlags);
    for (const auto& vLine : lines.avLine) {
      for (uint8_t byByte : vLine) EXPECT_EQ(0, byByte);
    }
  }
}

TEST(ScreenLine, EachPlaneSetsOnlyItsOwnFlag) {
  const struct {
    CmykRun run;
    uint8_t byFlags;
  } aCases[] = {
      {Colour(4, 0, 255, 0, 0), kFlagC}, {Colour(4, 0, 0, 255, 0), kFlagM},
      {Colour(4, 0, 0, 0, 255), kFlagY}, {Colour(4, 255, 0, 0, 0), kFlagK},
      {Colour(4, 255, 0, 255, 0), kFlagK | kFlagM},
  };
  for (bool bFine : {false, true}) {
    HandDitherSet set(bFine, true);
    for (int p = 0; p < 4; ++p) {
      set.SetPlane(p, 2, 1, [](int nLevel, int, int) -> uint8_t { return nLevel == 255 ? 1 : 0; });
    }
    for (const auto& c : aCases) {
      EXPECT_EQ(c.byFlags, Screen(set, {c.run}, 0, 4, bFine, true, 0).byFlags)
          << (bFine ? "fine " : "normal ") << int{c.byFlags};
    }
  }
}

TEST(ScreenLine, SetWithoutTheNeededPlanesScreensNothing) {
  // A monochrome set has no C, M, Y data: a colour line must not touch it.
  HandDitherSet set(false, false);
  SetSolidPlane(set, kPlaneK, 8);
  PlaneLines lines = Screen(set, {Colour(16, 255, 255, 255, 255)}, 0, 16, false, true, 0x11);
  EXPECT_EQ(0, lines.byFlags);
  for (const auto& vLine : lines.avLine) EXPECT_EQ(0x11, vLine[0]);
}

// ---- random lines against the per-pixel model --------------------------

struct ScreenClass {
  bool bFine;
  bool bColor;
};

class ScreenLineModel : public testing::TestWithParam<ScreenClass> {
 protected:
  std::mt19937 m_Rng{20240611};

  int Random(int nLow, int nHigh) {
    return std::uniform_int_distribution<int>(nLow, nHigh)(m_Rng);
  }

  // Random tiles for all four planes; level 0 random as well, unless empty.
  void FillRandomSet(HandDitherSet& set, bool bLevelZeroEmpty) {
    const int nMaxValue = set.Fine() ? 15 : 1;
    for (int p = 0; p < 4; ++p) {
      const int nCols = set.Fine() ? Random(1, 7) : Random(1, 40);
      const int nRows = Random(1, 6);
      set.SetPlane(p, nCols, nRows, [&](int nLevel, int, int) -> uint8_t {
        if (nLevel == 0 && bLevelZeroEmpty) return 0;
        return static_cast<uint8_t>(Random(0, nMaxValue));
      });
    }
  }

  uint8_t RandomValue() { return Random(0, 2) == 0 ? 0 : static_cast<uint8_t>(Random(1, 255)); }

  // Runs of mixed lengths, about a third of them white, summing to a width
  // that is rarely a multiple of 8.
  std::vector<CmykRun> RandomRuns(int* pnWidth) {
    std::vector<CmykRun> vRuns;
    const int nTarget = Random(1, 160);
    int nWidth = 0;
    while (nWidth < nTarget) {
      const int nKind = Random(0, 19);
      int nLength = nKind < 10 ? Random(1, 3) : nKind < 17 ? Random(4, 12) : Random(13, 40);
      nLength = std::min(nLength, nTarget - nWidth);
      CmykRun run = Random(0, 2) == 0 ? White(static_cast<uint16_t>(nLength))
                                  : Colour(static_cast<uint16_t>(nLength), RandomValue(),
                                           RandomValue(), RandomValue(), RandomValue());
      vRuns.push_back(run);
      nWidth += nLength;
    }
    *pnWidth = nWidth;
    return vRuns;
  }
};

TEST_P(ScreenLineModel, RandomLinesMatchThePerPixelModel) {
  const ScreenClass cls = GetParam();
  for (int nIter = 0; nIter < 400; ++nIter) {
    SCOPED_TRACE(nIter);
    HandDitherSet set(cls.bFine, cls.bColor);
    FillRandomSet(set, false);
    int nWidth = 0;
    const std::vector<CmykRun> vRuns = RandomRuns(&nWidth);
    const int y = Random(0, 50);
    const uint8_t byFill = static_cast<uint8_t>(Random(0, 255));
    ExpectSameLines(Model(set, vRuns, y, nWidth, cls.bColor, byFill),
                    Screen(set, vRuns, y, nWidth, cls.bFine, cls.bColor, byFill));
    if (HasFailure()) break;
  }
}

TEST_P(ScreenLineModel, SkippingWhiteRunsEqualsDitheringThemWhenLevelZeroIsEmpty) {
  const ScreenClass cls = GetParam();
  for (int nIter = 0; nIter < 200; ++nIter) {
    SCOPED_TRACE(nIter);
    HandDitherSet set(cls.bFine, cls.bColor);
    FillRandomSet(set, true);
    int nWidth = 0;
    const std::vector<CmykRun> vRuns = RandomRuns(&nWidth);
    // The same line with every white run cut into single pixels, which are
    // always dithered.
    std::vector<CmykRun> vPixelRuns;
    for (const CmykRun& run : vRuns) {
      const bool bWhite = cls.bColor ? (run.byC | run.byM | run.byY | run.byK) == 0 : run.byK == 0;
      if (!bWhite) {
        vPixelRuns.push_back(run);
        continue;
      }
      for (int i = 0; i < run.nLength; ++i) vPixelRuns.push_back(White(1));
    }
    const int y = Random(0, 50);
    ExpectSameLines(Screen(set, vPixelRuns, y, nWidth, cls.bFine, cls.bColor, 0x00),
                    Screen(set, vRuns, y, nWidth, cls.bFine, cls.bColor, 0x00));
    if (HasFailure()) break;
  }
}

// Photographic lines: mostly runs of one pixel, so that long stretches of
// single-pixel runs start both on and off byte boundaries, with a longer or
// white run now and then; small tiles wrap inside every output byte.
TEST_P(ScreenLineModel, PhotoLinesOfSinglePixelRunsMatchThePerPixelModel) {
  const ScreenClass cls = GetParam();
  for (int nIter = 0; nIter < 300; ++nIter) {
    SCOPED_TRACE(nIter);
    HandDitherSet set(cls.bFine, cls.bColor);
    FillRandomSet(set, false);
    std::vector<CmykRun> vRuns;
    const int nTarget = Random(1, 300);
    int nWidth = 0;
    while (nWidth < nTarget) {
      const int nKind = Random(0, 29);
      int nLength = nKind < 27 ? 1 : nKind < 28 ? Random(2, 7) : Random(9, 20);
      nLength = std::min(nLength, nTarget - nWidth);
      vRuns.push_back(nKind == 29 ? White(static_cast<uint16_t>(nLength))
                                  : Colour(static_cast<uint16_t>(nLength), RandomValue(), RandomValue(),
                                           RandomValue(), RandomValue()));
      nWidth += nLength;
    }
    const int y = Random(0, 50);
    const uint8_t byFill = static_cast<uint8_t>(Random(0, 255));
    ExpectSameLines(Model(set, vRuns, y, nWidth, cls.bColor, byFill),
                    Screen(set, vRuns, y, nWidth, cls.bFine, cls.bColor, byFill));
    if (HasFailure()) break;
  }
}

// The built-in screens of the class on full-width photographic lines.
TEST_P(ScreenLineModel, BuiltinScreensOnFullWidthPhotoLinesMatchThePerPixelModel) {
  const ScreenClass cls = GetParam();
  const int nMode = cls.bFine ? kModeFine : kModeNormal;
  HandDitherSet set(cls.bFine, cls.bColor);
  for (int p = 0; p < (cls.bColor ? 4 : 1); ++p) {
    const DitherPlane& builtin = GetBuiltinDitherPlane(nMode, p);
    const int nCols = cls.bFine ? builtin.nWidth / 8 : builtin.nWidth;
    set.SetPlane(p, nCols, builtin.nHeight, [&](int nLevel, int nCol, int nRow) -> uint8_t {
      const int nIndex = nRow * nCols + nCol;
      const uint8_t* pLevel = builtin.apLevels[nLevel];
      return cls.bFine ? pLevel[nIndex] : (pLevel[nIndex / 8] >> (7 - nIndex % 8)) & 1;
    });
  }
  for (const int nWidth : {4758, 4757}) {
    for (const int y : {0, 23, 6815}) {
      SCOPED_TRACE(testing::Message() << "width " << nWidth << ", y " << y);
      std::vector<CmykRun> vRuns;
      for (int x = 0; x < nWidth; ++x) {
        vRuns.push_back(Colour(1, RandomValue(), RandomValue(), RandomValue(), RandomValue()));
      }
      ExpectSameLines(Model(set, vRuns, y, nWidth, cls.bColor, 0x5A),
                      Screen(set, vRuns, y, nWidth, cls.bFine, cls.bColor, 0x5A));
    }
  }
}

std::string ClassName(const testing::TestParamInfo<ScreenClass>& info) {
  return std::string(info.param.bFine ? "Fine" : "Normal") + (info.param.bColor ? "Colour" : "KOnly");
}

INSTANTIATE_TEST_SUITE_P(AllClasses, ScreenLineModel,
                         testing::Values(ScreenClass{false, true}, ScreenClass{false, false},
                                         ScreenClass{true, true}, ScreenClass{true, false}),
                         ClassName);

class ScreenLineMonoModel : public ScreenLineModel {};

TEST_P(ScreenLineMonoModel, MonochromeLinesMayShareOneBufferForAllPlanes) {
  const ScreenClass cls = GetParam();
  for (int nIter = 0; nIter < 100; ++nIter) {
    SCOPED_TRACE(nIter);
    HandDitherSet set(cls.bFine, false);
    FillRandomSet(set, false);
    int nWidth = 0;
    const std::vector<CmykRun> vRuns = RandomRuns(&nWidth);
    std::vector<uint8_t> vK;
    std::vector<uint16_t> vLengths;
    for (const CmykRun& run : vRuns) {
      vK.push_back(run.byK);
      vLengths.push_back(run.nLength);
    }
    ColorState color{};
    color.bFineClass = cls.bFine ? 1 : 0;
    color.pDitherSet = set.Get();
    std::vector<uint8_t> vLine(LineBytes(nWidth, cls.bFine) + kGuardBytes, 0x3C);
    const uint8_t byFlags = ScreenLine(&color, vK.data(), vK.data(), vK.data(), vK.data(),
                                       vLengths.data(), static_cast<int32_t>(vRuns.size()), 4,
                                       nWidth, vLine.data(), vLine.data(), vLine.data(), vLine.data());
    const PlaneLines expected = Model(set, vRuns, 4, nWidth, false, 0x3C);
    EXPECT_EQ(expected.byFlags, byFlags);
    EXPECT_EQ(expected.avLine[kPlaneK], vLine);
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(KOnlyClasses, ScreenLineMonoModel,
                         testing::Values(ScreenClass{false, false}, ScreenClass{true, false}),
                         ClassName);

}  // namespace
