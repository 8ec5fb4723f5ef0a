// Saturation adjustment of one RGB triple: a negative amount pulls the three
// components towards the gray between the smallest and the largest, a
// positive amount pushes the ends apart and keeps the middle component at its
// relative place between them.
#include <cstdint>

#include "colour/cmyk_convert.h"

constexpr int kSaturationScale = 50;  // amount 50 = full effect

// Towards gray: each component moves by amount x its distance to the gray m,
// never past m. The quotient is taken in floating point and the result
// truncated toward zero.
static void Desaturate(int nAmount, const int anRgb[3], int nGray, uint8_t abyOut[3]) {
  for (int i = 0; i < 3; ++i) {
    int nValue = anRgb[i];
    double dValue;
    int nNew;
    if (nValue > nGray) {
      dValue = nValue + static_cast<double>(nAmount) * (nValue - nGray) / kSaturationScale;
      nNew = dValue < nGray ? nGray : static_cast<int>(dValue);
    } else {
      dValue = nValue - static_cast<double>(nAmount) * (nGray - nValue) / kSaturationScale;
      nNew = dValue > nGray ? nGray : static_cast<int>(dValue);
    }
    abyOut[i] = static_cast<uint8_t>(nNew);
  }
}

void AdjustSaturation(int nAmount, uint8_t r, uint8_t g, uint8_t b, uint8_t abyOut[3]) {
  abyOut[0] = r;
  abyOut[1] = g;
  abyOut[2] = b;
  if (nAmount == 0 || (r == g && g == b)) return;
  if (nAmount > 0 && (r == 0 || g == 0 || b == 0 || r == 255 || g == 255 || b == 255)) return;

  // Smallest and largest; among equal components the first in R, G, B order.
  const int anRgb[3] = {r, g, b};
  int nMinAt = 0;
  int nMaxAt = 0;
  for (int i = 1; i < 3; ++i) {
    if (anRgb[i] < anRgb[nMinAt]) nMinAt = i;
    if (anRgb[i] > anRgb[nMaxAt]) nMaxAt = i;
  }
  int nMidAt = 3 - nMinAt - nMaxAt;
  int nSmallest = anRgb[nMinAt];
  int nLargest = anRgb[nMaxAt];
  int nHalf = (nLargest - nSmallest) / 2;

  if (nAmount < 0) {
    Desaturate(nAmount, anRgb, nSmallest + nHalf, abyOut);
    return;
  }

  // Away from gray: both ends move by r, limited by the room above the
  // largest and below the smallest.
  int64_t nReach = static_cast<int64_t>(nAmount) * nHalf / kSaturationScale;
  if (nLargest + nReach > 255) nReach = 255 - nLargest;
  if (nReach > nSmallest) nReach = nSmallest;
  int nNewLargest = nLargest + static_cast<int>(nReach);
  int nNewSmallest = nSmallest - static_cast<int>(nReach);
  // Extended precision, quotient first, then truncated toward zero.
  long double ldStretch = static_cast<long double>(nNewLargest - nNewSmallest) /
                          static_cast<long double>(nLargest - nSmallest);
  long double ldMiddle = ldStretch * static_cast<long double>(anRgb[nMidAt] - nSmallest);
  abyOut[nMaxAt] = static_cast<uint8_t>(nNewLargest);
  abyOut[nMinAt] = static_cast<uint8_t>(nNewSmallest);
  abyOut[nMidAt] = static_cast<uint8_t>(nNewSmallest + static_cast<int>(ldMiddle));
}
