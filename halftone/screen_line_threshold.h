// Screening one line with the threshold form of the dither set and the
// vector kernels: the runs are expanded into per-pixel levels a chunk at a
// time, then each plane's chunk is compared against its threshold rows.
// Gives the same bytes and flags as the portable screener.
#pragma once

#include <cstdint>

#include "cpu/cpu_features.h"

struct DitherSet;
struct ScreenThresholds;

// True when the set's thresholds serve nPlanes planes (K first) of the
// class and still match the planes' tiles.
bool ThresholdsServe(const DitherSet& set, int nPlanes, bool bFine);

// apValues and apLines in plane order K, C, M, Y; eLevel is kSse41 or kAvx2
// (checked by the caller against the CPU). Returns the plane flags.
uint8_t ScreenLineThresholds(SimdLevel eLevel, const ScreenThresholds& thresholds,
                             const uint8_t* const apValues[], const uint16_t* pRunLengths,
                             int32_t nRunCount, int y, int nWidth, uint8_t* const apLines[],
                             int nPlanes);
