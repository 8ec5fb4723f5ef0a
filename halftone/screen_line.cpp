// Screening one line of CMYK runs into the plane lines by ordered dithering
// against the job's dither set: 1 bit per pixel in the normal class,
// a 4-bit level per pixel (high nibble first) in the fine class, four planes
// or K alone. Every plane line starts at tile column 0 of the tile row
// y mod height; long white runs are filled with zero bytes instead of being
// dithered, and their length still advances the tile columns. These are
// the portable screeners; sets in threshold form go to the vector screeners
// (halftone/screen_line_threshold.h) on CPUs that have them, but for lines
// of little ink in long white runs, which the screeners of runs do faster:
// at the vector levels the 1-bit one, and in the fine class one that zeroes
// the line first and screens only the ink.
#include "halftone/screen_line.h"

#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "colour/colour_state.h"
#include "halftone/dither_set.h"
#include "halftone/screen_kernels.h"
#include "halftone/screen_line_threshold.h"
#include "halftone/screen_thresholds.h"

constexpr uint32_t kMinWhiteRun1Bit = 9;   // shorter white runs are dithered pixel by pixel
constexpr uint32_t kMinWhiteRun4Bit = 2;
constexpr uint8_t kCellMask = 0x0F;        // a fine cell's level lives in its low nibble
constexpr int kMaxPlanes = 4;

// Loops over the planes are unrolled, so that the planes' state lives in
// registers instead of arrays on the stack.
#define QX_EACH_PLANE _Pragma("GCC unroll 4")

namespace {

// One plane of the dither set as the screeners start a line with it.
struct PlaneCursor {
  const uint8_t* const* ppLevels;  // the plane's 256 level patterns
  uint32_t nRowBase;  // bit (1-bit) or cell (4-bit) of the tile row's first column
  uint32_t nCols;     // tile columns: pixels (1-bit) or cells (4-bit)
  uint8_t* pOut;      // first byte of the plane's line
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
    aCursor[p] = PlaneCursor{plane.apLevels, nCols * static_cast<uint32_t>(nRow), nCols, apLines[p]};
  }
  return true;
}

// The plane flags of a word of byte lanes: a non-zero lane p sets flag 1 << p.
template <int kPlanes>
static uint8_t LaneFlags(uint32_t nInk) {
  uint8_t byFlags = 0;
  QX_EACH_PLANE
  for (int p = 0; p < kPlanes; ++p) {
    if (((nInk >> (8 * p)) & 0xFF) != 0) byFlags |= static_cast<uint8_t>(1u << p);
  }
  return byFlags;
}

// Tile column nColumn + n, wrapped to the tile width. The white runs between
// text strokes are mostly shorter than two tile rows, where a subtraction or
// two replace the division.
static inline uint32_t AdvanceColumn(uint32_t nColumn, uint32_t n, uint32_t nCols) {
  uint32_t nNext = nColumn + n;
  if (nNext < nCols) return nNext;
  nNext -= nCols;
  return nNext < nCols ? nNext : nNext % nCols;
}

// The same with the remainder by multiplication (exact for every 32-bit
// value and divisor): nInverse is 2^64 / nCols rounded up. The fine
// screens' tiles are 8 to 20 cells wide, so most white runs of text wrap
// more than once.
static inline uint32_t AdvanceColumnBy(uint32_t nColumn, uint32_t n, uint32_t nCols, uint64_t nInverse) {
  uint32_t nNext = nColumn + n;
  if (nNext < nCols) return nNext;
  nNext -= nCols;
  if (nNext < nCols) return nNext;
  return static_cast<uint32_t>((static_cast<unsigned __int128>(nInverse * nNext) * nCols) >> 64);
}

// The column step of the screeners: by division at the portable level, by
// multiplication with the planes' inverses at the vector levels.
template <bool kVectorLevel, int kPlanes>
struct ColumnStep {
  uint64_t anInverse[kPlanes];
  explicit ColumnStep(const uint32_t anCols[]) {
    QX_EACH_PLANE
    for (int p = 0; p < kPlanes; ++p) anInverse[p] = kVectorLevel ? ~uint64_t{0} / anCols[p] + 1 : 0;
  }
  uint32_t Advance(int p, uint32_t nColumn, uint32_t n, uint32_t nCols) const {
    return kVectorLevel ? AdvanceColumnBy(nColumn, n, nCols, anInverse[p]) : AdvanceColumn(nColumn, n, nCols);
  }
};

