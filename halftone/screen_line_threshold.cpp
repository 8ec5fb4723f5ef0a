// Threshold screening of one line: run expansion and the per-plane kernels.
#include "halftone/screen_line_threshold.h"

#include <cstring>

#include "halftone/dither_set.h"
#include "halftone/screen_kernels.h"
#include "halftone/screen_thresholds.h"

constexpr uint32_t kChunkPixels = 1024;      // a multiple of 32: chunks start on byte boundaries
constexpr uint32_t kMinWhiteRun4Bit = 2;     // the fine screener's white-run shortcut
constexpr int kMaxPlanes = 4;
// White stretches from this length are not expanded: their whole bytes are
// zero bytes in the plane lines (no level-0 dots in the threshold form).
constexpr uint32_t kMinSkippedWhite = 64;
constexpr uint32_t kSkipAlign = 8;           // a byte of 1-bit pixels, four fine bytes

namespace {

// The run being expanded and what is left of the line.
struct RunCursor {
  int32_t nRun = 0;        // next run to take
  uint32_t nInRun = 0;     // pixels of the current run not yet expanded
  uint32_t nLeft = 0;      // pixels of the line not yet taken by a run
  bool bLastWhite = false; // the last run taken was a white run the fine screener skips
  bool bWhiteRun = false;  // the current run is white in every plane
  uint8_t abyValue[kMaxPlanes] = {};

  bool InLongWhite() const { return bWhiteRun && nInRun >= kMinSkippedWhite; }
};

// True when the eight run lengths at pRunLengths are all 1.
inline bool EightSinglePixelRuns(const uint16_t* pRunLengths) {
  constexpr uint64_t kFourOnes = 0x0001000100010001u;  // four 16-bit lengths of 1
  uint64_t nLow, nHigh;
  memcpy(&nLow, pRunLengths, sizeof nLow);
  memcpy(&nHigh, pRunLengths + 4, sizeof nHigh);
  return nLow == kFourOnes && nHigh == kFourOnes;
}

// n mod d by multiplication: the columns advance once per chunk and once
// per skipped white run, and a text line has many of those.
struct Modulus {
  uint64_t nInverse = ModuloInverse(1);
  uint32_t nDivisor = 1;

