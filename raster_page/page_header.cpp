// Page headers. The fields are checked in the order a renderer sets them,
// each against the one thing the printer takes, so a bad page gets one
// precise message. Arithmetic on header values is done in 64 bits.
#include "raster_page/page_header.h"

#include <cmath>
#include <cstring>

namespace {

// A raster side may be at most this many pixels: larger than any sheet the
// 16-bit paper files can describe at 600 dpi is absurd.
constexpr uint32_t kMaxRasterSide = 32767u * kRasterDpi / 72;

// Names only the spaces the messages mention; any other number reads "other".
const char* ColourSpaceName(unsigned nSpace) {
  switch (nSpace) {
    case CUPS_CSPACE_W: return "W";
    case CUPS_CSPACE_RGB: return "RGB";
    case CUPS_CSPACE_K: return "K";
    case CUPS_CSPACE_CMYK: return "CMYK";
    case CUPS_CSPACE_SW: return "sW";
    case CUPS_CSPACE_SRGB: return "sRGB";
    default: return "other";
  }
}

bool IsGrey(unsigned nSpace) {
  return nSpace == CUPS_CSPACE_W || nSpace == CUPS_CSPACE_SW;
}

// An enumerated header field as the number the stream holds. A stream may
// hold any number there, and reading one outside the enumeration's range
// through its type is undefined.
template <typename Field>
unsigned FieldNumber(const Field& field) {
  static_assert(sizeof(Field) == sizeof(unsigned), "a 32-bit header field");
  unsigned nValue;
  memcpy(&nValue, &field, sizeof nValue);
  return nValue;
}

// The header's page size name as text, bounded by its field.
std::string PageSizeName(const cups_page_header2_t& header) {
  const char* pszName = header.cupsPageSizeName;
  size_t nLength = strnlen(pszName, sizeof header.cupsPageSizeName);
  return std::string(pszName, nLength);
}

}  // namespace

// Each check returns at its first failure, so one message is produced; *ppPaper is written only on
// success.
int CheckPageHeader(const cups_page_header2_t& header, const PrinterCatalog& catalog,
                    const CatalogPaper** ppPaper, std::string* psError) {
  auto fnFail = [&](const std::string& sMessage) {
    *psError = sMessage;
    return -1;
  };
  // Read as a raw number, since the stream may hold a value outside the enumeration.
  const unsigned nSpace = FieldNumber(header.cupsColorSpace);
  if (nSpace != CUPS_CSPACE_RGB && nSpace != CUPS_CSPACE_SRGB && !IsGrey(nSpace)) {
    return fnFail("cupsColorSpace is " + std::to_string(nSpace) + " (" + ColourSpaceName(nSpace) +
                  "); the printer takes RGB, sRGB or W (grey)");
  }
  if (header.cupsBitsPerColor != 8) {
    return fnFail("cupsBitsPerColor is " + std::to_string(header.cupsBitsPerColor) +
                  "; the printer takes 8");
  }
  const unsigned nOrder = FieldNumber(header.cupsColorOrder);
  if (nOrder != CUPS_ORDER_CHUNKED) {
    return fnFail("cupsColorOrder is " + std::to_string(nOrder) +
                  "; the printer takes 0 (chunky)");
  }
  // Grey is one 8-bit channel and RGB three, so the pixel is 8 or 24 bits.
  const unsigned nBitsPerPixel = IsGrey(nSpace) ? 8 : 24;
  if (header.cupsBitsPerPixel != nBitsPerPixel) {
    return fnFail("cupsBitsPerPixel is " + std::to_string(header.cupsBitsPerPixel) + "; " +
                  ColourSpaceName(nSpace) + " at 8 bits takes " + std::to_string(nBitsPerPixel));
  }
  if (header.HWResolution[0] != kRasterDpi || header.HWResolution[1] != kRasterDpi) {
    return fnFail("HWResolution is " + std::to_string(header.HWResolution[0]) + "x" +
                  std::to_string(header.HWResolution[1]) + " dpi; the printer takes 600x600");
  }
  // kMaxRasterSide is 32767 * 600 / 72 = 273058 pixels; zero is refused too.
  if (header.cupsWidth == 0 || header.cupsWidth > kMaxRasterSide || header.cupsHeight == 0 ||
      header.cupsHeight > kMaxRasterSide) {
    return fnFail("cupsWidth x cupsHeight is " + std::to_string(header.cupsWidth) + "x" +
                  std::to_string(header.cupsHeight) + " pixels; the printer takes 1 to " +
                  std::to_string(kMaxRasterSide) + " each way");
  }
  // The line size derived from the width, e.g. 5100 RGB pixels * 24 / 8 = 15300 bytes; it must
  // match exactly, as the lines are read by that size.
  const uint64_t nBytesPerLine = static_cast<uint64_t>(header.cupsWidth) * nBitsPerPixel / 8;
  if (header.cupsBytesPerLine != nBytesPerLine) {
    return fnFail("cupsBytesPerLine is " + std::to_string(header.cupsBytesPerLine) +
                  "; a line of " + std::to_string(header.cupsWidth) + " pixels has " +
                  std::to_string(nBytesPerLine));
  }
  const std::string sName = PageSizeName(header);
  // The name is tried first; an empty name skips the key lookup and goes straight to the size
  // match.
  const CatalogPaper* pPaper = sName.empty() ? nullptr : CatalogPaperByKey(catalog, sName);
  if (pPaper == nullptr) {
    // Falls back to the header's PageSize in points, matched within kPageSizeTolerance.
    pPaper = CatalogPaperBySize(catalog, static_cast<int32_t>(header.PageSize[0]),
                                static_cast<int32_t>(header.PageSize[1]), kPageSizeTolerance);
  }
  if (pPaper == nullptr) {
    std::string sSizes;
    // The message lists every paper key in the catalogue so the user sees what is accepted.
    for (const CatalogPaper& paper : catalog.vPapers) sSizes += std::string(" ") + paper.pszKey;
    return fnFail("PageSize is " + std::to_string(header.PageSize[0]) + "x" +
                  std::to_string(header.PageSize[1]) + " points (cupsPageSizeName \"" + sName +
                  "\"); printer " + catalog.sPrinter + " takes:" + sSizes);
  }
  *ppPaper = pPaper;
  return 0;
}

