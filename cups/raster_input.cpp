// CUPS raster input. The header fields are checked in the order a renderer
// sets them, each against the one thing the printer takes, so a bad page
// gets one precise message. Arithmetic on header values is done in 64 bits.
#include "cups/raster_input.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A raster side may be at most this many pixels: larger than any sheet the
// 16-bit paper files can describe at 600 dpi is absurd.
constexpr uint32_t kMaxRasterSide = 32767u * kRasterDpi / 72;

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

// Points to 600-dpi pixels, rounded.
int32_t PointsToPixels(int32_t nPoints) {
  return static_cast<int32_t>((static_cast<int64_t>(nPoints) * kRasterDpi + 36) / 72);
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

int CheckPageHeader(const cups_page_header2_t& header, const PrinterCatalog& catalog,
                    const CatalogPaper** ppPaper, std::string* psError) {
  auto fnFail = [&](const std::string& sMessage) {
    *psError = sMessage;
    return -1;
  };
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
  const unsigned nBitsPerPixel = IsGrey(nSpace) ? 8 : 24;
  if (header.cupsBitsPerPixel != nBitsPerPixel) {
    return fnFail("cupsBitsPerPixel is " + std::to_string(header.cupsBitsPerPixel) + "; " +
                  ColourSpaceName(nSpace) + " at 8 bits takes " + std::to_string(nBitsPerPixel));
  }
  if (header.HWResolution[0] != kRasterDpi || header.HWResolution[1] != kRasterDpi) {
    return fnFail("HWResolution is " + std::to_string(header.HWResolution[0]) + "x" +
                  std::to_string(header.HWResolution[1]) + " dpi; the printer takes 600x600");
  }
  if (header.cupsWidth == 0 || header.cupsWidth > kMaxRasterSide || header.cupsHeight == 0 ||
      header.cupsHeight > kMaxRasterSide) {
    return fnFail("cupsWidth x cupsHeight is " + std::to_string(header.cupsWidth) + "x" +
                  std::to_string(header.cupsHeight) + " pixels; the printer takes 1 to " +
                  std::to_string(kMaxRasterSide) + " each way");
  }
  const uint64_t nBytesPerLine = static_cast<uint64_t>(header.cupsWidth) * nBitsPerPixel / 8;
  if (header.cupsBytesPerLine != nBytesPerLine) {
    return fnFail("cupsBytesPerLine is " + std::to_string(header.cupsBytesPerLine) +
                  "; a line of " + std::to_string(header.cupsWidth) + " pixels has " +
                  std::to_string(nBytesPerLine));
  }
  const std::string sName = PageSizeName(header);
  const CatalogPaper* pPaper = sName.empty() ? nullptr : CatalogPaperByKey(catalog, sName);
  if (pPaper == nullptr) {
    pPaper = CatalogPaperBySize(catalog, static_cast<int32_t>(header.PageSize[0]),
                                static_cast<int32_t>(header.PageSize[1]), kPageSizeTolerance);
  }
  if (pPaper == nullptr) {
    std::string sSizes;
    for (const CatalogPaper& paper : catalog.vPapers) sSizes += std::string(" ") + paper.pszKey;
    return fnFail("PageSize is " + std::to_string(header.PageSize[0]) + "x" +
                  std::to_string(header.PageSize[1]) + " points (cupsPageSizeName \"" + sName +
                  "\"); printer " + catalog.sPrinter + " takes:" + sSizes);
  }
  *ppPaper = pPaper;
  return 0;
}

PagePlacement PlacePage(const CatalogPaper& paper, const cups_page_header2_t& header) {
  const int64_t nAreaWidth = PointsToPixels(paper.nAreaRight - paper.nAreaLeft);
  const int64_t nAreaHeight = PointsToPixels(paper.nAreaTop - paper.nAreaBottom);
  const int64_t nSlack = PointsToPixels(kPageSizeTolerance);
  const int64_t nDw = static_cast<int64_t>(header.cupsWidth) - nAreaWidth;
  const int64_t nDh = static_cast<int64_t>(header.cupsHeight) - nAreaHeight;
  if (nDw >= -nSlack && nDw <= nSlack && nDh >= -nSlack && nDh <= nSlack) {
    return {0, 0, paper.nRasterWidth, paper.nRasterHeight};
  }
  // The whole sheet: the imaging area's top left corner is its left edge,
  // and the paper length less its top edge, both in points.
  return {PointsToPixels(paper.nAreaLeft), PointsToPixels(paper.nPaperLength - paper.nAreaTop),
          paper.nRasterWidth, paper.nRasterHeight};
}

void StartRasterPage(RasterPageReader* pReader, cups_raster_t* pRaster,
                     const cups_page_header2_t& header, const PagePlacement& placement,
                     int32_t nWidth) {
  pReader->pRaster = pRaster;
  pReader->pHeader = &header;
  pReader->Placement = placement;
  pReader->bGrey = IsGrey(FieldNumber(header.cupsColorSpace));
  // Columns of the raster that the CUPS line covers.
  pReader->nFirstColumn = std::max<int64_t>(0, -static_cast<int64_t>(placement.nLeft));
  pReader->nEndColumn = std::min<int64_t>(
      nWidth, static_cast<int64_t>(header.cupsWidth) - static_cast<int64_t>(placement.nLeft));
  pReader->nLinesRead = 0;
  pReader->bStopped = false;
  pReader->vLine.assign(header.cupsBytesPerLine, 0);
}

namespace {

// Reads the next CUPS line into vLine: false when the stream ended (said in
// *psError) or the job is cancelled.
bool ReadCupsLine(RasterPageReader* pReader, const CancelCheck* pCancel, std::string* psError) {
  const cups_page_header2_t& header = *pReader->pHeader;
  if (pReader->bStopped || pReader->nLinesRead >= header.cupsHeight) return false;
  if (IsCancelled(pCancel)) {
    pReader->bStopped = true;
    return false;
  }
  if (cupsRasterReadPixels(pReader->pRaster, pReader->vLine.data(), header.cupsBytesPerLine) !=
      header.cupsBytesPerLine) {
    *psError = "the page ends after " + std::to_string(pReader->nLinesRead) + " of its " +
               std::to_string(header.cupsHeight) + " lines";
    pReader->bStopped = true;
    return false;
  }
  ++pReader->nLinesRead;
  return true;
}

// The placed part of the CUPS line in vLine into one raster line.
void PlaceCupsLine(const RasterPageReader& reader, uint8_t* pOut) {
  if (reader.nFirstColumn >= reader.nEndColumn) return;
  const size_t nFirstSource = static_cast<size_t>(reader.nFirstColumn + reader.Placement.nLeft);
  if (!reader.bGrey) {
    // RGB lines are the page's layout already: one copy of the placed part.
    memcpy(pOut + static_cast<size_t>(reader.nFirstColumn) * 3, &reader.vLine[nFirstSource * 3],
           static_cast<size_t>(reader.nEndColumn - reader.nFirstColumn) * 3);
    return;
  }
  for (int64_t x = reader.nFirstColumn; x < reader.nEndColumn; ++x) {
    const uint8_t nGrey = reader.vLine[nFirstSource + static_cast<size_t>(x - reader.nFirstColumn)];
    uint8_t* pPixel = pOut + static_cast<size_t>(x) * 3;
    pPixel[0] = pPixel[1] = pPixel[2] = nGrey;
  }
}

}  // namespace

void ReadRasterLines(RasterPageReader* pReader, const PageBuffer& lines,
                     const CancelCheck* pCancel, std::string* psError) {
  for (int32_t i = 0; i < lines.nLines; ++i) {
    uint8_t* pOut = lines.pData + static_cast<size_t>(i) * lines.nStride;
    memset(pOut, 0xFF, static_cast<size_t>(lines.nWidth) * 3);
    // The CUPS line that lands on this raster line; those above it are read past.
    const int64_t nWanted = static_cast<int64_t>(lines.nFirstLine) + i + pReader->Placement.nTop;
    if (nWanted < static_cast<int64_t>(pReader->nLinesRead)) continue;
    bool bRead = true;
    while (bRead && static_cast<int64_t>(pReader->nLinesRead) <= nWanted) {
      bRead = ReadCupsLine(pReader, pCancel, psError);
    }
    if (bRead) PlaceCupsLine(*pReader, pOut);
  }
  if (lines.nFirstLine + lines.nLines >= lines.nPageLines) {
    while (ReadCupsLine(pReader, pCancel, psError)) {
    }
  }
}

uint32_t ReadRasterPage(cups_raster_t* pRaster, const cups_page_header2_t& header,
                        const PagePlacement& placement, const PageBuffer& page,
                        const CancelCheck* pCancel, std::string* psError) {
  RasterPageReader reader;
  StartRasterPage(&reader, pRaster, header, placement, page.nWidth);
  PageBuffer lines = page;
  lines.nFirstLine = 0;
  lines.nPageLines = page.nLines;
  ReadRasterLines(&reader, lines, pCancel, psError);
  return reader.nLinesRead;
}