  uint32_t Of(uint32_t n) const { return ModuloBy(n, nDivisor, nInverse); }
};

// Sets nCount bytes at p to byValue, writing whole 8-byte words: up to 7
// bytes past the end, which the level buffers' slack holds. A string
// store here would stall the kernels' loads that follow.
inline void FillLevels(uint8_t* p, uint8_t byValue, uint32_t nCount) {
  const uint64_t nWord = uint64_t{byValue} * 0x0101010101010101u;
  for (uint32_t i = 0; i < nCount; i += 8) {
    uint64_t nCopy = nWord;
    __asm__("" : "+r"(nCopy));  // keeps the loop from becoming a memset call
    memcpy(p + i, &nCopy, sizeof nCopy);
  }
}

// Runs up to this length are expanded by ExpandShortRuns, in lines with
// more than one run in kShortRunShare pixels.
constexpr uint32_t kShortRun = 8;
constexpr int64_t kShortRunShare = 3;

// Expands runs of 1 to kShortRun pixels from cursor.nRun on, while they fit
// the chunk, into the level buffers at k; true when it took any. A short
// run is never skipped as white; it only tells the fine screener whether
// the last run was white.
template <int kPlanes>
inline bool ExpandShortRuns(const uint8_t* const apValues[], const uint16_t* pRunLengths, int32_t nRunCount,
                            RunCursor& cursor, uint8_t* const apLevels[], uint32_t& k) {
  const uint32_t nFirst = k;
  while (k + kShortRun <= kChunkPixels && cursor.nRun < nRunCount) {
    const uint32_t n = pRunLengths[cursor.nRun];
    if (n == 0 || n > kShortRun || n > cursor.nLeft) break;
    uint32_t nAny = 0;
#pragma GCC unroll 4
    for (int p = 0; p < kPlanes; ++p) {
      const uint8_t byValue = apValues[p][cursor.nRun];
      const uint64_t nWord = uint64_t{byValue} * 0x0101010101010101u;
      memcpy(apLevels[p] + k, &nWord, sizeof nWord);
      nAny |= byValue;
    }
    cursor.bLastWhite = nAny == 0 && n >= kMinWhiteRun4Bit;
    cursor.bWhiteRun = false;
    ++cursor.nRun;
    cursor.nLeft -= n;
    k += n;
  }
  return k != nFirst;
}

// Expands up to kChunkPixels pixels of the runs into the level buffers;
// returns the pixel count (0 when the runs or the line are exhausted). Run
// lengths are cut at the line's end; runs of length 0 are skipped. A long
// white run ends the chunk at the next multiple of kSkipAlign pixels
// (chunks start at such multiples), for the caller to skip.
template <int kPlanes, bool kShortRuns>
uint32_t ExpandChunk(const uint8_t* const apValues[], const uint16_t* pRunLengths,
                     int32_t nRunCount, RunCursor& cursor, uint8_t* const apLevels[]) {
  uint32_t k = 0;
  while (k < kChunkPixels) {
    if (cursor.nInRun == 0) {
      if (cursor.nRun >= nRunCount || cursor.nLeft == 0) break;
      // Photographic content: runs of one pixel, eight at a time, are
      // their levels, copied plane by plane in one piece (the stores of
      // eight levels a plane at a time, with the pointers read back between
      // them, stall on the loads that follow when the two streams meet at
      // the same offset in a 4 KiB page).
      uint32_t nSingles = 0;
      while (k + nSingles + 8 <= kChunkPixels && cursor.nLeft - nSingles >= 8 &&
             nRunCount - cursor.nRun - static_cast<int32_t>(nSingles) >= 8 &&
             EightSinglePixelRuns(pRunLengths + cursor.nRun + nSingles)) {
        nSingles += 8;
      }
      if (nSingles != 0) {
        for (int p = 0; p < kPlanes; ++p) memcpy(apLevels[p] + k, apValues[p] + cursor.nRun, nSingles);
        k += nSingles;
        cursor.nRun += static_cast<int32_t>(nSingles);
        cursor.nLeft -= nSingles;
        cursor.bLastWhite = false;
        continue;
      }
      // Short runs, as photographs scaled up from a lower resolution give:
      // one 8-byte store per plane each (the buffers' slack holds the
      // bytes past the chunk).
      if (kShortRuns && k + kShortRun <= kChunkPixels && ExpandShortRuns<kPlanes>(apValues, pRunLengths, nRunCount, cursor, apLevels, k)) {
        continue;
      }
      cursor.bWhiteRun = false;
      const uint32_t nLength = pRunLengths[cursor.nRun];
      const uint32_t n = nLength < cursor.nLeft ? nLength : cursor.nLeft;
      bool bWhite = true;
      for (int p = 0; p < kPlanes; ++p) {
        cursor.abyValue[p] = apValues[p][cursor.nRun];
        bWhite = bWhite && cursor.abyValue[p] == 0;
      }
      ++cursor.nRun;
      if (n == 0) continue;
      cursor.nLeft -= n;
      cursor.nInRun = n;
      cursor.bLastWhite = bWhite && n >= kMinWhiteRun4Bit;
      cursor.bWhiteRun = bWhite;
    }
    uint32_t m = cursor.nInRun < kChunkPixels - k ? cursor.nInRun : kChunkPixels - k;
    if (cursor.InLongWhite()) {
      if (k % kSkipAlign == 0) break;
      m = kSkipAlign - k % kSkipAlign;  // kChunkPixels is a multiple of kSkipAlign
    }
    for (int p = 0; p < kPlanes; ++p) FillLevels(apLevels[p] + k, cursor.abyValue[p], m);
    k += m;
    cursor.nInRun -= m;
  }
  // The kernels read whole vectors: the slack gets defined values.
  for (int p = 0; p < kPlanes; ++p) FillLevels(apLevels[p] + k, 0, kLevelBufferSlack);
  return k;
}

inline uint32_t ScreenChunk(SimdLevel eLevel, bool bFine, const ThresholdPlane& plane,
                            uint32_t nRow, const uint8_t* pLevels, uint32_t nPixels,
                            uint32_t nCol, uint8_t* pOut) {
  const uint8_t* pRows = plane.pRows + size_t{nRow} * plane.nSteps * plane.nStride;
#if defined(__x86_64__)
  if (bFine) {
    return eLevel == SimdLevel::kAvx2
               ? ScreenCellsAvx2(pLevels, nPixels, pRows, plane.nSteps, plane.nStride, nCol, plane.nPeriod, pOut)
               : ScreenCellsSse41(pLevels, nPixels, pRows, plane.nSteps, plane.nStride, nCol, plane.nPeriod, pOut);
  }
  return eLevel == SimdLevel::kAvx2 ? ScreenBitsAvx2(pLevels, nPixels, pRows, nCol, plane.nPeriod, pOut)
                                    : ScreenBitsSse41(pLevels, nPixels, pRows, nCol, plane.nPeriod, pOut);
#else
  (void)eLevel, (void)bFine, (void)pRows, (void)pLevels, (void)nPixels, (void)nCol, (void)pOut;
  return 0;
#endif
}

template <int kPlanes, bool kShortRuns>
uint8_t ScreenPlanes(SimdLevel eLevel, const ScreenThresholds& thresholds,
                     const uint8_t* const apValues[], const uint16_t* pRunLengths,
                     int32_t nRunCount, int y, int nWidth, uint8_t* const apLines[]) {
  const bool bFine = thresholds.bFine != 0;
  alignas(32) uint8_t aabyLevels[kPlanes][kChunkPixels + kLevelBufferSlack + 8];
  uint8_t* apLevels[kPlanes];
  uint32_t anRow[kPlanes];
  uint32_t anCol[kPlanes] = {};
  uint32_t anInk[kPlanes] = {};
  Modulus aPeriod[kPlanes];
  for (int p = 0; p < kPlanes; ++p) {
    apLevels[p] = aabyLevels[p];
    const ThresholdPlane& plane = thresholds.aPlanes[p];
    aPeriod[p] = Modulus{plane.nPeriodInverse, plane.nPeriod};
    anRow[p] = TileRow(y, plane);
  }
  RunCursor cursor;
  cursor.nLeft = static_cast<uint32_t>(nWidth);
  uint32_t nDone = 0;
  for (;;) {
    const uint32_t n = ExpandChunk<kPlanes, kShortRuns>(apValues, pRunLengths, nRunCount, cursor, apLevels);
    for (int p = 0; p < kPlanes && n > 0; ++p) {
      const ThresholdPlane& plane = thresholds.aPlanes[p];
      uint8_t* pOut = apLines[p] + (bFine ? nDone / 2 : nDone / 8);
      anInk[p] |= ScreenChunk(eLevel, bFine, plane, anRow[p], apLevels[p], n, anCol[p], pOut);
      anCol[p] = aPeriod[p].Of(anCol[p] + n);
    }
    nDone += n;
    if (cursor.InLongWhite()) {
      // Whole bytes of white, straight into the plane lines.
      const uint32_t nSkip = cursor.nInRun / kSkipAlign * kSkipAlign;
      for (int p = 0; p < kPlanes; ++p) {
        memset(apLines[p] + (bFine ? nDone / 2 : nDone / 8), 0, bFine ? nSkip / 2 : nSkip / 8);
        anCol[p] = aPeriod[p].Of(anCol[p] + nSkip);
      }
      nDone += nSkip;
      cursor.nInRun -= nSkip;
      continue;
    }
    if (n < kChunkPixels) break;
  }
  // The fine screener clears the byte after a white run it skipped while
  // the line goes on, even when no run follows.
  if (bFine && cursor.bLastWhite && nDone < static_cast<uint32_t>(nWidth) && nDone % 2 == 0) {
    for (int p = 0; p < kPlanes; ++p) apLines[p][nDone / 2] = 0;
  }
  uint8_t byFlags = 0;
  for (int p = 0; p < kPlanes; ++p) {
    if (anInk[p] != 0) byFlags |= static_cast<uint8_t>(1u << p);
  }
  return byFlags;
}

}  // namespace

