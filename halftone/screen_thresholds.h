// Threshold form of a dither set, for the vector screeners. A plane whose
// 256 level patterns grow monotonically with the level, and whose level 0
// prints nothing, is the same as a set of threshold rows: in the 1-bit class
// a pixel gets its dot when the level exceeds the threshold of its tile
// position; in the fine class a cell's level is the number of its step
// thresholds the level exceeds. Built once when a set is opened, read-only
// while lines are screened, freed with the set.
#pragma once

#include <cstdint>

struct DitherSet;

// Bytes stored past each threshold row's period: the row repeated, so a
// 32-byte load from any column of the period stays inside the stored row.
constexpr uint32_t kThresholdRowSlack = 32;
// The kernels step 32 columns at a time; a period of at least that many
// columns wraps with one subtraction.
constexpr uint32_t kMinThresholdPeriod = 32;
// The highest cell level in the fine class.
constexpr uint32_t kMaxCellLevel = 15;

struct ThresholdPlane {
  uint32_t nCols;    // tile columns: pixels (1-bit) or cells (fine)
  uint32_t nRows;    // tile rows
  uint32_t nSteps;   // threshold rows per tile row: 1 (1-bit), 0..15 (fine)
  uint32_t nPeriod;  // the smallest multiple of nCols from kMinThresholdPeriod
  uint32_t nStride;  // bytes per threshold row: nPeriod + kThresholdRowSlack
  // Tile row r, step s starts at pRows + (r * nSteps + s) * nStride; every
  // byte is the largest level without the dot (or step), XOR 0x80, so that
  // a signed byte compare of (level XOR 0x80) does the unsigned test.
  uint8_t* pRows;
  // ModuloInverse of nCols, nRows and nPeriod: the screeners find columns
  // and rows by multiplication, without a division per line.
  uint64_t nColInverse;
  uint64_t nRowInverse;
  uint64_t nPeriodInverse;
};

// 2^64 / d rounded up (d > 0), for ModuloBy.
constexpr uint64_t ModuloInverse(uint32_t d) { return ~uint64_t{0} / d + 1; }

// n mod d by multiplication, exact for every 32-bit n and d > 0;
// nInverse is ModuloInverse(d).
inline uint32_t ModuloBy(uint32_t n, uint32_t d, uint64_t nInverse) {
  return static_cast<uint32_t>((static_cast<unsigned __int128>(nInverse * n) * d) >> 64);
}

// The tile row of line y; lines before 0 count back from the last row.
inline uint32_t TileRow(int y, const ThresholdPlane& plane) {
  if (y >= 0) return ModuloBy(static_cast<uint32_t>(y), plane.nRows, plane.nRowInverse);
  return plane.nRows - 1 - ModuloBy(static_cast<uint32_t>(-(y + 1)), plane.nRows, plane.nRowInverse);
}

struct ScreenThresholds {
  uint8_t bFine;
  uint8_t abUsable[4];  // plane p has the threshold form
  ThresholdPlane aPlanes[4];
};

// Builds the threshold form of the set's planes (pSet->pThresholds); planes
// that are not monotone, print at level 0 or have no data stay unusable and
// are screened by the portable screener. 0, or -1 when out of memory (the
// set is left without thresholds, which is always correct).
int BuildScreenThresholds(DitherSet* pSet);

// Frees pSet->pThresholds.
void ReleaseScreenThresholds(DitherSet* pSet);
