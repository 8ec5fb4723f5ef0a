// Brightness, contrast and colour-key curves. Each of the R, G and B curves
// is a natural cubic spline through control levels at the inputs 0, 127 and
// 255, which the adjustment amounts move. Values are kept as 32-bit floats;
// the arithmetic between loading and storing them runs in extended precision
// (long double), and reals become integers by truncation toward zero.
#include "colour/tone_curves.h"

#include <cstdint>
#include <memory>
#include <new>

#include "colour/cmyk_convert.h"
#include "colour/colour_state.h"

constexpr int kCurveEntries = 256;
constexpr int kControlPoints = 3;
constexpr int kControlX[kControlPoints] = {0, 127, 255};
constexpr int kMiddleLevel = 127;  // 0.5 x 255, truncated
constexpr int kContrastScale = 100;

using ld = long double;

// The segment for abscissa k: one less than the first index i with x_i >= k
// (found by bisection), at least 0, and n - 2 beyond the last abscissa.
static int FindSegment(const int* pnX, int n, int k) {
  int nLow = 0;
  int nHigh = n;  // first index with x_i >= k lies in [nLow, nHigh]
  while (nLow < nHigh) {
    int nMid = nLow + (nHigh - nLow) / 2;
    if (pnX[nMid] >= k) {
      nHigh = nMid;
    } else {
      nLow = nMid + 1;
    }
  }
  if (nLow >= n) return n - 2;
  return nLow > 0 ? nLow - 1 : 0;
}

int EvalNaturalSpline(const int* pnX, const float* pfY, int n, float* pfOut, int nCount) {
  // A spline needs two points with strictly increasing abscissas.
  if (pnX == nullptr || pfY == nullptr || pfOut == nullptr || n < 2 || nCount < 0) return 0;
  for (int i = 0; i + 1 < n; ++i) {
    if (pnX[i + 1] <= pnX[i]) return 0;
  }

  // Working memory: step widths, slopes, diagonal, right side, M terms.
  std::unique_ptr<float[]> pWork(new (std::nothrow) float[static_cast<size_t>(5) * n]);
  if (!pWork) return 0;
  float* pfH = pWork.get();
  float* pfS = pfH + n;
  float* pfD = pfS + n;
  float* pfR = pfD + n;
  float* pfM = pfR + n;

  for (int i = 0; i + 1 < n; ++i) {
    pfH[i] = static_cast<float>(static_cast<ld>(pnX[i + 1]) - static_cast<ld>(pnX[i]));
    pfS[i] = static_cast<float>((static_cast<ld>(pfY[i + 1]) - static_cast<ld>(pfY[i])) /
                                static_cast<ld>(pfH[i]));
  }

  // Natural ends; forward elimination and back substitution of the
  // tridiagonal system for the interior M terms.
  for (int i = 0; i < n; ++i) pfM[i] = 0.0f;
  if (n > 2) {
    pfD[1] = static_cast<float>(2.0L * (static_cast<ld>(pnX[2]) - static_cast<ld>(pnX[0])));
    pfR[1] = static_cast<float>(static_cast<ld>(pfS[1]) - static_cast<ld>(pfS[0]));
    for (int i = 1; i + 2 < n; ++i) {
      ld ldH = pfH[i];
      pfD[i + 1] = static_cast<float>(2.0L * (static_cast<ld>(pnX[i + 2]) - static_cast<ld>(pnX[i])) -
                                      ldH * ldH / static_cast<ld>(pfD[i]));
      pfR[i + 1] = static_cast<float>((static_cast<ld>(pfS[i + 1]) - static_cast<ld>(pfS[i])) -
                                      static_cast<ld>(pfR[i]) * ldH / static_cast<ld>(pfD[i]));
    }
    for (int i = n - 2; i >= 1; --i) {
      pfM[i] = static_cast<float>(
          (static_cast<ld>(pfR[i]) - static_cast<ld>(pfM[i + 1]) * static_cast<ld>(pfH[i])) /
          static_cast<ld>(pfD[i]));
    }
  }

  for (int k = 0; k < nCount; ++k) {
    int j = FindSegment(pnX, n, k);
    ld ldT = static_cast<ld>(k) - static_cast<ld>(pnX[j]);
    ld ldH = static_cast<ld>(pnX[j + 1]) - static_cast<ld>(pnX[j]);
    ld ldS = (static_cast<ld>(pfY[j + 1]) - static_cast<ld>(pfY[j])) / ldH;
    ld ldMj = pfM[j];
    ld ldMj1 = pfM[j + 1];
    ld ldA = 3.0L * ldMj + (ldMj1 - ldMj) * ldT / ldH;
    ld ldB = ldS - (ldMj1 + 2.0L * ldMj) * ldH;
    pfOut[k] = static_cast<float>(static_cast<ld>(pfY[j]) + ldT * (ldB + ldA * ldT));
  }
  return 1;
}

