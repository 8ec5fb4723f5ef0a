// Tone curves: the natural spline against a plain double-precision solver,
// and the curves the adjustment amounts produce.
#include "colour/tone_curves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Natural cubic spline by a dense elimination in double: M_i = y''(x_i) / 6.
std::vector<double> ReferenceSpline(const std::vector<int>& vX, const std::vector<double>& vY, int nCount) {
  // Knots 0 and n-1 keep M = 0, the natural end condition; only the n-2 inner values are solved
  // for, so two points leave every M at zero and give a straight line.
  int n = static_cast<int>(vX.size());
  std::vector<double> vM(n, 0.0);
  int nInner = n - 2;
  if (nInner > 0) {
    // Augmented tridiagonal system: row i-1 is knot i's equation h0 M_{i-1} + 2(h0+h1) M_i + h1
    // M_{i+1} = slope difference, with the right side in column nInner; the end M's are zero, so
    // their terms drop out of the first and last rows.
    std::vector<std::vector<double>> vA(nInner, std::vector<double>(nInner + 1, 0.0));
    for (int i = 1; i <= nInner; ++i) {
      double dH0 = vX[i] - vX[i - 1], dH1 = vX[i + 1] - vX[i];
      std::vector<double>& row = vA[i - 1];
      if (i > 1) row[i - 2] = dH0;
      row[i - 1] = 2.0 * (vX[i + 1] - vX[i - 1]);
      if (i < nInner) row[i] = dH1;
      row[nInner] = (vY[i + 1] - vY[i]) / dH1 - (vY[i] - vY[i - 1]) / dH0;
    }
    // Forward elimination without row swaps; with increasing abscissas each diagonal 2(h0+h1)
    // exceeds the sum of its row's off-diagonals, so no pivot is zero.
    for (int p = 0; p < nInner; ++p) {
      for (int r = p + 1; r < nInner; ++r) {
        double dF = vA[r][p] / vA[p][p];
        for (int c = p; c <= nInner; ++c) vA[r][c] -= dF * vA[p][c];
      }
    }
    // Back substitution; matrix column c stands for knot c+1, hence the shifted index into vM.
    for (int p = nInner - 1; p >= 0; --p) {
      double dSum = vA[p][nInner];
      for (int c = p + 1; c < nInner; ++c) dSum -= vA[p][c] * vM[c + 1];
      vM[p + 1] = dSum / vA[p][p];
    }
  }
  std::vector<double> vOut(nCount);
  // Uses the first interval whose right end is at or beyond k; k before the first abscissa falls
  // in interval 0 and k past the last in the final one, so both ends extend their end cubics
  // (knots 5, 20, 60 with 90 outputs: k = 0 gives t = -5 on interval 0).
  for (int k = 0; k < nCount; ++k) {
    int j = 0;
    while (j < n - 2 && k > vX[j + 1]) ++j;
    double dT = k - vX[j], dH = vX[j + 1] - vX[j];
    double dS = (vY[j + 1] - vY[j]) / dH;
    // y_j + s t + M_j (3 t^2 - 2 h t) + M_{j+1} (t^3 / h - h t) + M_j (-t^3 / h)
    vOut[k] = vY[j] + dS * dT + vM[j] * (3 * dT * dT - 2 * dH * dT - dT * dT * dT / dH) +
              vM[j + 1] * (dT * dT * dT / dH - dH * dT);
  }
  return vOut;
}

TEST(EvalNaturalSpline, MatchesADoublePrecisionSolver) {
  struct Case {
    std::vector<int> vX;
    std::vector<double> vY;
    int nCount;
  };
  const Case aCases[] = {
      {{0, 127, 255}, {0, 141, 255}, 256},
      {{0, 127, 255}, {-25, 127, 280}, 256},
      {{0, 127, 255}, {40, 20, 250}, 256},
      {{0, 30, 100, 170, 255}, {10, 90, 60, 200, 180}, 256},
      {{5, 20, 60}, {0, 50, 10}, 90},         // before the first and past the last abscissa
      {{0, 255}, {17, 200}, 256},             // two points: a straight line
  };
  for (const Case& c : aCases) {
    // EvalNaturalSpline takes float levels, so they are narrowed here while the reference keeps
    // the unrounded doubles.
    std::vector<float> vY(c.vY.begin(), c.vY.end());
    std::vector<float> vOut(c.nCount, -1.0f);
    ASSERT_EQ(1, EvalNaturalSpline(c.vX.data(), vY.data(), static_cast<int>(c.vX.size()), vOut.data(), c.nCount));
    std::vector<double> vWant = ReferenceSpline(c.vX, c.vY, c.nCount);
    for (int k = 0; k < c.nCount; ++k) {
      // The tolerance is relative above magnitude 1 and an absolute 2e-3 below it; a wanted 280
      // allows 0.56.
      ASSERT_NEAR(vOut[k], vWant[k], 2e-3 * std::max(1.0, std::fabs(vWant[k])))
          << "points " << c.vX.size() << ", k = " << k;
    }
    // At each abscissa the spline must give back its control level exactly, not just within
    // tolerance; abscissas at or beyond the output length have no entry to check.
    for (size_t i = 0; i < c.vX.size(); ++i) {
      if (c.vX[i] < c.nCount) {
        EXPECT_EQ(vOut[c.vX[i]], vY[i]) << "control point " << i;
      }
    }
  }
}

