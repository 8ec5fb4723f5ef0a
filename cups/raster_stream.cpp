// CUPS raster stream reading: libcups for the headers, the lines here.
//
// A compressed line is a repeat count byte (the line is given count + 1
// times) and then runs until the line is full: a byte n below 128 and one
// pixel that stands for n + 1 pixels; a byte n above 128 and 257 - n pixels
// as they are; 128: white to the end of the line. A run longer than what
// the line still lacks is cut to it, as libcups cuts it. An uncompressed
// line is its pixels.
#include "cups/raster_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// The input is read this much at a time (it stays in the caches while its
// lines are decoded); it holds at least one run of the widest pixels.
constexpr size_t kInputBytes = 128 * 1024;
constexpr uint8_t kWhite = 0xFF;
constexpr uint8_t kClearToEnd = 128;

ssize_t ReadDescriptor(void* pContext, uint8_t* pBuffer, size_t nBytes) {
  const int fd = *static_cast<const int*>(pContext);
  ssize_t nRead = 0;
  // As libcups does: a signal or a descriptor not yet ready is tried again.
  while ((nRead = read(fd, pBuffer, nBytes)) < 0) {
    if (errno != EINTR && errno != EAGAIN) return -1;
  }
  return nRead;
}

ssize_t ReadvDescriptor(void* pContext, const iovec* pVectors, int nVectors) {
  const int fd = *static_cast<const int*>(pContext);
  ssize_t nRead = 0;
  while ((nRead = readv(fd, pVectors, nVectors)) < 0) {
    if (errno != EINTR && errno != EAGAIN) return -1;
  }
  return nRead;
}

// Makes at least nNeed bytes (at most kInputBytes) lie at vInput[nPos]:
// false when the input ends first.
bool Need(CupsRasterStream* pStream, size_t nNeed) {
  size_t nHave = pStream->nEnd - pStream->nPos;
  if (nHave >= nNeed) return true;
  if (pStream->bInputEnded) return false;
  uint8_t* pData = pStream->vInput.data();
  if (pStream->nPos != 0) {
    memmove(pData, pData + pStream->nPos, nHave);
    pStream->nPos = 0;
    pStream->nEnd = nHave;
  }
  while (pStream->nEnd < nNeed) {
    const ssize_t nRead = pStream->pfnRead(pStream->pContext, pData + pStream->nEnd,
                                           pStream->vInput.size() - pStream->nEnd);
    if (nRead <= 0) {
      pStream->bInputEnded = true;
      return false;
    }
    pStream->nEnd += static_cast<size_t>(nRead);
  }
  return true;
}

// libcups's read function: the bytes of the window, then the end.
ssize_t ReadWindow(void* pContext, unsigned char* pBuffer, size_t nBytes) {
  CupsRasterStream* pStream = static_cast<CupsRasterStream*>(pContext);
  const size_t nGive = std::min(nBytes, pStream->nWindow);
  size_t nDone = 0;
  while (nDone < nGive && Need(pStream, 1)) {
    const size_t nCopy = std::min(nGive - nDone, pStream->nEnd - pStream->nPos);
    memcpy(pBuffer + nDone, pStream->vInput.data() + pStream->nPos, nCopy);
    pStream->nPos += nCopy;
    nDone += nCopy;
  }
  pStream->nWindow -= nDone;
  return static_cast<ssize_t>(nDone);
}

// Placed columns [*pnBegin, *pnEnd) of stream pixels [nX, nX + nCount).
bool PlacedSpan(const CupsRasterStream& stream, uint32_t nX, uint32_t nCount, int64_t* pnBegin,
                int64_t* pnEnd) {
  *pnBegin = std::max<int64_t>(static_cast<int64_t>(nX) - stream.nLeft, stream.nFirst);
  *pnEnd = std::min<int64_t>(static_cast<int64_t>(nX) + nCount - stream.nLeft, stream.nEndColumn);
  return *pnBegin < *pnEnd;
}

// nCount stream pixels from nX, one pixel repeated.
void PutRun(const CupsRasterStream& stream, uint8_t* pLine, uint32_t nX, uint32_t nCount,
            const uint8_t* pPixel) {
  int64_t nBegin = 0;
  int64_t nEnd = 0;
  if (pLine == nullptr || !PlacedSpan(stream, nX, nCount, &nBegin, &nEnd)) return;
  uint8_t* pOut = pLine + nBegin * 3;
  const size_t nPixels = static_cast<size_t>(nEnd - nBegin);
  if (stream.bGrey || (pPixel[0] == pPixel[1] && pPixel[1] == pPixel[2])) {
    memset(pOut, pPixel[0], nPixels * 3);
    return;
  }
  for (size_t i = 0; i < nPixels; ++i, pOut += 3) {
    pOut[0] = pPixel[0];
    pOut[1] = pPixel[1];
    pOut[2] = pPixel[2];
  }
}

