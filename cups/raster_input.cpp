// CUPS raster input: the lines of a checked and placed page, read in order.
#include "cups/raster_input.h"

#include <algorithm>
#include <cstring>

void StartRasterPage(RasterPageReader* pReader, CupsRasterStream* pStream,
                     const cups_page_header2_t& header, const PagePlacement& placement) {
  pReader->pStream = pStream;
  pReader->pHeader = &header;
  pReader->Placement = placement;
  pReader->nLinesRead = 0;
  pReader->bStopped = false;
  pReader->bStarted = false;
}

namespace {

// The stream ended within the page: reading stops, and *psError says where.
void StopAtStreamEnd(RasterPageReader* pReader, std::string* psError) {
  *psError = "the page ends after " + std::to_string(pReader->nLinesRead) + " of its " +
             std::to_string(pReader->pHeader->cupsHeight) + " lines";
  pReader->bStopped = true;
}

// Reads the next CUPS line into pOut, placed, or past it with pOut null:
// false when the stream ended (said in *psError) or the job is cancelled.
bool ReadCupsLine(RasterPageReader* pReader, uint8_t* pOut, const CancelCheck* pCancel,
                  std::string* psError) {
  const cups_page_header2_t& header = *pReader->pHeader;
  if (pReader->bStopped || pReader->nLinesRead >= header.cupsHeight) return false;
  if (IsCancelled(pCancel)) {
    pReader->bStopped = true;
    return false;
  }
  if (!ReadPlacedLine(pReader->pStream, pOut)) {
    StopAtStreamEnd(pReader, psError);
    return false;
  }
  ++pReader->nLinesRead;
  return true;
}

// Reads up to nMax CUPS lines into pOut and each nStride bytes on, placed:
// the lines read. Fewer when the stream ended (said in *psError) or the job
// is cancelled; none past the CUPS page.
uint32_t ReadCupsLines(RasterPageReader* pReader, uint8_t* pOut, size_t nStride, uint32_t nMax,
                       const CancelCheck* pCancel, std::string* psError) {
  const cups_page_header2_t& header = *pReader->pHeader;
  if (pReader->bStopped || pReader->nLinesRead >= header.cupsHeight) return 0;
  if (IsCancelled(pCancel)) {
    pReader->bStopped = true;
    return 0;
  }
  nMax = std::min(nMax, header.cupsHeight - pReader->nLinesRead);
  const uint32_t nRead = ReadPlacedLines(pReader->pStream, pOut, nStride, nMax);
  pReader->nLinesRead += nRead;
  if (nRead < nMax) StopAtStreamEnd(pReader, psError);
  return nRead;
}

}  // namespace

void ReadRasterLines(RasterPageReader* pReader, const PageBuffer& lines,
                     const CancelCheck* pCancel, std::string* psError) {
  if (!pReader->bStarted) {
    // The lines are as wide as the page buffer's; a header that was not
    // checked has no lines to read.
    PagePlacement placement = pReader->Placement;
    placement.nWidth = lines.nWidth;
    pReader->bStopped = StartPageLines(pReader->pStream, *pReader->pHeader, placement) != 0;
    pReader->bStarted = true;
  }
  for (int32_t i = 0; i < lines.nLines;) {
    uint8_t* pOut = lines.pData + static_cast<size_t>(i) * lines.nStride;
    // The CUPS line that lands on this raster line; those above it are read past.
    const int64_t nWanted = static_cast<int64_t>(lines.nFirstLine) + i + pReader->Placement.nTop;
    bool bRead = nWanted >= static_cast<int64_t>(pReader->nLinesRead);
    while (bRead && static_cast<int64_t>(pReader->nLinesRead) < nWanted) {
      bRead = ReadCupsLine(pReader, nullptr, pCancel, psError);
    }
    // From here on each CUPS line lands on the next raster line.
    const uint32_t nRead =
        bRead ? ReadCupsLines(pReader, pOut, lines.nStride, static_cast<uint32_t>(lines.nLines - i), pCancel, psError)
              : 0;
    if (nRead == 0) {
      memset(pOut, 0xFF, static_cast<size_t>(lines.nWidth) * 3);
      ++i;
    }
    i += static_cast<int32_t>(nRead);
  }
  if (lines.nFirstLine + lines.nLines >= lines.nPageLines) {
    while (ReadCupsLine(pReader, nullptr, pCancel, psError)) {
    }
  }
}

uint32_t ReadRasterPage(CupsRasterStream* pStream, const cups_page_header2_t& header,
                        const PagePlacement& placement, const PageBuffer& page,
                        const CancelCheck* pCancel, std::string* psError) {
  RasterPageReader reader;
  StartRasterPage(&reader, pStream, header, placement);
  PageBuffer lines = page;
  lines.nFirstLine = 0;
  lines.nPageLines = page.nLines;
  ReadRasterLines(&reader, lines, pCancel, psError);
  return reader.nLinesRead;
}
