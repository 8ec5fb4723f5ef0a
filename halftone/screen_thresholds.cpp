// Threshold form of a dither set: derived from the level patterns when the
// set is opened, checked to give exactly the patterns' dots and cells.
#include "halftone/screen_thresholds.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "halftone/dither_set.h"

constexpr int kLevels = 256;
constexpr uint8_t kSignBias = 0x80;
constexpr uint8_t kCellMask = 0x0F;   // a fine cell's level lives in its low nibble
constexpr uint8_t kNeverLevel = 255;  // no level exceeds it

// The value of tile position t in a level pattern: its dot (1-bit) or its cell level.
static inline uint8_t PatternValue(const uint8_t* pPattern, uint32_t t, bool bFine) {
  if (bFine) return pPattern[t] & kCellMask;
  return static_cast<uint8_t>((pPattern[t >> 3] >> (7 - (t & 7))) & 1);
}

// True when the eight bytes at pA and pB agree in the bits of byMask.
static inline bool SameWord(const uint8_t* pA, const uint8_t* pB, uint8_t byMask) {
  uint64_t nA, nB;
  memcpy(&nA, pA, sizeof nA);
  memcpy(&nB, pB, sizeof nB);
  return ((nA ^ nB) & (uint64_t{byMask} * 0x0101010101010101u)) == 0;
}

// Fills plane.pRows from the patterns; false when the plane has no
// threshold form (or no memory), plane left empty.
static bool BuildPlane(const DitherPlane& source, bool bFine, ThresholdPlane& plane) {
  plane = ThresholdPlane{};
  const uint32_t nCols = bFine ? source.nWidth / 8u : source.nWidth;
  const uint32_t nRows = source.nHeight;
  if (nCols == 0 || nRows == 0) return false;
  for (const uint8_t* pLevel : source.apLevels) {
    if (pLevel == nullptr) return false;
  }
  const uint64_t nCells = uint64_t{nCols} * nRows;
  const uint64_t nNeeded = bFine ? nCells : (nCells + 7) / 8;
  if (nNeeded > source.nLevelSize) return false;

  // Per cell: the level reached so far and the first level of every step.
  std::vector<uint8_t> vReached(nCells, 0);
  std::vector<uint8_t> vFirst(nCells * kMaxCellLevel, 0);
  for (uint32_t t = 0; t < nCells; ++t) {
    if (PatternValue(source.apLevels[0], t, bFine) != 0) return false;  // level 0 prints
  }
  uint32_t nSteps = bFine ? 0 : 1;
  // Cells in one byte of a pattern, and the cells of a byte that do not
  // change from one level to the next are passed over eight bytes at a
  // time where possible: every cell's value at level v - 1 is its
  // reached value, so an unchanged cell changes nothing below.
  const uint32_t nCellsPerByte = bFine ? 1 : 8;
  const uint8_t byValueMask = bFine ? kCellMask : 0xFF;
  for (int v = 1; v < kLevels; ++v) {
    const uint8_t* pPattern = source.apLevels[v];
    const uint8_t* pPrevious = source.apLevels[v - 1];
    for (uint32_t t = 0; t < nCells; ++t) {
      if (t % nCellsPerByte == 0) {
        const uint32_t nByte = t / nCellsPerByte;
        if (t + 8 * nCellsPerByte <= nCells && nByte % 8 == 0 &&
            SameWord(pPattern + nByte, pPrevious + nByte, byValueMask)) {
          t += 8 * nCellsPerByte - 1;
          continue;
        }
        if (t + nCellsPerByte <= nCells &&
            ((pPattern[nByte] ^ pPrevious[nByte]) & byValueMask) == 0) {
          t += nCellsPerByte - 1;
          continue;
        }
      }
      const uint8_t byValue = PatternValue(pPattern, t, bFine);
      uint8_t& byReached = vReached[t];
      if (byValue < byReached) return false;  // not monotone in the level
      for (uint32_t s = byReached; s < byValue; ++s) vFirst[t * kMaxCellLevel + s] = static_cast<uint8_t>(v);
      byReached = byValue;
      if (byValue > nSteps) nSteps = byValue;
    }
  }

  const uint32_t nPeriod = (kMinThresholdPeriod + nCols - 1) / nCols * nCols;
  const uint32_t nStride = nPeriod + kThresholdRowSlack;
  const size_t nBytes = size_t{nRows} * nSteps * nStride;
  uint8_t* pRows = nBytes == 0 ? nullptr : static_cast<uint8_t*>(malloc(nBytes));
  if (nBytes != 0 && pRows == nullptr) return false;
  for (uint32_t r = 0; r < nRows; ++r) {
    for (uint32_t s = 0; s < nSteps; ++s) {
      uint8_t* pRow = pRows + (size_t{r} * nSteps + s) * nStride;
      for (uint32_t i = 0; i < nStride; ++i) {
        const uint64_t t = uint64_t{r} * nCols + i % nCols;
        const uint8_t byFirst = vReached[t] > s ? vFirst[t * kMaxCellLevel + s] : 0;
        const uint8_t byThreshold = byFirst == 0 ? kNeverLevel : static_cast<uint8_t>(byFirst - 1);
        pRow[i] = static_cast<uint8_t>(byThreshold ^ kSignBias);
      }
    }
  }
  plane = ThresholdPlane{nCols, nRows, nSteps, nPeriod, nStride, pRows,
                         ModuloInverse(nCols), ModuloInverse(nRows), ModuloInverse(nPeriod)};
  return true;
}

int BuildScreenThresholds(DitherSet* pSet) {
  if (pSet == nullptr) return -1;
  ReleaseScreenThresholds(pSet);
  ScreenThresholds* pThresholds = new (std::nothrow) ScreenThresholds{};
  if (pThresholds == nullptr) return -1;
  const bool bFine = (pSet->byMode & kModeFine) != 0;
  pThresholds->bFine = bFine ? 1 : 0;
  for (int p = 0; p < 4; ++p) {
    pThresholds->abUsable[p] = BuildPlane(pSet->aPlanes[p], bFine, pThresholds->aPlanes[p]) ? 1 : 0;
  }
  pSet->pThresholds = pThresholds;
  return 0;
}

void ReleaseScreenThresholds(DitherSet* pSet) {
  if (pSet == nullptr || pSet->pThresholds == nullptr) return;
  for (ThresholdPlane& plane : pSet->pThresholds->aPlanes) free(plane.pRows);
  delete pSet->pThresholds;
  pSet->pThresholds = nullptr;
}
