// The image band driver: converts, screens and codes every line of a band
// and sends the coded lines as raster blocks, one ReadImage per block.
#pragma once

#include <cstdint>

#include "device/band_desc.h"

struct DeviceContext;

// The job's line buffers (set by the device layer when it allocates them):
// the converted line as runs, read by the screener.
extern uint8_t* g_pLineK;
extern uint8_t* g_pLineC;
extern uint8_t* g_pLineM;
extern uint8_t* g_pLineY;
extern uint16_t* g_pRunTable;
extern int32_t g_nRunCount;

// Widest band the work area holds.
constexpr int kMaxBandWidth = 5760;

int WriteImageBand(DeviceContext* pDevice, const BandDesc* pBand, const BandRect* prcPage,
                   const BandRect* prcSource);
