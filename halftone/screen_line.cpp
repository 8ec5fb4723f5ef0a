// Screening one line of CMYK runs into the plane lines by ordered dithering
// against the process's dither set: 1 bit per pixel in the normal class,
// a 4-bit level per pixel (high nibble first) in the fine class, four planes
// or K alone. Every plane line starts at tile column 0 of the tile row
// y mod height; long white runs are filled with zero bytes instead of being
// dithered, and their length still advances the tile columns.
#include "halftone/screen_line.h"

#include <cstring>

#include "device/device_context.h"
#include "halftone/dither_set.h"

constexpr uint32_t kMinWhiteRun1Bit = 9;   // shorter white runs are dithered pixel by pixel
constexpr uint32_t kMinWhiteRun4Bit = 2;
constexpr uint8_t kCellMask = 0x0F;        // a fine cell's level lives in its low nibble
constexpr int kMaxPlanes = 4;

namespace {

// Where one plane stands while a line is screened.
struct PlaneCursor {
  const uint8_t* const* ppLevels;  // the plane's 256 level patterns
  uint32_t nRowBase;  // bit (1-bit) or cell (4-bit) of the tile row's first column
  uint32_t nCols;     // tile columns: pixels (1-bit) or cells (4-bit)
  uint32_t nCol;      // current tile column
  uint8_t* pOut;      // current output byte
  uint8_t byInk;      // OR of every byte completed: non-zero sets the plane's flag
};

// The run values of plane p: K, C, M, Y are planes 0..3.
struct RunValues {
  const uint8_t* apValues[kMaxPlanes];
};

}  // namespace

// Sets up the cursors of the planes in use; false when the dither set
// cannot serve this line (a plane without data, or no whole fine cell).
static bool StartPlanes(const DitherSet& set, int nPlanes, bool bFine, int y,
                        uint8_t* const apLines[], PlaneCursor aCursor[]) {
  for (int p = 0; p < nPlanes; ++p) {
    const DitherPlane& plane = set.aPlanes[p];
    const uint32_t nCols = bFine ? plane.nWidth / 8u : plane.nWidth;
    if (plane.apLevels[0] == nullptr || nCols == 0 || plane.nHeight == 0) return false;
    int nRow = y % plane.nHeight;
    if (nRow < 0) nRow += plane.nHeight;
    aCursor[p] = PlaneCursor{plane.apLevels, nCols * static_cast<uint32_t>(nRow), nCols, 0,
                             apLines[p], 0};
  }
  return true;
}

template <int kPlanes>
static bool IsWhiteRun(const RunValues& values, int32_t nRun) {
  for (int p = 0; p < kPlanes; ++p) {
    if (values.apValues[p][nRun] != 0) return false;
  }
  return true;
}

template <int kPlanes>
static uint8_t CollectFlags(const PlaneCursor aCursor[]) {
  uint8_t byFlags = 0;
  for (int p = 0; p < kPlanes; ++p) {
    if (aCursor[p].byInk != 0) byFlags |= static_cast<uint8_t>(1u << p);
  }
  return byFlags;
}

// 1-bit screening. The shared bit position A = 0x80 >> nShift.
template <int kPlanes>
static uint8_t ScreenBitLine(const RunValues& values, const uint16_t* pRunLengths,
                             int32_t nRunCount, int nWidth, PlaneCursor aCursor[]) {
  uint8_t abyAcc[kPlanes] = {};
  unsigned nShift = 0;
  uint32_t nLeft = static_cast<uint32_t>(nWidth);
  for (int32_t nRun = 0; nRun < nRunCount && nLeft > 0; ++nRun) {
    uint32_t n = pRunLengths[nRun] < nLeft ? pRunLengths[nRun] : nLeft;
    nLeft -= n;
    if (n >= kMinWhiteRun1Bit && IsWhiteRun<kPlanes>(values, nRun)) {
      for (int p = 0; p < kPlanes; ++p) aCursor[p].nCol = (aCursor[p].nCol + n) % aCursor[p].nCols;
      if (nShift != 0) {
        // Finish the current byte with zero bits.
        n -= 8 - nShift;
        for (int p = 0; p < kPlanes; ++p) {
          *aCursor[p].pOut++ = abyAcc[p];
          aCursor[p].byInk |= abyAcc[p];
          abyAcc[p] = 0;
        }
      }
      const uint32_t nBytes = n / 8;
      for (int p = 0; p < kPlanes; ++p) {
        memset(aCursor[p].pOut, 0, nBytes);
        aCursor[p].pOut += nBytes;
      }
      nShift = n % 8;
      continue;
    }
    const uint8_t* apPattern[kPlanes];
    uint32_t anBit[kPlanes];
    for (int p = 0; p < kPlanes; ++p) {
      apPattern[p] = aCursor[p].ppLevels[values.apValues[p][nRun]];
      anBit[p] = aCursor[p].nRowBase + aCursor[p].nCol;
    }
    for (uint32_t i = 0; i < n; ++i) {
      for (int p = 0; p < kPlanes; ++p) {
        const uint32_t t = anBit[p];
        abyAcc[p] |= static_cast<uint8_t>(((apPattern[p][t >> 3] << (t & 7)) & 0x80) >> nShift);
        anBit[p] = (t + 1 == aCursor[p].nRowBase + aCursor[p].nCols) ? aCursor[p].nRowBase : t + 1;
      }
      if (++nShift == 8) {
        for (int p = 0; p < kPlanes; ++p) {
          *aCursor[p].pOut++ = abyAcc[p];
          aCursor[p].byInk |= abyAcc[p];
          abyAcc[p] = 0;
        }
        nShift = 0;
      }
    }
    for (int p = 0; p < kPlanes; ++p) aCursor[p].nCol = anBit[p] - aCursor[p].nRowBase;
  }
  if (nShift != 0) {
    // The line's last pixels go into the top bits; the bits beyond keep their value.
    const uint8_t byKeep = static_cast<uint8_t>(0xFFu >> nShift);
    for (int p = 0; p < kPlanes; ++p) {
      *aCursor[p].pOut = static_cast<uint8_t>((*aCursor[p].pOut & byKeep) | abyAcc[p]);
      aCursor[p].byInk |= abyAcc[p];
    }
  }
  return CollectFlags<kPlanes>(aCursor);
}