// A curve entry: the evaluated value truncated toward zero, limited to 0..255.
static uint8_t CurveEntry(float fValue) {
  if (!(fValue > 0.0f)) return 0;  // also catches a NaN
  if (fValue >= 255.0f) return 255;
  return static_cast<uint8_t>(fValue);
}

void BuildToneCurves(int nBrightness, int nContrast, int nRed, int nGreen, int nBlue,
                     uint8_t* pCurves) {
  for (int c = 0; c < kControlPoints; ++c) {
    for (int v = 0; v < kCurveEntries; ++v) pCurves[c * kCurveEntries + v] = static_cast<uint8_t>(v);
  }

  // 64-bit so that no amount can overflow the level arithmetic.
  int64_t anLevel[3][kControlPoints];
  for (auto& anChannel : anLevel) {
    anChannel[0] = 0;
    anChannel[1] = kMiddleLevel;
    anChannel[2] = 255;
  }
  if (nBrightness != 0) {
    for (auto& anChannel : anLevel) {
      for (int64_t& nLevel : anChannel) nLevel += nBrightness;
    }
  }
  if (nContrast != 0) {
    // The middle level, as brightness left it, is the pivot.
    for (auto& anChannel : anLevel) {
      anChannel[0] += (anChannel[0] - anChannel[1]) * nContrast / kContrastScale;
      anChannel[2] += (anChannel[2] - anChannel[1]) * nContrast / kContrastScale;
    }
  }
  if (nRed != 0 || nGreen != 0 || nBlue != 0) {
    const int anKey[3] = {nRed, nGreen, nBlue};
    for (int c = 0; c < 3; ++c) {
      float fShift = static_cast<float>(anKey[c] * 1.5);
      anLevel[c][1] += static_cast<int64_t>(static_cast<ld>(fShift) + 0.5L);
    }
  }

  float afOut[kCurveEntries];
  for (int c = 0; c < 3; ++c) {
    const float afY[kControlPoints] = {static_cast<float>(anLevel[c][0]), static_cast<float>(anLevel[c][1]),
                                       static_cast<float>(anLevel[c][2])};
    if (EvalNaturalSpline(kControlX, afY, kControlPoints, afOut, kCurveEntries) == 0) return;
    for (int v = 0; v < kCurveEntries; ++v) pCurves[c * kCurveEntries + v] = CurveEntry(afOut[v]);
  }
}

void ApplyToneCurves(const ColorState* pColor, uint8_t abyRgb[3]) {
  if ((abyRgb[0] & abyRgb[1] & abyRgb[2]) == 255) return;
  const uint8_t* pCurves = pColor->pToneCurves;
  if (pCurves == nullptr) return;
  abyRgb[0] = pCurves[abyRgb[0]];
  abyRgb[1] = pCurves[kCurveEntries + abyRgb[1]];
  abyRgb[2] = pCurves[2 * kCurveEntries + abyRgb[2]];
}
