// Where a page's raster lies on the printer's raster. A renderer's raster
// may cover the whole sheet, the imageable area, or only a box on the sheet
// (an image, say); its page header says which through its page size, its
// imaging bounding box and its size in pixels. The placement says which
// pixel of that raster lands on the first pixel of the printer's raster
// (the paper list's raster, from the imaging area's top left corner).
#pragma once

#include <cstdint>
#include <string>

#include "printer_data/printer_catalog.h"

// Page sizes and boxes match within this many points.
constexpr int32_t kPageSizeTolerance = 2;
// The only resolution the printer's raster has.
constexpr unsigned kRasterDpi = 600;

// What a page header says about its raster's place, in the header's units.
struct RasterGeometry {
  double dPageWidth = 0;     // the sheet, points
  double dPageLength = 0;
  double adBox[4] = {0, 0, 0, 0};  // imaging bounding box: left, bottom, right, top in
                                   // points from the sheet's lower left corner; all 0: none
  const char* pszBoxField = "cupsImagingBBox";  // the header field it came from
  uint32_t nXdpi = 0;
  uint32_t nYdpi = 0;
  uint32_t nWidth = 0;       // the raster, pixels
  uint32_t nHeight = 0;
};

// How the raster was taken.
enum class RasterCover {
  Sheet,        // the whole sheet
  Box,          // the imaging bounding box (the imageable area, or an image's box)
  ImagingArea,  // the printer's imaging area, from its corner (no usable box)
};

// Where the printer's raster lies on the page's raster, in the page's
// pixels: its top left corner (negative where the page's raster begins
// inside the printer's), and its size (the paper list's raster size).
// Parts of the printer's raster with no pixel of the page are white.
struct PagePlacement {
  int32_t nLeft = 0;
  int32_t nTop = 0;
  int32_t nWidth = 0;
  int32_t nHeight = 0;
};

// Places the raster on the paper:
//  - a raster the size of the sheet covers the sheet;
//  - a raster the size of its bounding box lies in that box;
//  - a raster the size of the printer's imaging area lies on it;
//  - any other raster lies from its box's top left corner, or, with no
//    usable box, from the sheet's.
// The header's page size must be the paper's and its box must lie on the
// sheet; a field that does not fit is not used. 0 with *pCover set; 0 with
// *psWarning naming the value when a field was not used or the raster's
// size fits nothing (the placement is still the one above); -1 with
// *psError when the resolution is not the printer's or a size is zero.
int PlaceRaster(const CatalogPaper& paper, const RasterGeometry& geometry,
                PagePlacement* pPlacement, RasterCover* pCover, std::string* psWarning,
                std::string* psError);

// What the placement took, in words for the job log ("the bounding box").
const char* RasterCoverName(RasterCover eCover);

// One line of the page's raster (nSourceWidth pixels of 8-bit RGB, or grey
// with bGrey) placed into one line of the printer's raster (nWidth RGB
// pixels from pOut): the columns from placement.nLeft on, grey expanded to
// RGB, white where the page's line does not reach.
void PlaceRasterLine(const uint8_t* pSource, uint32_t nSourceWidth, bool bGrey,
                     const PagePlacement& placement, uint8_t* pOut, int32_t nWidth);