bool ThresholdsServe(const DitherSet& set, int nPlanes, bool bFine) {
  const ScreenThresholds* pThresholds = set.pThresholds;
  if (pThresholds == nullptr || (pThresholds->bFine != 0) != bFine) return false;
  for (int p = 0; p < nPlanes; ++p) {
    const ThresholdPlane& plane = pThresholds->aPlanes[p];
    const DitherPlane& source = set.aPlanes[p];
    if (pThresholds->abUsable[p] == 0 || plane.nRows != source.nHeight ||
        plane.nCols != (bFine ? source.nWidth / 8u : source.nWidth)) {
      return false;
    }
  }
  return true;
}

uint8_t ScreenLineThresholds(SimdLevel eLevel, const ScreenThresholds& thresholds,
                             const uint8_t* const apValues[], const uint16_t* pRunLengths,
                             int32_t nRunCount, int y, int nWidth, uint8_t* const apLines[],
                             int nPlanes) {
  // Lines of runs of two or three pixels on average (photographs scaled up
  // from a lower resolution) expand their short runs with a store per
  // plane; lines of longer runs of mixed lengths, as text gives, do better
  // with the loop kept free of that path.
  if (int64_t{nRunCount} * kShortRunShare > nWidth) {
    return nPlanes == kMaxPlanes
               ? ScreenPlanes<kMaxPlanes, true>(eLevel, thresholds, apValues, pRunLengths, nRunCount, y, nWidth, apLines)
               : ScreenPlanes<1, true>(eLevel, thresholds, apValues, pRunLengths, nRunCount, y, nWidth, apLines);
  }
  return nPlanes == kMaxPlanes
             ? ScreenPlanes<kMaxPlanes, false>(eLevel, thresholds, apValues, pRunLengths, nRunCount, y, nWidth, apLines)
             : ScreenPlanes<1, false>(eLevel, thresholds, apValues, pRunLengths, nRunCount, y, nWidth, apLines);
}