// Pixels until the first plane reaches the end of its tile row.
template <int kPlanes>
static inline uint32_t PixelsToWrap(const uint32_t anBit[], const uint32_t anRowEnd[]) {
  uint32_t nMin = anRowEnd[0] - anBit[0];
  QX_EACH_PLANE
  for (int p = 1; p < kPlanes; ++p) nMin = anRowEnd[p] - anBit[p] < nMin ? anRowEnd[p] - anBit[p] : nMin;
  return nMin;
}

// True when the eight run lengths at pRunLengths are all 1.
static inline bool EightSinglePixelRuns(const uint16_t* pRunLengths) {
  constexpr uint64_t kFourOnes = 0x0001000100010001u;  // four 16-bit lengths of 1
  uint64_t nLow, nHigh;
  memcpy(&nLow, pRunLengths, sizeof nLow);
  memcpy(&nHigh, pRunLengths + 4, sizeof nHigh);
  return nLow == kFourOnes && nHigh == kFourOnes;
}

// Zeroes nCount bytes at p and nothing beyond. At the vector levels the
// 1-bit white stretches between text strokes (a few to 25 bytes a plane)
// are zeroed in line with overlapping stores, in place of a library call
// per plane and stretch.
template <bool kVectorLevel>
static inline void ZeroBytes(uint8_t* p, uint32_t nCount) {
#if defined(__x86_64__)
  if (kVectorLevel) {
    const __m128i vZero = _mm_setzero_si128();
    if (nCount >= 16) {
      // The first and last 16 or 32 bytes, overlapping; a loop only past 64.
      uint8_t* const pEnd = p + nCount;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), vZero);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(pEnd - 16), vZero);
      if (nCount > 32) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), vZero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pEnd - 32), vZero);
        for (uint8_t* q = p + 32; q < pEnd - 32; q += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(q), vZero);
      }
      return;
    }
    if (nCount >= 8) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(p), vZero);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(p + nCount - 8), vZero);
      return;
    }
    for (uint32_t i = 0; i < nCount; ++i) p[i] = 0;
    return;
  }
#endif
  memset(p, 0, nCount);
}