// nCount stream pixels from nX, as they are at pPixels.
void PutPixels(const CupsRasterStream& stream, uint8_t* pLine, uint32_t nX, uint32_t nCount,
               const uint8_t* pPixels) {
  int64_t nBegin = 0;
  int64_t nEnd = 0;
  if (pLine == nullptr || !PlacedSpan(stream, nX, nCount, &nBegin, &nEnd)) return;
  uint8_t* pOut = pLine + nBegin * 3;
  const size_t nSkip = static_cast<size_t>(nBegin + stream.nLeft - nX);
  const size_t nPixels = static_cast<size_t>(nEnd - nBegin);
  if (!stream.bGrey) {
    memcpy(pOut, pPixels + nSkip * 3, nPixels * 3);
    return;
  }
  const uint8_t* pGrey = pPixels + nSkip;
  for (size_t i = 0; i < nPixels; ++i, pOut += 3) pOut[0] = pOut[1] = pOut[2] = pGrey[i];
}

// The runs of one compressed line, after its repeat count.
bool DecodeRuns(CupsRasterStream* pStream, uint8_t* pLine) {
  const uint32_t nBpp = pStream->nBytesPerPixel;
  const uint32_t nPixels = pStream->nPixels;
  for (uint32_t nX = 0; nX < nPixels;) {
    if (!Need(pStream, 1)) return false;
    const uint8_t byCode = pStream->vInput[pStream->nPos++];
    if (byCode == kClearToEnd) {
      static const uint8_t s_abyWhite[3] = {kWhite, kWhite, kWhite};
      PutRun(*pStream, pLine, nX, nPixels - nX, s_abyWhite);
      return true;
    }
    if (byCode > kClearToEnd) {
      const uint32_t nCount = std::min<uint32_t>(257u - byCode, nPixels - nX);
      if (!Need(pStream, static_cast<size_t>(nCount) * nBpp)) return false;
      PutPixels(*pStream, pLine, nX, nCount, pStream->vInput.data() + pStream->nPos);
      pStream->nPos += static_cast<size_t>(nCount) * nBpp;
      nX += nCount;
    } else {
      const uint32_t nCount = std::min<uint32_t>(byCode + 1u, nPixels - nX);
      if (!Need(pStream, nBpp)) return false;
      PutRun(*pStream, pLine, nX, nCount, pStream->vInput.data() + pStream->nPos);
      pStream->nPos += nBpp;
      nX += nCount;
    }
  }
  return true;
}

// An uncompressed line: the whole pixels the input holds at a time.
bool DecodeRaw(CupsRasterStream* pStream, uint8_t* pLine) {
  const uint32_t nBpp = pStream->nBytesPerPixel;
  for (uint32_t nX = 0; nX < pStream->nPixels;) {
    if (!Need(pStream, nBpp)) return false;
    const size_t nHave = (pStream->nEnd - pStream->nPos) / nBpp;
    const uint32_t nCount =
        static_cast<uint32_t>(std::min<size_t>(nHave, pStream->nPixels - nX));
    PutPixels(*pStream, pLine, nX, nCount, pStream->vInput.data() + pStream->nPos);
    pStream->nPos += static_cast<size_t>(nCount) * nBpp;
    nX += nCount;
  }
  return true;
}

