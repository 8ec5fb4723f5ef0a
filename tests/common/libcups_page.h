// A CUPS raster page as libcups alone reads it: each line whole
// (cupsRasterReadPixels), then placed with PlaceRasterLine; lines the
// stream does not reach are white. The reference the filter's own line
// decoding is compared with, in its tests and its fuzzer.
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "pipeline/page_source.h"
#include "raster_page/page_header.h"
#include "raster_page/page_placement.h"

namespace qxtest {

// Reads the page into page (placed as placement says) and the rest of the
// page after it; returns the lines the stream had.
inline uint32_t ReadPageWithLibcups(cups_raster_t* pRaster, const cups_page_header2_t& header,
                                    const PagePlacement& placement, const PageBuffer& page) {
  std::vector<uint8_t> vLine(header.cupsBytesPerLine);
  const bool bGrey = IsGreyHeader(header);
  uint32_t nRead = 0;
  bool bEnded = false;
  auto fnNext = [&] {
    bEnded = bEnded || nRead >= header.cupsHeight ||
             cupsRasterReadPixels(pRaster, vLine.data(), header.cupsBytesPerLine) !=
                 header.cupsBytesPerLine;
    if (!bEnded) ++nRead;
    return !bEnded;
  };
  for (int32_t y = 0; y < page.nLines; ++y) {
    uint8_t* pOut = page.pData + static_cast<size_t>(y) * page.nStride;
    const int64_t nWanted = static_cast<int64_t>(y) + placement.nTop;
    bool bRead = nWanted >= static_cast<int64_t>(nRead);
    while (bRead && static_cast<int64_t>(nRead) <= nWanted) bRead = fnNext();
    if (bRead) {
      PlaceRasterLine(vLine.data(), header.cupsWidth, bGrey, placement, pOut, page.nWidth);
    } else {
      memset(pOut, 0xFF, static_cast<size_t>(page.nWidth) * 3);
    }
  }
  while (fnNext()) {
  }
  return nRead;
}

}  // namespace qxtest