// 1-bit screening. The dots of the current output byte of all planes are
// gathered in one word, plane p in byte lane p, each new pixel shifted in at
// the bottom: after 8 pixels lane p is plane p's byte, first pixel in the
// top bit. nCount is the number of pixels gathered (A = 0x80 >> nCount).
// The tile columns wrap together: a shared countdown to the next wrap
// replaces a compare per plane and pixel. The planes' state is kept in
// local arrays, which the byte stores into the plane lines cannot alias.
template <int kPlanes, bool kVectorLevel>
static uint8_t ScreenBitLine(const RunValues& values, const uint16_t* pRunLengths,
                             int32_t nRunCount, int nWidth, PlaneCursor aCursor[]) {
  const uint8_t* const* appLevels[kPlanes];
  const uint8_t* apValues[kPlanes];
  uint32_t anRowBase[kPlanes];
  uint32_t anRowEnd[kPlanes];
  uint32_t anCols[kPlanes];
  uint32_t anBit[kPlanes];  // row base + tile column
  uint8_t* apOut[kPlanes];
  QX_EACH_PLANE
  for (int p = 0; p < kPlanes; ++p) {
    appLevels[p] = aCursor[p].ppLevels;
    apValues[p] = values.apValues[p];
    anRowBase[p] = aCursor[p].nRowBase;
    anCols[p] = aCursor[p].nCols;
    anRowEnd[p] = anRowBase[p] + anCols[p];
    anBit[p] = anRowBase[p];
    apOut[p] = aCursor[p].pOut;
  }
  const ColumnStep<kVectorLevel, kPlanes> step(anCols);
  uint32_t nAcc = 0;
  uint32_t nInk = 0;
  unsigned nCount = 0;
  uint32_t nToWrap = PixelsToWrap<kPlanes>(anBit, anRowEnd);
  uint32_t nLeft = static_cast<uint32_t>(nWidth);
  for (int32_t nRun = 0; nRun < nRunCount && nLeft > 0; ++nRun) {
    // Photographic content: eight runs of one pixel from a byte boundary
    // make one whole output byte per plane, screened plane by plane.
    while (nCount == 0 && nLeft >= 8 && nRunCount - nRun >= 8 && EightSinglePixelRuns(pRunLengths + nRun)) {
      QX_EACH_PLANE
      for (int p = 0; p < kPlanes; ++p) {
        const uint8_t* const* ppLevels = appLevels[p];
        const uint8_t* pValues = apValues[p] + nRun;
        uint32_t t = anBit[p];
        uint32_t nByte = 0;
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
          nByte |= ((static_cast<uint32_t>(ppLevels[pValues[i]][t >> 3]) << (t & 7)) & 0x80u) >> i;
          t = t + 1 == anRowEnd[p] ? anRowBase[p] : t + 1;
        }
        anBit[p] = t;
        *apOut[p]++ = static_cast<uint8_t>(nByte);
        nInk |= nByte << (8 * p);
      }
      nRun += 8;
      nLeft -= 8;
      nToWrap = PixelsToWrap<kPlanes>(anBit, anRowEnd);
    }
    if (nRun >= nRunCount || nLeft == 0) break;
    uint32_t n = pRunLengths[nRun] < nLeft ? pRunLengths[nRun] : nLeft;
    if (n == 0) continue;
    nLeft -= n;
    bool bWhite = n >= kMinWhiteRun1Bit;
    QX_EACH_PLANE
    for (int p = 0; p < kPlanes && bWhite; ++p) bWhite = apValues[p][nRun] == 0;
    if (bWhite) {
      QX_EACH_PLANE
      for (int p = 0; p < kPlanes; ++p) {
        anBit[p] = anRowBase[p] + step.Advance(p, anBit[p] - anRowBase[p], n, anCols[p]);
      }
      nToWrap = PixelsToWrap<kPlanes>(anBit, anRowEnd);
      if (nCount != 0) {
        // Finish the current byte with zero bits.
        n -= 8 - nCount;
        nAcc <<= 8 - nCount;
        QX_EACH_PLANE
        for (int p = 0; p < kPlanes; ++p) *apOut[p]++ = static_cast<uint8_t>(nAcc >> (8 * p));
        nInk |= nAcc;
        nAcc = 0;
      }
      const uint32_t nBytes = n / 8;
      QX_EACH_PLANE
      for (int p = 0; p < kPlanes; ++p) {
        ZeroBytes<kVectorLevel>(apOut[p], nBytes);
        apOut[p] += nBytes;
      }
      nCount = n % 8;
      continue;
    }
    const uint8_t* apPattern[kPlanes];
    QX_EACH_PLANE
    for (int p = 0; p < kPlanes; ++p) apPattern[p] = appLevels[p][apValues[p][nRun]];
    do {
      uint32_t nDots = 0;
      QX_EACH_PLANE
      for (int p = 0; p < kPlanes; ++p) {
        const uint32_t t = anBit[p];
        nDots |= static_cast<uint32_t>((apPattern[p][t >> 3] << (t & 7)) & 0x80) << (8 * p);
        anBit[p] = t + 1;
      }
      nAcc = (nAcc << 1) | (nDots >> 7);
      if (--nToWrap == 0) {
        QX_EACH_PLANE
        for (int p = 0; p < kPlanes; ++p) {
          if (anBit[p] == anRowEnd[p]) anBit[p] = anRowBase[p];
        }
        nToWrap = PixelsToWrap<kPlanes>(anBit, anRowEnd);
      }
      if (++nCount == 8) {
        QX_EACH_PLANE
        for (int p = 0; p < kPlanes; ++p) *apOut[p]++ = static_cast<uint8_t>(nAcc >> (8 * p));
        nInk |= nAcc;
        nAcc = 0;
        nCount = 0;
      }
    } while (--n != 0);
  }
  if (nCount != 0) {
    // The line's last pixels go into the top bits; the bits beyond keep their value.
    const uint8_t byKeep = static_cast<uint8_t>(0xFFu >> nCount);
    nAcc <<= 8 - nCount;
    QX_EACH_PLANE
    for (int p = 0; p < kPlanes; ++p) {
      *apOut[p] = static_cast<uint8_t>((*apOut[p] & byKeep) | static_cast<uint8_t>(nAcc >> (8 * p)));
    }
    nInk |= nAcc;
  }
  return LaneFlags<kPlanes>(nInk);
}

