// The vector colour kernels: the colour rule (white, black, tetrahedral
// interpolation) for a batch of run colours, given as separate R, G and B
// arrays. Each ISA has its own file, compiled with that ISA's flags, called
// only after the CPU check. Same results as the portable converter.
#pragma once

#include <cstdint>

// The inputs of a batch. pR, pG, pB hold nCount values and are readable up
// to the next multiple of 16 past nCount (any values there).
struct ColourBatch {
  const int8_t* pCells;             // the job's colour table cell by cell (BuildColourCells), 32 bytes a cell
  uint8_t abyBlack[4];              // C, M, Y, K of pure black
  const uint8_t* pR;
  const uint8_t* pG;
  const uint8_t* pB;
  int nCount;
};

// The kernels' exact division: (sum + d / 2) / d, truncated, for a weight
// sum d of 226..229 and sums of up to 255 x d, is ((sum + d / 2 + e) x m)
// >> kDivisorShift with the m and e of d (checked in cmyk_convert.cpp).
struct DivisorStep {
  uint16_t nMultiplier;  // m
  uint16_t nExtra;       // e
};
constexpr int kFirstDivisor = 226;
constexpr DivisorStep kaDivisorSteps[4] = {{37118, 0}, {36954, 1}, {36792, 1}, {36632, 0}};
constexpr int kDivisorShift = 23;

// The weight W[16] of a corner at a whole step; W[0..15] are a byte shuffle.
constexpr uint8_t kW16 = 228;

// Weight patterns, by 3 x first + last axis of the path (R 0, G 1, B 2): a
// shuffle of a colour's four weight bytes (base, path 1, path 2, far) onto
// the byte layout of a cell, byte 8q + 2k + j for corner 2q + j, zero for
// the corners off the tetrahedron. Where first and last are one axis all
// fractions are equal and both path weights zero. Made at compile time in
// cmyk_convert.cpp, for both kernels.
struct WeightPatterns {
  alignas(32) int8_t aabyPattern[9][32];
};
extern const WeightPatterns g_CellWeightPatterns;

// The slack the batch arrays need past their nCount values.
constexpr int kColourBatchSlack = 16;

// Writes nCount values to each of pC, pM, pY, pK, nothing beyond.
void ConvertColourBatchSse41(const ColourBatch& batch, uint8_t* pC, uint8_t* pM, uint8_t* pY,
                             uint8_t* pK);
void ConvertColourBatchAvx2(const ColourBatch& batch, uint8_t* pC, uint8_t* pM, uint8_t* pY,
                            uint8_t* pK);

// Run collection of packed RGB lines (3 bytes a pixel, at most 65535
// pixels): the neighbour comparison 16 pixels at a time, and the runs that
// end among them stored without a branch per run. RunScan is where the scan
// of a line stands: nStart is the first pixel of the run not yet stored,
// nNext (>= nStart) the first pixel not yet compared with its neighbour.
struct RunScan {
  int nStart = 0;
  int nNext = 0;
};

// Indexes of the set bits of every 8-bit mask, in ascending order, as the
// bytes of a shuffle; the bytes past the last index select zero. Made at
// compile time in cmyk_convert.cpp, for both run scans.
struct CompressTable {
  uint64_t anShuffle[256];
  uint8_t abyCount[256];  // the set bits of each mask
};
extern const CompressTable g_RunCompressTable;

// Slack the run arrays need past nMaxRuns (whole vectors are stored).
constexpr int kRunCollectSlack = 16;

// Stores the colour (pR, pG, pB) and length of each run that ends from
// scan.nNext on, at most nMaxRuns (at least 16) runs, and returns their
// count; the scan is done when scan.nStart reaches nWidth. Reads nothing
// past the line's nWidth * 3 bytes.
int CollectRunsSse41(const uint8_t* pLine, int nWidth, RunScan& scan, uint8_t* pR, uint8_t* pG,
                     uint8_t* pB, uint16_t* pLengths, int nMaxRuns);
// The same, 32 pixels at a time (the same runs).
int CollectRunsAvx2(const uint8_t* pLine, int nWidth, RunScan& scan, uint8_t* pR, uint8_t* pG,
                    uint8_t* pB, uint16_t* pLengths, int nMaxRuns);
