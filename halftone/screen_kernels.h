// The vector screening kernels: one plane's expanded levels against its
// threshold rows (halftone/screen_thresholds.h). Each ISA has its own file,
// compiled with that ISA's flags, called only after the CPU check.
//
// Common contract: pLevels holds nPixels levels and is readable (any value)
// up to the next multiple of 32 past nPixels; pOut starts at a byte
// boundary of the plane line; nCol < nPeriod is the threshold column of the
// first pixel, nPeriod the row's period (halftone/screen_thresholds.h).
// Nothing outside pLevels' readable bytes, the threshold rows and the
// written bytes of pOut is touched. The result is non-zero when any dot or
// cell level was written.
#pragma once

#include <cstdint>

// The slack the level buffers need past their nPixels levels.
constexpr uint32_t kLevelBufferSlack = 32;

// 1-bit: writes nPixels / 8 whole bytes, first pixel in the top bit, and
// the top nPixels % 8 bits of one more byte (its other bits are kept).
// pRow is the tile row's threshold row.
uint32_t ScreenBitsSse41(const uint8_t* pLevels, uint32_t nPixels, const uint8_t* pRow,
                         uint32_t nCol, uint32_t nPeriod, uint8_t* pOut);
uint32_t ScreenBitsAvx2(const uint8_t* pLevels, uint32_t nPixels, const uint8_t* pRow,
                        uint32_t nCol, uint32_t nPeriod, uint8_t* pOut);

// Fine: writes (nPixels + 1) / 2 bytes, first pixel in the high nibble; an
// odd count ends in a zero low nibble. pRows is the tile row's first step
// row, nSteps rows nStride bytes apart.
uint32_t ScreenCellsSse41(const uint8_t* pLevels, uint32_t nPixels, const uint8_t* pRows,
                          uint32_t nSteps, uint32_t nStride, uint32_t nCol, uint32_t nPeriod,
                          uint8_t* pOut);
uint32_t ScreenCellsAvx2(const uint8_t* pLevels, uint32_t nPixels, const uint8_t* pRows,
                         uint32_t nSteps, uint32_t nStride, uint32_t nCol, uint32_t nPeriod,
                         uint8_t* pOut);

// Zeroes nCount bytes at p and nothing beyond: a vector store at each end,
// aligned ones between (the white stretches of a plane line, up to the
// whole line).
void ZeroBytesSse41(uint8_t* p, uint32_t nCount);
void ZeroBytesAvx2(uint8_t* p, uint32_t nCount);

// The run census that chooses between the portable and the vector
// screeners, over nRunCount runs with their lengths as given: the pixels of
// runs with ink in any of the nPlanes (1 or 4) value arrays, the pixels the
// vector screeners expand (all but the white runs of at least nSkipped
// pixels), the number of those skipped white runs, and all the runs'
// pixels (64 bits: no count of 16-bit lengths overflows it).
struct RunCensus {
  uint32_t nInk;
  uint32_t nExpanded;
  uint32_t nSkips;
  uint64_t nPixels = 0;
};
RunCensus CountRunsSse41(const uint8_t* const apValues[], int nPlanes, const uint16_t* pLengths,
                         int32_t nRunCount, uint32_t nSkipped);