// 4-bit screening. The cells of all planes for one pixel are gathered in
// one word, plane p in byte lane p. bHigh: the next pixel goes into a high
// nibble. A high nibble waits in nHold until its low nibble completes the
// byte, a white run completes it with zero, or the line ends; the bytes
// that reach the lines are the same as writing the high nibble at once.
template <int kPlanes, bool kVectorLevel>
static uint8_t ScreenNibbleLine(const RunValues& values, const uint16_t* pRunLengths,
                                int32_t nRunCount, int nWidth, PlaneCursor aCursor[]) {
  const uint8_t* const* appLevels[kPlanes];
  const uint8_t* apValues[kPlanes];
  uint32_t anRowBase[kPlanes];
  uint32_t anRowEnd[kPlanes];
  uint32_t anCols[kPlanes];
  uint32_t anCell[kPlanes];  // row base + tile column
  uint8_t* apOut[kPlanes];
  QX_EACH_PLANE
  for (int p = 0; p < kPlanes; ++p) {
    appLevels[p] = aCursor[p].ppLevels;
    apValues[p] = values.apValues[p];
    anRowBase[p] = aCursor[p].nRowBase;
    anCols[p] = aCursor[p].nCols;
    anRowEnd[p] = anRowBase[p] + anCols[p];
    anCell[p] = anRowBase[p];
    apOut[p] = aCursor[p].pOut;
  }
  const ColumnStep<kVectorLevel, kPlanes> step(anCols);
  uint32_t nHold = 0;
  uint32_t nInk = 0;
  bool bHigh = true;
  uint32_t nToWrap = PixelsToWrap<kPlanes>(anCell, anRowEnd);
  uint32_t nLeft = static_cast<uint32_t>(nWidth);
  for (int32_t nRun = 0; nRun < nRunCount && nLeft > 0; ++nRun) {
    uint32_t n = pRunLengths[nRun] < nLeft ? pRunLengths[nRun] : nLeft;
    if (n == 0) continue;
    nLeft -= n;
    bool bWhite = n >= kMinWhiteRun4Bit;
    QX_EACH_PLANE
    for (int p = 0; p < kPlanes && bWhite; ++p) bWhite = apValues[p][nRun] == 0;
    if (bWhite) {
      uint32_t m = n;
      if (!bHigh) {
        // The current byte holds a high nibble; a zero low nibble completes it.
        QX_EACH_PLANE
        for (int p = 0; p < kPlanes; ++p) *apOut[p]++ = static_cast<uint8_t>(nHold >> (8 * p));
        nInk |= nHold;
        bHigh = true;
        m = n - 1;
      }
      QX_EACH_PLANE
      for (int p = 0; p < kPlanes; ++p) {
        anCell[p] = anRowBase[p] + step.Advance(p, anCell[p] - anRowBase[p], n, anCols[p]);
        memset(apOut[p], 0, m / 2);
        apOut[p] += m / 2;
        if ((m & 1) != 0 || nLeft > 0) *apOut[p] = 0;
      }
      nToWrap = PixelsToWrap<kPlanes>(anCell, anRowEnd);
      if ((m & 1) != 0) {
        // The run's last pixel is the zero high nibble of the current byte.
        bHigh = false;
        nHold = 0;
      }
      continue;
    }
    const uint8_t* apPattern[kPlanes];
    QX_EACH_PLANE
    for (int p = 0; p < kPlanes; ++p) apPattern[p] = appLevels[p][apValues[p][nRun]];
    do {
      uint32_t nCells = 0;
      QX_EACH_PLANE
      for (int p = 0; p < kPlanes; ++p) {
        nCells |= static_cast<uint32_t>(apPattern[p][anCell[p]] & kCellMask) << (8 * p);
        ++anCell[p];
      }
      if (--nToWrap == 0) {
        QX_EACH_PLANE
        for (int p = 0; p < kPlanes; ++p) {
          if (anCell[p] == anRowEnd[p]) anCell[p] = anRowBase[p];
        }
        nToWrap = PixelsToWrap<kPlanes>(anCell, anRowEnd);
      }
      if (bHigh) {
        nHold = nCells << 4;
      } else {
        const uint32_t nBytes = nHold | nCells;
        QX_EACH_PLANE
        for (int p = 0; p < kPlanes; ++p) *apOut[p]++ = static_cast<uint8_t>(nBytes >> (8 * p));
        nInk |= nBytes;
      }
      bHigh = !bHigh;
    } while (--n != 0);
  }
  if (!bHigh) {
    // The line ends in a high nibble: its byte has a zero low nibble.
    QX_EACH_PLANE
    for (int p = 0; p < kPlanes; ++p) *apOut[p] = static_cast<uint8_t>(nHold >> (8 * p));
    nInk |= nHold;
  }
  return LaneFlags<kPlanes>(nInk);
}

