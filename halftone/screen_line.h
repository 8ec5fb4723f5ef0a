// Screening one line of CMYK runs into plane lines (1-bit or 4-bit) with the
// job's DitherSet (pColor->pDitherSet); a colour state without a set
// screens nothing (0). Returns the plane flags: K 1, C 2, M 4, Y 8.
#pragma once

#include <cstdint>

#include "cpu/cpu_features.h"

struct ColorState;

constexpr uint8_t kFlagK = 1;
constexpr uint8_t kFlagC = 2;
constexpr uint8_t kFlagM = 4;
constexpr uint8_t kFlagY = 8;

uint8_t ScreenLine(const ColorState* pColor, const uint8_t* pC, const uint8_t* pM,
                   const uint8_t* pY, const uint8_t* pK, const uint16_t* pRunLengths,
                   int32_t nRunCount, int y, int nWidth, uint8_t* pLineC, uint8_t* pLineM,
                   uint8_t* pLineY, uint8_t* pLineK);

// ScreenLine with the vector level given instead of the process's level
// (capped by what the CPU supports): the same bytes at every level.
uint8_t ScreenLineAt(SimdLevel eLevel, const ColorState* pColor, const uint8_t* pC,
                     const uint8_t* pM, const uint8_t* pY, const uint8_t* pK,
                     const uint16_t* pRunLengths, int32_t nRunCount, int y, int nWidth,
                     uint8_t* pLineC, uint8_t* pLineM, uint8_t* pLineY, uint8_t* pLineK);
