// The image band driver: every line of a band is converted to CMYK runs,
// screened into plane lines, and each inked plane line is coded into that
// plane's raster block. The first band of a page opens the image.
#include "raster/band_driver.h"

#include <array>
#include <cstddef>

#include "colour/cmyk_convert.h"
#include "colour/colour_table.h"
#include "halftone/screen_line.h"
#include "pclxl/pclxl_sink.h"
#include "pclxl/pclxl_writers.h"
#include "raster/raster_block.h"

namespace {

// Work area: the packed plane lines, then one block buffer per plane.
constexpr std::ptrdiff_t kLineAreaOffset = 0x5A00;

// Bytes per pixel of the RGB band.
constexpr int kPixelStep = 3;

// Number of values in the PlaneDescriptors array.
constexpr int kPlaneDescriptorCount = 23;

// A plane as the driver walks it, in the order C, M, Y, K in which blocks are
// written on one line.
struct PlaneLayout {
  uint8_t byPlane;          // number on the wire
  uint8_t byFlag;           // ScreenLine's flag
  uint8_t bySlot;           // position of the packed line: C 0, M 1, Y 2, K 3 (times A)
  uint8_t bySymbolBits;     // W of the normal-class coder
  uint8_t byHistory;        // D of the normal-class coder
  std::ptrdiff_t nBlockOffset;
};

constexpr std::array<PlaneLayout, 4> kPlanes = {{
    {1, kFlagC, 0, 17, 4, 0x8700},
    {2, kFlagM, 1, 17, 4, 0x10700},
    {3, kFlagY, 2, 10, 4, 0x18700},
    {0, kFlagK, 3, 8, 4, 0x20700},
}};

// Index of plane K in kPlanes.
constexpr int kPlaneIndexK = 3;

}  // namespace

namespace {

void WriteImageHeader(ImageJob* pImage, const std::array<RasterBlock, 4>& aBlocks,
                      uint16_t wPaddedWidth) {
  const bool bFine = pImage->Color.bFineClass != 0;
  const uint16_t wSourceLines = static_cast<uint16_t>(pImage->nSourceLines);

  std::array<uint16_t, kPlaneDescriptorCount> awDescriptors{};
  awDescriptors[0] = 0;
  awDescriptors[1] = 3;
  awDescriptors[2] = pImage->Color.bColor ? 1 : 0;
  for (const RasterBlock& block : aBlocks) {
    const int nBase = 3 + 5 * block.byPlane;
    awDescriptors[nBase] = 1;
    awDescriptors[nBase + 1] = 5;
    awDescriptors[nBase + 2] = block.byPlane;
    awDescriptors[nBase + 3] = block.pStart[1];
    awDescriptors[nBase + 4] = static_cast<uint16_t>(block.pStart[2] * 256 + block.pStart[3]);
  }

  WriteColorMappingAttr(pImage->pSink, 0);
  WriteColorDepthAttr(pImage->pSink, bFine ? 1 : 0);
  WriteSourceWidthAttr(pImage->pSink, wPaddedWidth);
  WriteSourceHeightAttr(pImage->pSink, wSourceLines);
  WriteDestinationSizeAttr(pImage->pSink, wPaddedWidth, wSourceLines);
  WriteAttr81Array(pImage->pSink, awDescriptors.data(), kPlaneDescriptorCount);
  WritePageCopiesAttr(pImage->pSink,
                      pImage->bCollate ? 1u : static_cast<uint32_t>(pImage->nPageCopies));
  WriteBeginImage(pImage->pSink);
}

void FlushOpenBlocks(ImageJob* pImage, std::array<RasterBlock, 4>& aBlocks) {
  for (RasterBlock& block : aBlocks) {
    if (block.wLineCount != 0) FlushPlaneBlock(pImage->pSink, &block);
  }
}

}  // namespace