// Zeroes nCount bytes at p with the zeroing kernel of a vector level.
static inline void ZeroBytesAt(SimdLevel eLevel, uint8_t* p, uint32_t nCount) {
#if defined(__x86_64__)
  if (eLevel == SimdLevel::kAvx2) {
    ZeroBytesAvx2(p, nCount);
  } else {
    ZeroBytesSse41(p, nCount);
  }
#else
  (void)eLevel;
  memset(p, 0, nCount);
#endif
}

// The cells of one plane for the pixels [x, nEnd) of an ink run: pRow is
// the tile row of the run's level pattern, nCol the tile column of pixel
// x. Byte x / 2 of the plane line holds zero, or pixel x - 1 in its high
// nibble when x is odd. Returns the cells ORed.
static inline uint32_t ScreenRunCells(const uint8_t* pRow, uint32_t nCols, uint32_t nCol, uint32_t x,
                                      uint32_t nEnd, uint8_t* pLine) {
  const uint8_t* pCell = pRow + nCol;
  const uint8_t* const pRowEnd = pRow + nCols;
  const auto NextCell = [&]() {
    const uint32_t nCell = *pCell & kCellMask;
    if (++pCell == pRowEnd) pCell = pRow;
    return nCell;
  };
  uint32_t nInk = 0;
  if ((x & 1) != 0) {
    const uint32_t nLow = NextCell();
    pLine[x / 2] = static_cast<uint8_t>(pLine[x / 2] | nLow);
    nInk |= nLow;
    ++x;
  }
  for (; x + 2 <= nEnd; x += 2) {
    const uint32_t nHigh = NextCell();
    const uint32_t nByte = nHigh << 4 | NextCell();
    pLine[x / 2] = static_cast<uint8_t>(nByte);
    nInk |= nByte;
  }
  if (x < nEnd) {
    const uint32_t nHigh = NextCell();
    pLine[x / 2] = static_cast<uint8_t>(nHigh << 4);
    nInk |= nHigh;
  }
  return nInk;
}

// 4-bit screening of lines of few runs with little ink, at the vector
// levels, for sets in threshold form (level 0 prints nothing). The bytes of
// the nCovered pixels the runs cover are zeroed first; then a white run
// costs no more than its length, and an ink run is screened plane by plane
// in the planes where its level is not 0, from the tile column of its first
// pixel (a plane line's pixel 0 is tile column 0). The same bytes and flags
// as ScreenNibbleLine.
template <int kPlanes>
static uint8_t ScreenSparseNibbleLine(SimdLevel eLevel, const ScreenThresholds& thresholds, const RunValues& values,
                                      const uint16_t* pRunLengths, int32_t nRunCount, uint32_t nCovered,
                                      uint32_t nWidth, const PlaneCursor aCursor[]) {
  QX_EACH_PLANE
  for (int p = 0; p < kPlanes; ++p) ZeroBytesAt(eLevel, aCursor[p].pOut, (nCovered + 1) / 2);
  uint32_t anInk[kPlanes] = {};
  bool bLastWhite = false;
  uint32_t x = 0;
  for (int32_t nRun = 0; nRun < nRunCount && x < nCovered; ++nRun) {
    const uint32_t nRest = nCovered - x;
    const uint32_t n = pRunLengths[nRun] < nRest ? pRunLengths[nRun] : nRest;
    if (n == 0) continue;
    uint8_t abyValue[kPlanes];
    uint32_t nAny = 0;
    QX_EACH_PLANE
    for (int p = 0; p < kPlanes; ++p) {
      abyValue[p] = values.apValues[p][nRun];
      nAny |= abyValue[p];
    }
    bLastWhite = nAny == 0 && n >= kMinWhiteRun4Bit;
    if (nAny != 0) {
      QX_EACH_PLANE
      for (int p = 0; p < kPlanes; ++p) {
        if (abyValue[p] == 0) continue;  // zero cells, in place
        const PlaneCursor& cursor = aCursor[p];
        const uint32_t nCol = ModuloBy(x, cursor.nCols, thresholds.aPlanes[p].nColInverse);
        anInk[p] |= ScreenRunCells(cursor.ppLevels[abyValue[p]] + cursor.nRowBase, cursor.nCols, nCol, x, x + n,
                                   cursor.pOut);
      }
    }
    x += n;
  }
  if (bLastWhite && nCovered < nWidth && nCovered % 2 == 0) {
    // Runs that end before the line in an even white run leave the next byte zero.
    QX_EACH_PLANE
    for (int p = 0; p < kPlanes; ++p) aCursor[p].pOut[nCovered / 2] = 0;
  }
  uint8_t byFlags = 0;
  QX_EACH_PLANE
  for (int p = 0; p < kPlanes; ++p) {
    if (anInk[p] != 0) byFlags |= static_cast<uint8_t>(1u << p);
  }
  return byFlags;
}

