// Properties of the generated built-in matrices: sizes, empty level 0, full
// level 255, nested dots, monotonic fine cells, the linear tone curve,
// lighter toner-save maxima on the same screens, and clustered dots at a
// distinct angle per plane.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "halftone/dither_set.h"

namespace {

constexpr const char* kPlaneNames[4] = {"K", "C", "M", "Y"};

bool IsFine(int nMode) { return (nMode & 1) != 0; }

// Tile positions of a plane: pixels (normal) or cells (fine).
int PositionCount(const DitherPlane& plane, int nMode) {
  return (IsFine(nMode) ? plane.nWidth / 8 : plane.nWidth) * plane.nHeight;
}

// Ink at one position: the dot (0/1) or the cell level (0..15).
int Ink(const DitherPlane& plane, int nMode, int nLevel, int nPos) {
  const uint8_t* pLevel = plane.apLevels[nLevel];
  if (IsFine(nMode)) return pLevel[nPos];
  return (pLevel[nPos / 8] >> (7 - nPos % 8)) & 1;
}

int TotalInk(const DitherPlane& plane, int nMode, int nLevel) {
  int nTotal = 0;
  for (int nPos = 0; nPos < PositionCount(plane, nMode); ++nPos) nTotal += Ink(plane, nMode, nLevel, nPos);
  return nTotal;
}

// True when every position of level a has at most the ink of level b.
bool InkWithin(const DitherPlane& a, int nLevelA, const DitherPlane& b, int nLevelB, int nMode) {
  for (int nPos = 0; nPos < PositionCount(a, nMode); ++nPos) {
    if (Ink(a, nMode, nLevelA, nPos) > Ink(b, nMode, nLevelB, nPos)) return false;
  }
  return true;
}

class BuiltinDither : public testing::TestWithParam<int> {};

TEST(BuiltinDitherSizes, EveryModeAndPlaneHasItsTileSize) {
  const struct {
    uint16_t nWidth, nHeight;
    uint32_t nLevelSize;
  } aSizes[2][4] = {
      {{24, 24, 72}, {40, 40, 200}, {40, 40, 200}, {68, 68, 578}},
      {{160, 20, 400}, {160, 20, 400}, {64, 8, 64}, {96, 12, 144}},
  };
  for (int nMode = 0; nMode < 4; ++nMode) {
    for (int nPlane = 0; nPlane < 4; ++nPlane) {
      const DitherPlane& plane = GetBuiltinDitherPlane(nMode, nPlane);
      const auto& size = aSizes[nMode & 1][nPlane];
      EXPECT_EQ(size.nWidth, plane.nWidth) << nMode << kPlaneNames[nPlane];
      EXPECT_EQ(size.nHeight, plane.nHeight) << nMode << kPlaneNames[nPlane];
      EXPECT_EQ(size.nLevelSize, plane.nLevelSize) << nMode << kPlaneNames[nPlane];
      for (int nLevel = 1; nLevel < 256; ++nLevel) {
        ASSERT_EQ(plane.apLevels[0] + size_t{plane.nLevelSize} * nLevel, plane.apLevels[nLevel]);
      }
    }
  }
  EXPECT_EQ(nullptr, GetBuiltinDitherPlane(4, 0).apLevels[0]);
  EXPECT_EQ(nullptr, GetBuiltinDitherPlane(0, -1).apLevels[0]);
}

TEST_P(BuiltinDither, LevelZeroIsEmptyAndLevel255FullUnlessTonerSave) {
  const int nMode = GetParam();
  const bool bTonerSave = (nMode & 2) != 0;
  for (int nPlane = 0; nPlane < 4; ++nPlane) {
    SCOPED_TRACE(kPlaneNames[nPlane]);
    const DitherPlane& plane = GetBuiltinDitherPlane(nMode, nPlane);
    const int nFull = PositionCount(plane, nMode) * (IsFine(nMode) ? 15 : 1);
    EXPECT_EQ(0, TotalInk(plane, nMode, 0));
    if (bTonerSave) {
      EXPECT_LT(TotalInk(plane, nMode, 255), nFull);
      EXPECT_LT(TotalInk(plane, nMode, 255), TotalInk(GetBuiltinDitherPlane(nMode & 1, nPlane), nMode & 1, 255));
      EXPECT_GT(TotalInk(plane, nMode, 255), nFull / 3);
    } else {
      EXPECT_EQ(nFull, TotalInk(plane, nMode, 255));
    }
  }
}

TEST_P(BuiltinDither, EveryLevelHoldsTheInkOfTheLevelBelow) {
  // Normal modes: the dots of v include those of v - 1. Fine modes: no cell
  // gets lighter, and cells stay within 0..15.
  const int nMode = GetParam();
  for (int nPlane = 0; nPlane < 4; ++nPlane) {
    const DitherPlane& plane = GetBuiltinDitherPlane(nMode, nPlane);
    for (int nLevel = 1; nLevel < 256; ++nLevel) {
      ASSERT_TRUE(InkWithin(plane, nLevel - 1, plane, nLevel, nMode))
          << kPlaneNames[nPlane] << " level " << nLevel;
    }
    if (IsFine(nMode)) {
      for (uint32_t i = 0; i < plane.nLevelSize * 256; ++i) ASSERT_LE(plane.apLevels[0][i], 15);
    }
  }
}

TEST_P(BuiltinDither, InkFollowsTheLinearCurveWithinOneDotPerTile) {
  const int nMode = GetParam();
  for (int nPlane = 0; nPlane < 4; ++nPlane) {
    const DitherPlane& plane = GetBuiltinDitherPlane(nMode, nPlane);
    const double dMax = TotalInk(plane, nMode, 255);
    for (int nLevel = 0; nLevel < 256; ++nLevel) {
      ASSERT_NEAR(dMax * nLevel / 255.0, TotalInk(plane, nMode, nLevel), 1.0)
          << kPlaneNames[nPlane] << " level " << nLevel;
    }
  }
}

TEST(BuiltinDitherTonerSave, UsesTheSameScreensAsTheFullModes) {
  // Each toner-save level lies between two consecutive levels of the full
  // mode: it is a stage of the same growth order.
  for (int nMode : {kModeNormalTonerSave, kModeFineTonerSave}) {
    const int nFullMode = nMode & 1;
    for (int nPlane = 0; nPlane < 4; ++nPlane) {
      const DitherPlane& save = GetBuiltinDitherPlane(nMode, nPlane);
      const DitherPlane& full = GetBuiltinDitherPlane(nFullMode, nPlane);
      int nFullLevel = 0;
      for (int nLevel = 0; nLevel < 256; ++nLevel) {
        const int nInk = TotalInk(save, nMode, nLevel);
        while (TotalInk(full, nFullMode, nFullLevel) < nInk) ++nFullLevel;
        ASSERT_TRUE(InkWithin(save, nLevel, full, nFullLevel, nMode))
            << nMode << kPlaneNames[nPlane] << " level " << nLevel;
        if (nFullLevel > 0) {
          ASSERT_TRUE(InkWithin(full, nFullLevel - 1, save, nLevel, nMode))
              << nMode << kPlaneNames[nPlane] << " level " << nLevel;
        }
      }
    }
  }
}

// The strongest spatial frequency of a level pattern over its tile: the
// screen's fundamental for clustered dots.
struct Peak {
  double dAngle;   // degrees, 0 <= angle < 90
  double dPeriod;  // pixels
};

Peak StrongestFrequency(const DitherPlane& plane, int nMode, int nLevel) {
  const int nCols = IsFine(nMode) ? plane.nWidth / 8 : plane.nWidth;
  const int nRows = plane.nHeight;
  std::vector<double> vInk(static_cast<size_t>(nCols) * nRows);
  for (int nPos = 0; nPos < nCols * nRows; ++nPos) vInk[nPos] = Ink(plane, nMode, nLevel, nPos);
  const double dTwoPi = 2.0 * std::acos(-1.0);
  double dBest = -1.0;
  Peak peak{0.0, 0.0};
  for (int ky = -nRows / 2; ky <= nRows / 2; ++ky) {
    for (int kx = 0; kx <= nCols / 2; ++kx) {
      if (kx == 0 && ky <= 0) continue;
      double dRe = 0.0, dIm = 0.0;
      for (int y = 0; y < nRows; ++y) {
        for (int x = 0; x < nCols; ++x) {
          const double dPhase = dTwoPi * (double(kx) * x / nCols + double(ky) * y / nRows);
          dRe += vInk[y * nCols + x] * std::cos(dPhase);
          dIm -= vInk[y * nCols + x] * std::sin(dPhase);
        }
      }
      const double dPower = dRe * dRe + dIm * dIm;
      if (dPower > dBest + 1e-6) {
        dBest = dPower;
        const double fx = double(kx) / nCols, fy = double(ky) / nRows;
        double dAngle = std::atan2(fy, fx) * 180.0 / std::acos(-1.0);
        dAngle = std::fmod(dAngle + 360.0, 90.0);
        peak = Peak{dAngle, 1.0 / std::sqrt(fx * fx + fy * fy)};
      }
    }
  }
  return peak;
}

TEST_P(BuiltinDither, PlanesHaveClusteredDotsAtDistinctAngles) {
  const int nMode = GetParam();
  const int nQuarterLevel = (nMode & 2) ? 106 : 64;  // about a quarter of the tile
  Peak aPeak[4];
  for (int nPlane = 0; nPlane < 4; ++nPlane) {
    aPeak[nPlane] = StrongestFrequency(GetBuiltinDitherPlane(nMode, nPlane), nMode, nQuarterLevel);
    // Dispersed dither would peak at a period of 2 pixels.
    EXPECT_GT(aPeak[nPlane].dPeriod, IsFine(nMode) ? 2.5 : 3.5) << kPlaneNames[nPlane];
  }
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) {
      double dDiff = std::fabs(aPeak[i].dAngle - aPeak[j].dAngle);
      dDiff = std::min(dDiff, 90.0 - dDiff);
      EXPECT_GT(dDiff, 10.0) << kPlaneNames[i] << " at " << aPeak[i].dAngle << ", " << kPlaneNames[j]
                             << " at " << aPeak[j].dAngle;
    }
  }
}

std::string ModeName(const testing::TestParamInfo<int>& info) {
  constexpr const char* kModeNames[4] = {"Normal", "Fine", "NormalTonerSave", "FineTonerSave"};
  return kModeNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(AllModes, BuiltinDither, testing::Values(0, 1, 2, 3), ModeName);

}  // namespace