// The cell of the current tile column, and the step to the next column.
static inline uint8_t TakeCell(const uint8_t* pPattern, PlaneCursor& cursor) {
  const uint8_t byCell = pPattern[cursor.nRowBase + cursor.nCol] & kCellMask;
  cursor.nCol = (cursor.nCol + 1 == cursor.nCols) ? 0 : cursor.nCol + 1;
  return byCell;
}

// 4-bit screening. bHigh: the next pixel goes into a high nibble.
template <int kPlanes>
static uint8_t ScreenNibbleLine(const RunValues& values, const uint16_t* pRunLengths,
                                int32_t nRunCount, int nWidth, PlaneCursor aCursor[]) {
  bool bHigh = true;
  uint32_t nLeft = static_cast<uint32_t>(nWidth);
  for (int32_t nRun = 0; nRun < nRunCount && nLeft > 0; ++nRun) {
    const uint32_t n = pRunLengths[nRun] < nLeft ? pRunLengths[nRun] : nLeft;
    nLeft -= n;
    if (n >= kMinWhiteRun4Bit && IsWhiteRun<kPlanes>(values, nRun)) {
      uint32_t m = n;
      if (!bHigh) {
        // The current byte holds a high nibble; a zero low nibble completes it.
        for (int p = 0; p < kPlanes; ++p) aCursor[p].byInk |= *aCursor[p].pOut++;
        bHigh = true;
        m = n - 1;
      }
      for (int p = 0; p < kPlanes; ++p) {
        aCursor[p].nCol = (aCursor[p].nCol + n) % aCursor[p].nCols;
        memset(aCursor[p].pOut, 0, m / 2);
        aCursor[p].pOut += m / 2;
        if ((m & 1) != 0 || nLeft > 0) *aCursor[p].pOut = 0;
      }
      if ((m & 1) != 0) bHigh = false;
      continue;
    }
    const uint8_t* apPattern[kPlanes];
    for (int p = 0; p < kPlanes; ++p) apPattern[p] = aCursor[p].ppLevels[values.apValues[p][nRun]];
    uint32_t i = 0;
    if (!bHigh && n > 0) {
      for (int p = 0; p < kPlanes; ++p) {
        *aCursor[p].pOut |= TakeCell(apPattern[p], aCursor[p]);
        aCursor[p].byInk |= *aCursor[p].pOut++;
      }
      bHigh = true;
      i = 1;
    }
    for (; i + 1 < n; i += 2) {
      for (int p = 0; p < kPlanes; ++p) {
        const uint8_t byHigh = TakeCell(apPattern[p], aCursor[p]);
        const uint8_t byByte = static_cast<uint8_t>((byHigh << 4) | TakeCell(apPattern[p], aCursor[p]));
        *aCursor[p].pOut++ = byByte;
        aCursor[p].byInk |= byByte;
      }
    }
    if (i < n) {
      for (int p = 0; p < kPlanes; ++p) {
        *aCursor[p].pOut = static_cast<uint8_t>(TakeCell(apPattern[p], aCursor[p]) << 4);
      }
      bHigh = false;
    }
  }
  if (!bHigh) {
    for (int p = 0; p < kPlanes; ++p) aCursor[p].byInk |= *aCursor[p].pOut;
  }
  return CollectFlags<kPlanes>(aCursor);
}

uint8_t ScreenLine(const ColorState* pColor, const uint8_t* pC, const uint8_t* pM,
                   const uint8_t* pY, const uint8_t* pK, const uint16_t* pRunLengths,
                   int32_t nRunCount, int y, int nWidth, uint8_t* pLineC, uint8_t* pLineM,
                   uint8_t* pLineY, uint8_t* pLineK) {
  const DitherSet* pSet = g_pDitherSet;
  if (pColor == nullptr || pSet == nullptr || pK == nullptr || pRunLengths == nullptr ||
      pLineK == nullptr || nRunCount <= 0 || nWidth <= 0) {
    return 0;
  }
  const bool bColour = pColor->bColor == 1;
  const bool bFine = pColor->bFineClass == 1;
  if (bColour && (pC == nullptr || pM == nullptr || pY == nullptr || pLineC == nullptr ||
                  pLineM == nullptr || pLineY == nullptr)) {
    return 0;
  }
  const RunValues values = {{pK, pC, pM, pY}};
  uint8_t* const apLines[kMaxPlanes] = {pLineK, pLineC, pLineM, pLineY};
  PlaneCursor aCursor[kMaxPlanes];
  const int nPlanes = bColour ? kMaxPlanes : 1;
  if (!StartPlanes(*pSet, nPlanes, bFine, y, apLines, aCursor)) return 0;
  if (bFine) {
    return bColour ? ScreenNibbleLine<4>(values, pRunLengths, nRunCount, nWidth, aCursor)
                   : ScreenNibbleLine<1>(values, pRunLengths, nRunCount, nWidth, aCursor);
  }
  return bColour ? ScreenBitLine<4>(values, pRunLengths, nRunCount, nWidth, aCursor)
                 : ScreenBitLine<1>(values, pRunLengths, nRunCount, nWidth, aCursor);
}