// A 1-bit line without ink in a set in threshold form (level 0 prints
// nothing), at the vector levels: the whole bytes of the nCovered pixels
// are zero, and the top nCovered % 8 bits of the byte after them; its other
// bits keep their value, as with ScreenBitLine.
static uint8_t ScreenWhiteBitLine(SimdLevel eLevel, uint32_t nCovered, int nPlanes, uint8_t* const apLines[]) {
  const uint8_t byKeep = static_cast<uint8_t>(0xFFu >> (nCovered % 8));
  for (int p = 0; p < nPlanes; ++p) {
    ZeroBytesAt(eLevel, apLines[p], nCovered / 8);
    if (nCovered % 8 != 0) apLines[p][nCovered / 8] = static_cast<uint8_t>(apLines[p][nCovered / 8] & byKeep);
  }
  return 0;
}

// True when the screeners of runs are the faster at a vector level for
// this line: lines of few long runs with little ink, where the threshold
// screeners spend more on each white stretch they skip than the run
// screeners (ScreenBitLine, ScreenSparseNibbleLine) spend on the ink. Both
// costs are estimates in tenths of a nanosecond per ink pixel, expanded
// pixel, run, skipped white stretch and line, taken from the screening
// benchmark's lines; a line without ink needs no more than zero bytes.
// *pnCovered: the pixels the runs cover, up to nWidth; *pbWhite: no ink.
struct ScreenCosts {
  int64_t nInk, nRun, nLine;                          // run screeners
  int64_t nExpanded, nVectorRun, nSkip, nVectorLine;  // threshold screeners
};
constexpr ScreenCosts kBitCosts = {33, 30, 1700, 4, 4, 480, 900};
constexpr ScreenCosts kCellCosts = {20, 20, 2000, 9, 4, 500, 4400};

// The census runs only at the vector levels, so the SSE4.1 census serves.
static bool RunScreenerIsFaster(const uint8_t* const apValues[], int nPlanes, const uint16_t* pRunLengths,
                                int32_t nRunCount, int nWidth, bool bFine, uint32_t* pnCovered, bool* pbWhite) {
  constexpr int kFewRuns = 32;        // at most one run in this many pixels
  constexpr uint32_t kSkipped = 64;   // white stretches the vector screeners skip
  if (int64_t{nRunCount} * kFewRuns >= nWidth) return false;
#if defined(__x86_64__)
  // The run lengths as given: an estimate needs no cut at the line's end.
  const RunCensus census = CountRunsSse41(apValues, nPlanes, pRunLengths, nRunCount, kSkipped);
  *pnCovered = census.nPixels < static_cast<uint64_t>(nWidth) ? static_cast<uint32_t>(census.nPixels)
                                                             : static_cast<uint32_t>(nWidth);
  *pbWhite = census.nInk == 0;
  if (*pbWhite) return true;
  const ScreenCosts& cost = bFine ? kCellCosts : kBitCosts;
  const int64_t nRuns = cost.nInk * int64_t{census.nInk} + cost.nRun * nRunCount + cost.nLine;
  const int64_t nThresholds = cost.nExpanded * int64_t{census.nExpanded} + cost.nVectorRun * nRunCount +
                              cost.nSkip * int64_t{census.nSkips} + cost.nVectorLine;
  return nRuns < nThresholds;
#else
  // No vector level on other CPUs: never called.
  (void)apValues, (void)nPlanes, (void)pRunLengths, (void)bFine, (void)pnCovered, (void)pbWhite;
  return false;
#endif
}