// Uncompressed RGB lines through the scatter read, nLines of them, one
// after the other at pFirst, nStride bytes apart. Their bytes map one to one
// onto the placed lines: those the read-ahead holds are placed from it, the
// rest are read straight into their place, the lines of a call in one read
// when the input has them, and the bytes no column shows go to the
// read-ahead, empty by then, which drops them. Returns the lines read whole.
uint32_t DecodeRawLinesInPlace(CupsRasterStream* pStream, uint8_t* pFirst, size_t nStride,
                               uint32_t nLines) {
  const size_t nLineBytes = static_cast<size_t>(pStream->nPixels) * 3;
  const size_t nTotal = nLineBytes * nLines;
  // Stream bytes [nShownBegin, nShownEnd) of a line land at byte - nShift of its placed line.
  const int64_t nShift = static_cast<int64_t>(pStream->nLeft) * 3;
  size_t nShownBegin = static_cast<size_t>(pStream->nFirst * 3 + nShift);
  size_t nShownEnd = static_cast<size_t>(pStream->nEndColumn * 3 + nShift);
  if (pStream->nFirst >= pStream->nEndColumn) nShownBegin = nShownEnd = nLineBytes;
  const auto PlacedAt = [&](size_t nByte) {
    return pFirst + nStride * (nByte / nLineBytes) + (static_cast<int64_t>(nByte % nLineBytes) - nShift);
  };
  // What the read-ahead holds.
  const size_t nHave = std::min(nTotal, pStream->nEnd - pStream->nPos);
  const uint8_t* pHave = pStream->vInput.data() + pStream->nPos;
  for (size_t nLine = 0; nLine * nLineBytes < nHave; ++nLine) {
    const size_t nBase = nLine * nLineBytes;
    const size_t nBegin = nBase + nShownBegin;
    const size_t nEnd = std::min(nBase + nShownEnd, nHave);
    if (nBegin < nEnd) memcpy(PlacedAt(nBegin), pHave + nBegin, nEnd - nBegin);
  }
  pStream->nPos += nHave;
  size_t nDone = nHave;
  if (nDone < nTotal) {
    pStream->nPos = pStream->nEnd = 0;
    if (pStream->bInputEnded) return static_cast<uint32_t>(nDone / nLineBytes);
  }
  uint8_t* const pDrop = pStream->vInput.data();
  const size_t nDropMax = pStream->vInput.size();
  constexpr int kMaxVectors = 64;
  while (nDone < nTotal) {
    iovec aVectors[kMaxVectors];
    int nVectors = 0;
    for (size_t nAt = nDone; nAt < nTotal && nVectors < kMaxVectors;) {
      const size_t nInLine = nAt % nLineBytes;
      const size_t nLineEnd = nAt - nInLine + nLineBytes;
      size_t nBytes = 0;
      if (nInLine >= nShownBegin && nInLine < nShownEnd) {
        nBytes = nShownEnd - nInLine;
        aVectors[nVectors].iov_base = PlacedAt(nAt);
      } else {
        const size_t nDropEnd = nInLine < nShownBegin ? nAt - nInLine + nShownBegin : nLineEnd;
        nBytes = std::min(nDropEnd - nAt, nDropMax);
        aVectors[nVectors].iov_base = pDrop;
      }
      aVectors[nVectors].iov_len = nBytes;
      ++nVectors;
      nAt += nBytes;
    }
    const ssize_t nRead = pStream->pfnReadv(pStream->pContext, aVectors, nVectors);
    if (nRead <= 0) {
      pStream->bInputEnded = true;
      break;
    }
    nDone += static_cast<size_t>(nRead);
  }
  return static_cast<uint32_t>(nDone / nLineBytes);
}

// White where no stream pixel lands on the placed line.
void WhitenMargins(const CupsRasterStream& stream, uint8_t* pLine) {
  memset(pLine, kWhite, static_cast<size_t>(stream.nFirst) * 3);
  memset(pLine + stream.nEndColumn * 3, kWhite,
         static_cast<size_t>(stream.nWidth - stream.nEndColumn) * 3);
}

}  // namespace

CupsRasterStream::~CupsRasterStream() {
  if (pRaster != nullptr) cupsRasterClose(pRaster);
}

int OpenRasterStreamIO(CupsRasterStream* pStream, RasterReadFn pfnRead, void* pContext,
                       RasterReadvFn pfnReadv) {
  if (pStream->pRaster != nullptr) cupsRasterClose(pStream->pRaster);
  pStream->pRaster = nullptr;
  pStream->pfnRead = pfnRead;
  pStream->pfnReadv = pfnReadv;
  pStream->pContext = pContext;
  pStream->vInput.assign(kInputBytes, 0);
  pStream->nPos = pStream->nEnd = 0;
  pStream->bInputEnded = false;
  pStream->nLinesLeft = 0;
  // The sync word says how long a page header is; Apple raster has a file
  // header of 8 more bytes after it.
  uint32_t nSync = 0;
  if (Need(pStream, sizeof nSync)) memcpy(&nSync, pStream->vInput.data(), sizeof nSync);
  size_t nFileHeader = sizeof nSync;
  pStream->bCompressed = false;
  pStream->nHeaderBytes = sizeof(cups_page_header2_t);
  switch (nSync) {
    case CUPS_RASTER_SYNCv1:
    case CUPS_RASTER_REVSYNCv1:
      pStream->nHeaderBytes = sizeof(cups_page_header_t);
      break;
    case CUPS_RASTER_SYNCv2:
    case CUPS_RASTER_REVSYNCv2:
      pStream->bCompressed = true;
      break;
    case CUPS_RASTER_SYNCapple:
    case CUPS_RASTER_REVSYNCapple:
      pStream->bCompressed = true;
      pStream->nHeaderBytes = 32;
      nFileHeader += 8;
      break;
    default:
      break;
  }
  pStream->nWindow = nFileHeader;
  pStream->pRaster = cupsRasterOpenIO(ReadWindow, pStream, CUPS_RASTER_READ);
  pStream->nWindow = 0;
  return pStream->pRaster != nullptr ? 0 : -1;
}

