// Blank-page test over a page raster: white is 0xFF in every sample, the
// same test the image stream makes of each line.
#include "pipeline/blank_page.h"

#include "raster/line_coding.h"

bool IsBlankRaster(const uint8_t* pData, size_t nSize) {
  return pData != nullptr && IsWhiteLine(pData, nSize);
}