uint8_t ScreenLine(const ColorState* pColor, const uint8_t* pC, const uint8_t* pM,
                   const uint8_t* pY, const uint8_t* pK, const uint16_t* pRunLengths,
                   int32_t nRunCount, int y, int nWidth, uint8_t* pLineC, uint8_t* pLineM,
                   uint8_t* pLineY, uint8_t* pLineK) {
  return ScreenLineAt(GetSimdLevel(), pColor, pC, pM, pY, pK, pRunLengths, nRunCount, y, nWidth,
                      pLineC, pLineM, pLineY, pLineK);
}

uint8_t ScreenLineAt(SimdLevel eLevel, const ColorState* pColor, const uint8_t* pC,
                     const uint8_t* pM, const uint8_t* pY, const uint8_t* pK,
                     const uint16_t* pRunLengths, int32_t nRunCount, int y, int nWidth,
                     uint8_t* pLineC, uint8_t* pLineM, uint8_t* pLineY, uint8_t* pLineK) {
  if (pColor == nullptr || pColor->pDitherSet == nullptr || pK == nullptr ||
      pRunLengths == nullptr || pLineK == nullptr || nRunCount <= 0 || nWidth <= 0) {
    return 0;
  }
  const DitherSet* pSet = pColor->pDitherSet;
  const bool bColour = pColor->bColor == 1;
  const bool bFine = pColor->bFineClass == 1;
  if (bColour && (pC == nullptr || pM == nullptr || pY == nullptr || pLineC == nullptr ||
                  pLineM == nullptr || pLineY == nullptr)) {
    return 0;
  }
  const RunValues values = {{pK, pC, pM, pY}};
  uint8_t* const apLines[kMaxPlanes] = {pLineK, pLineC, pLineM, pLineY};
  PlaneCursor aCursor[kMaxPlanes];  // the first nPlanes set by StartPlanes
  const int nPlanes = bColour ? kMaxPlanes : 1;
  if (!StartPlanes(*pSet, nPlanes, bFine, y, apLines, aCursor)) return 0;
  eLevel = CapSimdLevel(eLevel, DetectSimdLevel());
  const uint8_t* const apValues[kMaxPlanes] = {pK, pC, pM, pY};
  if (eLevel != SimdLevel::kPortable && ThresholdsServe(*pSet, nPlanes, bFine)) {
    uint32_t nCovered = 0;
    bool bWhite = false;
    if (!RunScreenerIsFaster(apValues, nPlanes, pRunLengths, nRunCount, nWidth, bFine, &nCovered, &bWhite)) {
      return ScreenLineThresholds(eLevel, *pSet->pThresholds, apValues, pRunLengths, nRunCount, y,
                                  nWidth, apLines, nPlanes);
    }
    if (bFine) {
      const uint32_t nLine = static_cast<uint32_t>(nWidth);
      const ScreenThresholds& thresholds = *pSet->pThresholds;
      return bColour ? ScreenSparseNibbleLine<4>(eLevel, thresholds, values, pRunLengths, nRunCount, nCovered,
                                                 nLine, aCursor)
                     : ScreenSparseNibbleLine<1>(eLevel, thresholds, values, pRunLengths, nRunCount, nCovered,
                                                 nLine, aCursor);
    }
    if (bWhite) return ScreenWhiteBitLine(eLevel, nCovered, nPlanes, apLines);
  }
  if (eLevel != SimdLevel::kPortable) {
    if (bFine) {
      return bColour ? ScreenNibbleLine<4, true>(values, pRunLengths, nRunCount, nWidth, aCursor)
                     : ScreenNibbleLine<1, true>(values, pRunLengths, nRunCount, nWidth, aCursor);
    }
    return bColour ? ScreenBitLine<4, true>(values, pRunLengths, nRunCount, nWidth, aCursor)
                   : ScreenBitLine<1, true>(values, pRunLengths, nRunCount, nWidth, aCursor);
  }
  if (bFine) {
    return bColour ? ScreenNibbleLine<4, false>(values, pRunLengths, nRunCount, nWidth, aCursor)
                   : ScreenNibbleLine<1, false>(values, pRunLengths, nRunCount, nWidth, aCursor);
  }
  return bColour ? ScreenBitLine<4, false>(values, pRunLengths, nRunCount, nWidth, aCursor)
                 : ScreenBitLine<1, false>(values, pRunLengths, nRunCount, nWidth, aCursor);
}
