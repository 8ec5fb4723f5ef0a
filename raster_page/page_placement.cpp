// The placement of a page's raster. Sizes are compared in points, within
// kPageSizeTolerance, so that a renderer's rounding of a size to pixels
// does not matter; the placement itself is rounded to the nearest pixel.
#include "raster_page/page_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

bool Near(double dA, double dB) {
  return std::fabs(dA - dB) <= kPageSizeTolerance;
}

// A number as the log shows it: whole points without decimals.
std::string Points(double dValue) {
  char szText[32];
  snprintf(szText, sizeof szText, "%.6g", dValue);
  return szText;
}

std::string SizeText(double dWidth, double dLength) {
  return Points(dWidth) + "x" + Points(dLength);
}

// Points on the sheet to pixels at the printer's resolution, rounded.
int32_t ToPixels(double dPoints) {
  return static_cast<int32_t>(std::lround(dPoints * kRasterDpi / 72.0));
}

}  // namespace

const char* RasterCoverName(RasterCover eCover) {
  switch (eCover) {
    case RasterCover::Sheet: return "the sheet";
    case RasterCover::Box: return "the bounding box";
    case RasterCover::ImagingArea: return "the imaging area";
  }
  return "the sheet";
}

int PlaceRaster(const CatalogPaper& paper, const RasterGeometry& geometry,
                PagePlacement* pPlacement, RasterCover* pCover, std::string* psWarning,
                std::string* psError) {
  psWarning->clear();
  if (geometry.nXdpi != kRasterDpi || geometry.nYdpi != kRasterDpi) {
    *psError = "HWResolution is " + std::to_string(geometry.nXdpi) + "x" +
               std::to_string(geometry.nYdpi) + " dpi; the printer takes 600x600";
    return -1;
  }
  if (geometry.nWidth == 0 || geometry.nHeight == 0) {
    *psError = "the raster is " + std::to_string(geometry.nWidth) + "x" +
               std::to_string(geometry.nHeight) + " pixels";
    return -1;
  }
  auto fnWarn = [&](const std::string& sText) {
    if (!psWarning->empty()) *psWarning += "; ";
    *psWarning += sText;
  };
  const std::string sPaper = std::string(paper.pszKey) + " sheet (" +
                             SizeText(paper.nPaperWidth, paper.nPaperLength) + " points)";
  // The sheet: the header's page size when it is the paper's, else the
  // paper's, and then the box, measured on an unknown sheet, is not used.
  double dSheetWidth = paper.nPaperWidth;
  double dSheetLength = paper.nPaperLength;
  const bool bPageOk = std::isfinite(geometry.dPageWidth) && std::isfinite(geometry.dPageLength) &&
                       Near(geometry.dPageWidth, paper.nPaperWidth) &&
                       Near(geometry.dPageLength, paper.nPaperLength);
  if (bPageOk) {
    dSheetWidth = geometry.dPageWidth;
    dSheetLength = geometry.dPageLength;
  }
  const double* adBox = geometry.adBox;
  const bool bHasBox = adBox[0] != 0 || adBox[1] != 0 || adBox[2] != 0 || adBox[3] != 0;
  if (!bPageOk) {
    fnWarn("the page size is " + SizeText(geometry.dPageWidth, geometry.dPageLength) +
           " points, not the " + sPaper + "; the sheet is taken as the paper's" +
           (bHasBox ? std::string(" and ") + geometry.pszBoxField + " is not used" : ""));
  }
  bool bBoxOk = false;
  if (bHasBox) {
    const bool bFinite = std::isfinite(adBox[0]) && std::isfinite(adBox[1]) &&
                         std::isfinite(adBox[2]) && std::isfinite(adBox[3]);
    bBoxOk = bPageOk && bFinite && adBox[0] < adBox[2] && adBox[1] < adBox[3] &&
             adBox[0] >= -kPageSizeTolerance && adBox[1] >= -kPageSizeTolerance &&
             adBox[2] <= dSheetWidth + kPageSizeTolerance &&
             adBox[3] <= dSheetLength + kPageSizeTolerance;
    if (!bBoxOk && bPageOk) {
      fnWarn(std::string(geometry.pszBoxField) + " [" + Points(adBox[0]) + " " + Points(adBox[1]) +
             " " + Points(adBox[2]) + " " + Points(adBox[3]) + "] does not lie on the " + sPaper +
             "; not used");
    }
  }
  // The raster's size in points, and the corner of the printer's raster
  // (the imaging area's top left) from the sheet's top left corner.
  const double dWidth = geometry.nWidth * 72.0 / kRasterDpi;
  const double dHeight = geometry.nHeight * 72.0 / kRasterDpi;
  const double dAreaX = paper.nAreaLeft;
  const double dAreaY = static_cast<double>(paper.nPaperLength) - paper.nAreaTop;
  const std::string sRaster = "the raster is " + std::to_string(geometry.nWidth) + "x" +
                              std::to_string(geometry.nHeight) + " pixels";
  double dX = 0;  // the raster's top left corner from the sheet's
  double dY = 0;
  RasterCover eCover = RasterCover::Sheet;
  if (Near(dWidth, dSheetWidth) && Near(dHeight, dSheetLength)) {
    eCover = RasterCover::Sheet;
  } else if (bBoxOk && Near(dWidth, adBox[2] - adBox[0]) && Near(dHeight, adBox[3] - adBox[1])) {
    eCover = RasterCover::Box;
    dX = adBox[0];
    dY = dSheetLength - adBox[3];
  } else if (Near(dWidth, paper.nAreaRight - paper.nAreaLeft) &&
             Near(dHeight, paper.nAreaTop - paper.nAreaBottom)) {
    eCover = RasterCover::ImagingArea;
    dX = dAreaX;
    dY = dAreaY;
    if (bBoxOk) {
      fnWarn(sRaster + ", the size of the printer's imaging area and not of " +
             geometry.pszBoxField + "; placed on the imaging area");
    }
  } else if (bBoxOk) {
    eCover = RasterCover::Box;
    dX = adBox[0];
    dY = dSheetLength - adBox[3];
    fnWarn(sRaster + ", not the size of " + geometry.pszBoxField + " (" +
           SizeText(adBox[2] - adBox[0], adBox[3] - adBox[1]) +
           " points); placed from the box's top left corner");
  } else {
    fnWarn(sRaster + ": neither the sheet nor the imaging area of the " + sPaper +
           "; placed from the sheet's top left corner");
  }
  *pCover = eCover;
  pPlacement->nLeft = ToPixels(dAreaX - dX);
  pPlacement->nTop = ToPixels(dAreaY - dY);
  pPlacement->nWidth = paper.nRasterWidth;
  pPlacement->nHeight = paper.nRasterHeight;
  return 0;
}

