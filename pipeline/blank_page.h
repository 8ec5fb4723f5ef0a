// Blank-page skipping: with skipping on, an all-white page copy is not sent.
#pragma once

#include <cstddef>
#include <cstdint>

// True when every sample of the raster is white (0xFF).
bool IsBlankRaster(const uint8_t* pData, size_t nSize);