int WriteImageBand(ImageJob* pImage, const BandDesc* pBand, const BandRect* prcPage,
                   const BandRect* prcSource) {
  SinkFlush(pImage->pSink);
  const int nResult = prcSource->y1 - prcSource->y0;

  // The work area holds lines of at most kMaxBandWidth pixels: a wider band
  // is refused whole, and so is a band without its buffers.
  const int32_t nWidth = prcPage->x1 - prcPage->x0;
  if (nWidth < 0 || nWidth > kMaxBandWidth || pImage->pBlockArea == nullptr ||
      pBand->pData == nullptr) {
    return 0;
  }

  const bool bFine = pImage->Color.bFineClass != 0;
  const bool bColor = pImage->Color.bColor != 0;
  const int32_t nPaddedWidth = bFine ? (nWidth + 7) / 8 * 8 : (nWidth + 31) / 32 * 32;
  const uint16_t wLineBytes = static_cast<uint16_t>(bFine ? nPaddedWidth / 2 : nPaddedWidth / 8);

  // Lines are read top to bottom, or bottom to top for a reversed page; the
  // page line numbers run upward either way.
  const std::ptrdiff_t nStride = pBand->nStride;
  const bool bBottomUp = (pImage->byPageFlip & kFlipBottomUp) != 0;
  const uint8_t* pSource =
      pBand->pData + nStride * (bBottomUp ? prcSource->y1 - 1 : prcSource->y0) +
      static_cast<std::ptrdiff_t>(kPixelStep) * prcSource->x0;
  const std::ptrdiff_t nStep = bBottomUp ? -nStride : nStride;

  LoadColorTable(&pImage->Color, pImage->nTonerSaveSlot, pImage->nMediaCode);

  uint8_t* pArea = pImage->pBlockArea;
  std::array<RasterBlock, 4> aBlocks{};
  std::array<uint8_t*, 4> apLines{};
  for (size_t i = 0; i < kPlanes.size(); ++i) {
    const PlaneLayout& layout = kPlanes[i];
    PrepareRasterBlock(&aBlocks[i], pArea + layout.nBlockOffset, layout.byPlane, bFine,
                       layout.bySymbolBits, layout.byHistory, wLineBytes);
    apLines[i] = pArea + kLineAreaOffset + (bColor ? layout.bySlot * wLineBytes : 0);
  }

  if (pImage->bImageOpen == 0) {
    pImage->bImageOpen = 1;
    WriteImageHeader(pImage, aBlocks, static_cast<uint16_t>(nPaddedWidth));
  }

  // Never read past the band's source area, whatever the page rectangle says.
  int32_t nLines = prcPage->y1 - prcPage->y0;
  if (nLines > nResult) nLines = nResult;
  LineBuffers& lines = pImage->Lines;
  uint16_t wLine = static_cast<uint16_t>(prcPage->y0);
  for (int32_t i = 0; i < nLines; ++i, ++wLine, pSource += nStep) {
    const int nInk = ConvertLineToCmyk(&pImage->Color, pSource, nWidth, kPixelStep, lines.pLineC,
                                       lines.pLineM, lines.pLineY, lines.pLineK, lines.pRunTable,
                                       &lines.nRunCount);
    const uint8_t byFlags =
        nInk == 0 ? 0
                  : ScreenLine(&pImage->Color, lines.pLineC, lines.pLineM, lines.pLineY,
                               lines.pLineK, lines.pRunTable, lines.nRunCount, wLine, nWidth, apLines[0], apLines[1],
                               apLines[2], apLines[kPlaneIndexK]);
    for (size_t p = 0; p < kPlanes.size(); ++p) {
      if (byFlags & kPlanes[p].byFlag) {
        if (AppendPlaneLine(pImage->pSink, &aBlocks[p], apLines[p], wLine) != 0) return -1;
      } else if (aBlocks[p].wLineCount != 0) {
        FlushPlaneBlock(pImage->pSink, &aBlocks[p]);
      }
    }
    // A cancelled job stops between whole blocks; what is still open is dropped.
    if (IsCancelled(&pImage->Cancel)) {
      SinkFlush(pImage->pSink);
      return nResult;
    }
  }

  FlushOpenBlocks(pImage, aBlocks);
  SinkFlush(pImage->pSink);
  return nResult;
}
