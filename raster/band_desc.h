// The band handed from the device layer to the band driver.
#pragma once

#include <cstdint>

struct BandDesc {
  int32_t nWidth;         // pixels per line
  int32_t nLines;         // lines in this band
  const uint8_t* pData;   // first RGB line of the band
  int32_t nStride;        // bytes from one line to the next
};

// A rectangle of the page or of the band buffer, x1 and y1 exclusive.
struct BandRect {
  int32_t x0;
  int32_t y0;
  int32_t x1;
  int32_t y1;
};
