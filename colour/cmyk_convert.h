// RGB lines to CMYK runs: one interpolation per run of equal pixels.
#pragma once

#include <cstdint>

#include "cpu/cpu_features.h"

struct ColorState;

// Converts nWidth pixels (nStep bytes apart) into runs. Returns 0 when the
// whole line is white (nothing written, *pnRunCount = 0), else 1.
int ConvertLineToCmyk(const ColorState* pColor, const uint8_t* pLine, int nWidth, int nStep,
                      uint8_t* pC, uint8_t* pM, uint8_t* pY, uint8_t* pK,
                      uint16_t* pRunLengths, int32_t* pnRunCount);

// ConvertLineToCmyk with the vector level given instead of the process's
// level (capped by what the CPU supports): the same results at every level.
// Both read nothing past the line and write nothing past the runs.
int ConvertLineToCmykAt(SimdLevel eLevel, const ColorState* pColor, const uint8_t* pLine,
                        int nWidth, int nStep, uint8_t* pC, uint8_t* pM, uint8_t* pY, uint8_t* pK,
                        uint16_t* pRunLengths, int32_t* pnRunCount);

// A cell of the 17-point colour grid as the vector converters read it: the
// low bytes of the C, M, Y and K words of its eight corner nodes (corner c:
// bit 2 one step along R, bit 1 along G, bit 0 along B) less 128, as
// signed bytes, in pairs of corners: byte 8q + 2k + j holds component k of
// corner 2q + j. One aligned 32-byte load a cell.
struct alignas(32) ColourCell {
  int8_t abyPairs[32];
};
constexpr int kColourCells = 16 * 16 * 16;  // cell (r, g, b) is r x 256 + g x 16 + b

// The cells of a colour table (4913 nodes x 8 bytes): kColourCells cells.
void BuildColourCells(const uint8_t* pTable, ColourCell* pCells);

// Saturation adjustment of one RGB triple; the result goes to abyOut[3].
void AdjustSaturation(int nAmount, uint8_t r, uint8_t g, uint8_t b, uint8_t abyOut[3]);

// Maps abyRgb through the job's tone curves, in place (white stays white).
void ApplyToneCurves(const ColorState* pColor, uint8_t abyRgb[3]);
