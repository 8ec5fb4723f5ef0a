// The PPM page source.
#include "filter/ppm_source.h"

#include <cstring>
#include <vector>

#include "filter/ppm_reader.h"
#include "filter/termination.h"
#include "settings_store/qxfiletool.h"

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
  if (nHeader != 0 || header.nWidth < 1 || header.nHeight < 1 || header.nWidth > kMaxRasterWidth ||
      header.nHeight > kMaxPpmHeight) {
    ReportError(kStatusPrintPhase, nullptr);
    return -1;
  }
  ++pPpm->nPage;
  pPpm->nWidth = header.nWidth;
  pPpm->nHeight = header.nHeight;
  pPpm->nLinesRead = 0;
  pPpm->bAhead = false;
  pPpm->bEnded = false;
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

// The next line of a page of another size into abyLine: true, or false
// when the input has ended.
bool ReadSourceLine(PpmSource* pPpm) {
  if (pPpm->bAhead) {
    pPpm->bAhead = false;
    return true;
  }
  if (pPpm->bEnded || pPpm->nLinesRead >= pPpm->nHeight) return false;
  if (ReadInterruptible(pPpm->abyLine.data(), pPpm->abyLine.size(), pPpm->pInput) !=
      pPpm->abyLine.size()) {
    pPpm->bEnded = true;
    return false;
  }
  ++pPpm->nLinesRead;
  return true;
}

// Lines of a page of another size: each raster line is white, with the
// centred part of its source line when it has one. Once any line of the
// page was read the lines count as filled (a short page ends in white);
// after the raster's last line the rest of the page is read past.
size_t ReadFittedLines(PpmSource* pPpm, const PageBuffer* pLines) {
  if (pLines->nFirstLine == 0) {
    pPpm->abyLine.assign(static_cast<size_t>(pPpm->nWidth) * kBytesPerPixel, 0);
    if (!ReadSourceLine(pPpm)) return 0;
    pPpm->bAhead = true;
  }
  const Span rows = CentreSpan(pPpm->nHeight, pLines->nPageLines);
  const Span cols = CentreSpan(pPpm->nWidth, pLines->nWidth);
  for (int32_t i = 0; i < pLines->nLines; ++i) {
    uint8_t* pRow = pLines->pData + pLines->nStride * static_cast<size_t>(i);
    memset(pRow, kWhite, static_cast<size_t>(pLines->nWidth) * kBytesPerPixel);
    const int nRow = pLines->nFirstLine + i - rows.nPage;
    if (nRow < 0 || nRow >= rows.nCount) continue;
    // Source lines above the raster are read past.
    bool bRead = true;
    while (bRead && pPpm->nLinesRead - (pPpm->bAhead ? 1 : 0) < rows.nSource + nRow) {
      bRead = ReadSourceLine(pPpm);
    }
    if (!bRead || !ReadSourceLine(pPpm)) continue;
    memcpy(pRow + static_cast<size_t>(cols.nPage) * kBytesPerPixel,
           pPpm->abyLine.data() + static_cast<size_t>(cols.nSource) * kBytesPerPixel,
           static_cast<size_t>(cols.nCount) * kBytesPerPixel);
  }
  if (pLines->nFirstLine + pLines->nLines >= pLines->nPageLines) {
    while (ReadSourceLine(pPpm)) {
    }
  }
  return pLines->nStride * static_cast<size_t>(pLines->nLines);
}

size_t ReadLines(void* pContext, const PageBuffer* pLines, const CancelCheck* /*pCancel*/) {
  PpmSource* pPpm = static_cast<PpmSource*>(pContext);
  const size_t nRowBytes = static_cast<size_t>(pLines->nWidth) * kBytesPerPixel;
  if (pPpm->nWidth == pLines->nWidth && pPpm->nHeight == pLines->nPageLines) {
    if (pLines->nStride == nRowBytes) {
      return ReadInterruptible(pLines->pData, nRowBytes * static_cast<size_t>(pLines->nLines),
                               pPpm->pInput);
    }
    size_t nGot = 0;
    for (int32_t i = 0; i < pLines->nLines; ++i) {
      const size_t nLine = ReadInterruptible(pLines->pData + pLines->nStride * static_cast<size_t>(i),
                                             nRowBytes, pPpm->pInput);
      nGot += nLine;
      if (nLine != nRowBytes) break;
      if (i + 1 < pLines->nLines) nGot += pLines->nStride - nRowBytes;
    }
    return nGot;
  }
  if (!pPpm->bWarned) {
    pPpm->bWarned = true;
    fprintf(stderr,
            "WARNING: Page %d is %d x %d pixels, but the printer's raster for this paper is "
            "%d x %d: pages are fitted to it, centred. Render pages at %d x %d.\n",
            pPpm->nPage, pPpm->nWidth, pPpm->nHeight, pLines->nWidth, pLines->nPageLines,
            pLines->nWidth, pLines->nPageLines);
  }
  return ReadFittedLines(pPpm, pLines);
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
  source.pfnReadLines = ReadLines;
  return source;
}
