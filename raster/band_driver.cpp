// The image band driver: the band's lines, read top to bottom or, for a
// reversed page, bottom to top, go through the image stream, which
// converts, screens and codes them and packs the raster blocks.
#include "raster/band_driver.h"

#include <cstddef>

#include "raster/image_stream.h"

namespace {

// Bytes per pixel of the RGB band.
constexpr int kPixelStep = 3;

}  // namespace

int WriteImageBand(ImageStream* pStream, ImageJob* pImage, const BandDesc* pBand,
                   const BandRect* prcPage, const BandRect* prcSource) {
  const int nResult = prcSource->y1 - prcSource->y0;

  // The work area holds lines of at most kMaxBandWidth pixels: a wider band
  // is refused whole, and so is a band without its buffers.
  const int32_t nWidth = prcPage->x1 - prcPage->x0;
  if (pBand->pData == nullptr || BeginStreamImage(pStream, pImage, nWidth) != 0) {
    EndStreamImage(pStream);
    return 0;
  }

  // Lines are read top to bottom, or bottom to top for a reversed page; the
  // page line numbers run upward either way.
  const std::ptrdiff_t nStride = pBand->nStride;
  const bool bBottomUp = (pImage->byPageFlip & kFlipBottomUp) != 0;
  const uint8_t* pSource =
      pBand->pData + nStride * (bBottomUp ? prcSource->y1 - 1 : prcSource->y0) +
      static_cast<std::ptrdiff_t>(kPixelStep) * prcSource->x0;
  const std::ptrdiff_t nStep = bBottomUp ? -nStride : nStride;

  // Never read past the band's source area, whatever the page rectangle says.
  int32_t nLines = prcPage->y1 - prcPage->y0;
  if (nLines > nResult) nLines = nResult;
  pStream->wNextLine = static_cast<uint16_t>(prcPage->y0);
  SendStreamImage(pStream, pSource, nStep, nLines);
  return EndStreamImage(pStream) != 0 ? -1 : nResult;
}
