// The PPM page source.
#include "filter/ppm_source.h"

#include <cstring>
#include <vector>

#include "filter/ppm_reader.h"
#include "filter/termination.h"
#include "src_header/qxfiletool.h"

namespace {

// Status of a malformed page header.
constexpr unsigned kStatusPrintPhase = 10;
constexpr int kBytesPerPixel = 3;
constexpr uint8_t kWhite = 0xFF;

int NextPage(void* pContext) {
  PpmSource* pPpm = static_cast<PpmSource*>(pContext);
  PpmHeader header;
  const int nHeader = ReadPpmHeader(pPpm->pInput, &header);
  if (nHeader == 1) return 0;
  if (nHeader != 0 || header.nWidth < 1 || header.nHeight < 1 || header.nWidth > kMaxPpmWidth ||
      header.nHeight > kMaxPpmHeight) {
    ReportError(kStatusPrintPhase, nullptr);
    return -1;
  }
  ++pPpm->nPage;
  pPpm->nWidth = header.nWidth;
  pPpm->nHeight = header.nHeight;
  return 1;
}

// Where a source span lands in the page: the first source index, the first
// page index and the count, centred (cropped or bordered equally).
struct Span {
  int nSource;
  int nPage;
  int nCount;
};

Span CentreSpan(int nSourceSize, int nPageSize) {
  if (nSourceSize >= nPageSize) return Span{(nSourceSize - nPageSize) / 2, 0, nPageSize};
  return Span{0, (nPageSize - nSourceSize) / 2, nSourceSize};
}

// Reads a page of another size line by line into the page buffer, which is
// white first. Returns the page's bytes once any line was read, else 0.
size_t ReadFittedPage(PpmSource* pPpm, const PageBuffer* pPage) {
  for (int32_t y = 0; y < pPage->nLines; ++y) {
    memset(pPage->pData + pPage->nStride * static_cast<size_t>(y), kWhite,
           static_cast<size_t>(pPage->nWidth) * kBytesPerPixel);
  }
  const Span rows = CentreSpan(pPpm->nHeight, pPage->nLines);
  const Span cols = CentreSpan(pPpm->nWidth, pPage->nWidth);
  const size_t nLineBytes = static_cast<size_t>(pPpm->nWidth) * kBytesPerPixel;
  std::vector<uint8_t> abyLine(nLineBytes);
  bool bAny = false;
  for (int y = 0; y < pPpm->nHeight; ++y) {
    if (ReadInterruptible(abyLine.data(), nLineBytes, pPpm->pInput) != nLineBytes) break;
    bAny = true;
    const int nRow = y - rows.nSource;
    if (nRow < 0 || nRow >= rows.nCount) continue;
    uint8_t* pDest = pPage->pData + pPage->nStride * static_cast<size_t>(rows.nPage + nRow) +
                     static_cast<size_t>(cols.nPage) * kBytesPerPixel;
    memcpy(pDest, abyLine.data() + static_cast<size_t>(cols.nSource) * kBytesPerPixel,
           static_cast<size_t>(cols.nCount) * kBytesPerPixel);
  }
  return bAny ? pPage->nStride * static_cast<size_t>(pPage->nLines) : 0;
}

size_t ReadPage(void* pContext, const PageBuffer* pPage, const CancelCheck* /*pCancel*/) {
  PpmSource* pPpm = static_cast<PpmSource*>(pContext);
  const size_t nPageBytes = pPage->nStride * static_cast<size_t>(pPage->nLines);
  if (pPpm->nWidth == pPage->nWidth && pPpm->nHeight == pPage->nLines) {
    return ReadInterruptible(pPage->pData, nPageBytes, pPpm->pInput);
  }
  if (!pPpm->bWarned) {
    pPpm->bWarned = true;
    fprintf(stderr,
            "WARNING: Page %d is %d x %d pixels, but the printer's raster for this paper is "
            "%d x %d: pages are fitted to it, centred. Render pages at %d x %d.\n",
            pPpm->nPage, pPpm->nWidth, pPpm->nHeight, pPage->nWidth, pPage->nLines,
            pPage->nWidth, pPage->nLines);
  }
  return ReadFittedPage(pPpm, pPage);
}

}  // namespace

void InitPpmSource(PpmSource* pPpm, FILE* pInput) {
  *pPpm = PpmSource{};
  pPpm->pInput = pInput;
}

PageSource MakePpmPageSource(PpmSource* pPpm) {
  PageSource source;
  source.pContext = pPpm;
  source.pfnNextPage = NextPage;
  source.pfnReadPage = ReadPage;
  return source;
}