TEST(EvalNaturalSpline, RejectsUnusablePointsAndLeavesTheOutputAlone) {
  const int anX[3] = {0, 127, 127};
  const float afY[3] = {0, 1, 2};
  float afOut[4] = {7, 7, 7, 7};
  // The repeated abscissa 127 breaks the strict increase.
  EXPECT_EQ(0, EvalNaturalSpline(anX, afY, 3, afOut, 4));  // abscissas not increasing
  EXPECT_EQ(0, EvalNaturalSpline(anX, afY, 1, afOut, 4));  // a single point
  // Every entry still holding 7 shows that neither rejected call wrote anything.
  for (float f : afOut) EXPECT_EQ(f, 7.0f);
}

struct Entry {
  int nChannel;  // 0 R, 1 G, 2 B, -1 all three
  int nInput;
  int nOutput;
};

struct CurveCase {
  const char* pszWhat;
  int nBrightness, nContrast, nRed, nGreen, nBlue;
  std::vector<Entry> vEntries;
  bool bOthersIdentity;  // channels without an entry stay the identity
};

TEST(BuildToneCurves, ControlLevelsFollowTheAdjustmentAmounts) {
  const CurveCase aCases[] = {
      {"contrast +20: levels (-25, 127, 280)", 0, 20, 0, 0, 0, {{-1, 0, 0}, {-1, 127, 127}, {-1, 255, 255}}, false},
      {"contrast -20: levels (25, 127, 230)", 0, -20, 0, 0, 0, {{-1, 0, 25}, {-1, 127, 127}, {-1, 255, 230}}, false},
      {"red key +9: R levels (0, 141, 255)", 0, 0, 9, 0, 0, {{0, 0, 0}, {0, 127, 141}, {0, 255, 255}}, true},
      {"red key -9: -13.5 + 0.5 gives R level 114", 0, 0, -9, 0, 0, {{0, 127, 114}}, true},
      {"green key -22: -33 + 0.5 truncates toward zero to -32", 0, 0, 0, -22, 0, {{1, 127, 95}}, true},
      {"blue key +1: 1.5 + 0.5 gives 2", 0, 0, 0, 0, 1, {{2, 127, 129}}, true},
      {"contrast pivots on the brightened middle: levels (3, 142, 282)", 15, 10, 0, 0, 0,
       {{-1, 0, 3}, {-1, 127, 142}, {-1, 255, 255}}, false},
  };
  for (const CurveCase& c : aCases) {
    // Three 256-entry curves back to back: red at 0, green at 256, blue at 512.
    std::vector<uint8_t> vCurves(768, 0);
    BuildToneCurves(c.nBrightness, c.nContrast, c.nRed, c.nGreen, c.nBlue, vCurves.data());
    bool abTouched[3] = {false, false, false};
    for (const Entry& e : c.vEntries) {
      for (int ch = 0; ch < 3; ++ch) {
        if (e.nChannel != -1 && e.nChannel != ch) continue;
        abTouched[ch] = true;
        EXPECT_EQ(vCurves[ch * 256 + e.nInput], e.nOutput) << c.pszWhat << ", channel " << ch << ", input " << e.nInput;
      }
    }
    for (int ch = 0; ch < 3; ++ch) {
      // Only cases flagged bOthersIdentity need untouched channels to map each v to v.
      if (!c.bOthersIdentity || abTouched[ch]) continue;
      for (int v = 0; v < 256; ++v) ASSERT_EQ(vCurves[ch * 256 + v], v) << c.pszWhat << ", channel " << ch;
    }
    // No curve may fall; i % 256 == 0 skips the first entry of green and blue, whose predecessor
    // ends the previous channel's curve.
    for (int i = 1; i < 768; ++i) {
      if (i % 256 != 0) {
        ASSERT_GE(vCurves[i], vCurves[i - 1]) << c.pszWhat << ": curves rise";
      }
    }
  }
}

// Collinear control levels give straight lines, limited to 0..255.
TEST(BuildToneCurves, BrightnessShiftsEveryEntryAndLimits) {
  for (int nAmount : {0, 30, -30}) {
    std::vector<uint8_t> vCurves(768, 0);
    BuildToneCurves(nAmount, 0, 0, 0, 0, vCurves.data());
    for (int i = 0; i < 768; ++i) {
      // Each entry is its input plus the amount, clamped; amount 30 at entry 240 gives 255, and
      // entry 256, green's input 0, gives 30.
      int nWant = std::clamp(i % 256 + nAmount, 0, 255);
      ASSERT_EQ(vCurves[i], nWant) << "amount " << nAmount << ", entry " << i;
    }
  }
}

}  // namespace