void PlaceRasterLine(const uint8_t* pSource, uint32_t nSourceWidth, bool bGrey,
                     const PagePlacement& placement, uint8_t* pOut, int32_t nWidth) {
  const int64_t nFirst = std::clamp<int64_t>(-static_cast<int64_t>(placement.nLeft), 0, nWidth);
  const int64_t nEnd = std::clamp<int64_t>(
      static_cast<int64_t>(nSourceWidth) - placement.nLeft, nFirst, nWidth);
  // White where the page's line does not reach.
  memset(pOut, 0xFF, static_cast<size_t>(nFirst) * 3);
  memset(pOut + nEnd * 3, 0xFF, static_cast<size_t>(nWidth - nEnd) * 3);
  if (nEnd <= nFirst) return;
  const size_t nFirstSource = static_cast<size_t>(nFirst + placement.nLeft);
  uint8_t* pPixel = pOut + nFirst * 3;
  if (!bGrey) {
    // RGB lines are the printer's layout already: one copy of the placed part.
    memcpy(pPixel, pSource + nFirstSource * 3, static_cast<size_t>(nEnd - nFirst) * 3);
    return;
  }
  const uint8_t* pGrey = pSource + nFirstSource;
  for (int64_t x = nFirst; x < nEnd; ++x, pPixel += 3) pPixel[0] = pPixel[1] = pPixel[2] = *pGrey++;
}
