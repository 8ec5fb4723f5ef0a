// The coded lines of a page image: records by line, bytes in chunks.
#include "raster/coded_image.h"

#include <cstring>
#include <new>

namespace {

// Highest page line the wire can number.
constexpr int32_t kMaxImageLines = 65536;

// Room for nBytes more bytes in the chunk being filled, or the next one:
// the place, or null when the memory cannot be had.
uint8_t* RoomFor(CodedImage* pImage, size_t nBytes, CodedLineAt* pAt) {
  if (nBytes > kCodedChunkBytes) return nullptr;
  if (pImage->apChunks.empty() || pImage->nUsed + nBytes > kCodedChunkBytes) {
    const size_t nNext = pImage->apChunks.empty() ? 0 : pImage->nChunk + 1;
    if (nNext == pImage->apChunks.size()) {
      try {
        pImage->apChunks.emplace_back(new uint8_t[kCodedChunkBytes]);
      } catch (const std::bad_alloc&) {
        return nullptr;
      }
    }
    pImage->nChunk = nNext;
    pImage->nUsed = 0;
  }
  pAt->nChunk = static_cast<uint32_t>(pImage->nChunk);
  pAt->nOffset = static_cast<uint32_t>(pImage->nUsed);
  uint8_t* pRoom = pImage->apChunks[pImage->nChunk].get() + pImage->nUsed;
  pImage->nUsed += nBytes;
  return pRoom;
}

bool IsPageLine(const CodedImage* pImage, uint16_t wLine) {
  return static_cast<int32_t>(wLine) < pImage->nLines;
}

}  // namespace

size_t CodedLineBytes(const CodedLine& line) {
  size_t nBytes = 0;
  for (int p = 0; p < kPlaneCount; ++p) {
    if ((line.byFlags & kPlanes[p].byFlag) != 0 && line.anLength[p] > 0) {
      nBytes += static_cast<size_t>(line.anLength[p]);
    }
  }
  return nBytes;
}

bool ResetCodedImage(CodedImage* pImage, int32_t nLines) {
  if (nLines < 0 || nLines > kMaxImageLines) return false;
  try {
    pImage->aLines.assign(static_cast<size_t>(nLines), CodedLine{});
    pImage->aAt.assign(static_cast<size_t>(nLines), CodedLineAt{});
  } catch (const std::bad_alloc&) {
    pImage->nLines = 0;
    return false;
  }
  pImage->nLines = nLines;
  pImage->nChunk = 0;
  pImage->nUsed = 0;
  return true;
}

bool KeepCodedLine(CodedImage* pImage, uint16_t wLine, const CodedLine& line,
                   const uint8_t* pCoded, size_t nRoom) {
  if (!IsPageLine(pImage, wLine)) return false;
  const size_t nBytes = CodedLineBytes(line);
  for (int p = 0; p < kPlaneCount; ++p) {
    if ((line.byFlags & kPlanes[p].byFlag) != 0 && line.anLength[p] > 0 &&
        static_cast<size_t>(line.anLength[p]) > nRoom) {
      return false;
    }
  }
  CodedLineAt at;
  uint8_t* pOut = RoomFor(pImage, nBytes, &at);
  if (pOut == nullptr) return false;
  for (int p = 0; p < kPlaneCount; ++p) {
    if ((line.byFlags & kPlanes[p].byFlag) == 0 || line.anLength[p] <= 0) continue;
    const size_t nLength = static_cast<size_t>(line.anLength[p]);
    memcpy(pOut, pCoded + nRoom * static_cast<size_t>(p), nLength);
    pOut += nLength;
  }
  pImage->aLines[wLine] = line;
  pImage->aAt[wLine] = at;
  return true;
}

bool KeepPackedLine(CodedImage* pImage, uint16_t wLine, const CodedLine& line,
                    const uint8_t* pBytes, size_t nBytes) {
  if (!IsPageLine(pImage, wLine) || CodedLineBytes(line) != nBytes) return false;
  CodedLineAt at;
  uint8_t* pOut = RoomFor(pImage, nBytes, &at);
  if (pOut == nullptr) return false;
  if (nBytes != 0) memcpy(pOut, pBytes, nBytes);
  pImage->aLines[wLine] = line;
  pImage->aAt[wLine] = at;
  return true;
}

void CodedLinePlanes(const CodedImage& image, int32_t nLine, const uint8_t* apPlanes[kPlaneCount]) {
  const CodedLine& line = image.aLines[static_cast<size_t>(nLine)];
  const CodedLineAt& at = image.aAt[static_cast<size_t>(nLine)];
  // A line without bytes points at a byte of its own, never at nothing.
  static const uint8_t s_byNone = 0;
  const uint8_t* pBytes =
      image.apChunks.empty() ? &s_byNone : image.apChunks[at.nChunk].get() + at.nOffset;
  for (int p = 0; p < kPlaneCount; ++p) {
    apPlanes[p] = nullptr;
    if ((line.byFlags & kPlanes[p].byFlag) == 0) continue;
    apPlanes[p] = pBytes;
    if (line.anLength[p] > 0) pBytes += line.anLength[p];
  }
}