bool IsGreyHeader(const cups_page_header2_t& header) {
  return IsGrey(FieldNumber(header.cupsColorSpace));
}

// The float cupsPageSize is used only when both sides are finite and positive; any nonzero
// coordinate of cupsImagingBBox selects it over ImagingBoundingBox, and pszBoxField records which
// one, for the warnings.
RasterGeometry GeometryFromHeader(const cups_page_header2_t& header) {
  RasterGeometry geometry;
  const float* afSize = header.cupsPageSize;
  if (std::isfinite(afSize[0]) && std::isfinite(afSize[1]) && afSize[0] > 0 && afSize[1] > 0) {
    geometry.dPageWidth = afSize[0];
    geometry.dPageLength = afSize[1];
  } else {
    geometry.dPageWidth = header.PageSize[0];
    geometry.dPageLength = header.PageSize[1];
  }
  const float* afBox = header.cupsImagingBBox;
  if (afBox[0] != 0 || afBox[1] != 0 || afBox[2] != 0 || afBox[3] != 0) {
    for (int i = 0; i < 4; ++i) geometry.adBox[i] = afBox[i];
    geometry.pszBoxField = "cupsImagingBBox";
  } else {
    for (int i = 0; i < 4; ++i) geometry.adBox[i] = header.ImagingBoundingBox[i];
    geometry.pszBoxField = "ImagingBoundingBox";
  }
  geometry.nXdpi = header.HWResolution[0];
  geometry.nYdpi = header.HWResolution[1];
  geometry.nWidth = header.cupsWidth;
  geometry.nHeight = header.cupsHeight;
  return geometry;
}

PagePlacement PlacePage(const CatalogPaper& paper, const cups_page_header2_t& header,
                        std::string* psWarning, RasterCover* pCover) {
  PagePlacement placement;
  RasterCover eCover = RasterCover::Sheet;
  std::string sError;
  if (PlaceRaster(paper, GeometryFromHeader(header), &placement, &eCover, psWarning, &sError) != 0) {
    *psWarning = sError + "; placed from the sheet's top left corner";
    eCover = RasterCover::Sheet;
    // Same result as a Sheet cover at offset 0: the imaging area's corner in pixels, e.g.
    // nAreaLeft 12 points * 600 / 72 = 100.
    placement.nLeft = static_cast<int32_t>(std::lround(paper.nAreaLeft * kRasterDpi / 72.0));
    placement.nTop = static_cast<int32_t>(
        std::lround((paper.nPaperLength - paper.nAreaTop) * kRasterDpi / 72.0));
    placement.nWidth = paper.nRasterWidth;
    placement.nHeight = paper.nRasterHeight;
  }
  // pCover is optional; the cover is reported only when asked for.
  if (pCover != nullptr) *pCover = eCover;
  return placement;
}