int OpenRasterStream(CupsRasterStream* pStream, int fd) {
  pStream->fd = fd;
  return OpenRasterStreamIO(pStream, ReadDescriptor, &pStream->fd, ReadvDescriptor);
}

bool ReadRasterHeader(CupsRasterStream* pStream, cups_page_header2_t* pHeader) {
  if (pStream->pRaster == nullptr) return false;
  pStream->nLinesLeft = 0;
  pStream->nWindow = pStream->nHeaderBytes;
  const bool bRead = cupsRasterReadHeader2(pStream->pRaster, pHeader) != 0;
  pStream->nWindow = 0;
  return bRead;
}

int StartPageLines(CupsRasterStream* pStream, const cups_page_header2_t& header,
                   const PagePlacement& placement) {
  pStream->nLinesLeft = 0;
  pStream->nRepeats = 0;
  pStream->bLineFailed = false;
  const bool bGrey = header.cupsColorSpace == CUPS_CSPACE_W ||
                     header.cupsColorSpace == CUPS_CSPACE_SW;
  const uint32_t nBpp = bGrey ? 1 : 3;
  if (header.cupsBitsPerColor != 8 || header.cupsBitsPerPixel != nBpp * 8 ||
      header.cupsColorOrder != CUPS_ORDER_CHUNKED || header.cupsWidth == 0 ||
      header.cupsBytesPerLine / nBpp != header.cupsWidth ||
      header.cupsBytesPerLine % nBpp != 0 || placement.nWidth < 0) {
    return -1;
  }
  pStream->bGrey = bGrey;
  pStream->nBytesPerPixel = nBpp;
  pStream->nPixels = header.cupsWidth;
  pStream->nLinesLeft = header.cupsHeight;
  pStream->nLeft = placement.nLeft;
  pStream->nWidth = placement.nWidth;
  pStream->nFirst = std::clamp<int64_t>(-static_cast<int64_t>(placement.nLeft), 0, placement.nWidth);
  pStream->nEndColumn = std::clamp<int64_t>(
      static_cast<int64_t>(header.cupsWidth) - placement.nLeft, pStream->nFirst, placement.nWidth);
  pStream->vRepeat.resize(static_cast<size_t>(placement.nWidth) * 3);
  return 0;
}

bool ReadPlacedLine(CupsRasterStream* pStream, uint8_t* pOut) {
  if (pStream->nLinesLeft == 0 || pStream->bLineFailed) return false;
  const size_t nLineBytes = static_cast<size_t>(pStream->nWidth) * 3;
  if (pStream->nRepeats > 0) {
    if (pOut != nullptr) memcpy(pOut, pStream->vRepeat.data(), nLineBytes);
    --pStream->nRepeats;
    --pStream->nLinesLeft;
    return true;
  }
  bool bRead = false;
  uint8_t* pLine = pOut;
  if (!pStream->bCompressed) {
    if (pLine != nullptr) WhitenMargins(*pStream, pLine);
    bRead = pLine != nullptr && !pStream->bGrey && pStream->pfnReadv != nullptr
                ? DecodeRawLinesInPlace(pStream, pLine, 0, 1) == 1
                : DecodeRaw(pStream, pLine);
  } else if (Need(pStream, 1)) {
    const uint32_t nCount = pStream->vInput[pStream->nPos++] + 1u;
    // A line given several times is kept for the lines after it.
    if (nCount > 1) pLine = pStream->vRepeat.data();
    if (pLine != nullptr) WhitenMargins(*pStream, pLine);
    bRead = DecodeRuns(pStream, pLine);
    if (bRead && nCount > 1) {
      pStream->nRepeats = nCount - 1;
      if (pOut != nullptr) memcpy(pOut, pLine, nLineBytes);
    }
  }
  if (!bRead) {
    pStream->bLineFailed = true;
    return false;
  }
  --pStream->nLinesLeft;
  return true;
}

uint32_t ReadPlacedLines(CupsRasterStream* pStream, uint8_t* pFirst, size_t nStride, uint32_t nLines) {
  if (pStream->bCompressed || pStream->bGrey || pStream->pfnReadv == nullptr) {
    uint32_t nRead = 0;
    while (nRead < nLines && ReadPlacedLine(pStream, pFirst + nStride * nRead)) ++nRead;
    return nRead;
  }
  if (pStream->bLineFailed) return 0;
  nLines = std::min(nLines, pStream->nLinesLeft);
  for (uint32_t i = 0; i < nLines; ++i) WhitenMargins(*pStream, pFirst + nStride * i);
  const uint32_t nRead = DecodeRawLinesInPlace(pStream, pFirst, nStride, nLines);
  pStream->nLinesLeft -= nRead;
  if (nRead < nLines) pStream->bLineFailed = true;
  return nRead;
}
