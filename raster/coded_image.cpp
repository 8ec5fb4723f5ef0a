// The coded lines of a page image: runs of lines, compressed, in chunks.
#include "raster/coded_image.h"

#include <cstring>
#include <new>

#include <zstd.h>

namespace {

// Highest page line count the wire can number.
constexpr int32_t kMaxImageLines = 65536;
// The compression level: the fastest of the positive ones, so that the
// caller's thread, which packs the lines, keeps up with the coders.
constexpr int kPackLevel = 1;
// The compressor's window: a run is about 100 KB; a window of half that
// halves the compressor's block tables for a few percent of the bytes.
constexpr int kPackWindowLog = 16;

// Counts the plane flags set in byFlags; each such plane has a three-byte head (length low, length
// high, sum) in a raw run, which ReadRawRun uses to check room before reading the heads.
int InkedPlanes(uint8_t byFlags) {
  int nInked = 0;
  for (const PlaneLayout& layout : kPlanes) nInked += (byFlags & layout.byFlag) ? 1 : 0;
  return nInked;
}

// A line's length on file when its coder refused it.
constexpr uint16_t kRefusedLength = 0xFFFF;

}  // namespace

// One zstd compression context and one decompression context; NewRunCompressor makes both and
// RunCompressorFree frees both with the object.
struct RunCompressor {
  ZSTD_CCtx* pCompress = nullptr;
  ZSTD_DCtx* pExpand = nullptr;
};

void RunCompressorFree::operator()(RunCompressor* p) const {
  if (p == nullptr) return;
  ZSTD_freeCCtx(p->pCompress);
  ZSTD_freeDCtx(p->pExpand);
  delete p;
}

RunCompressorPtr NewRunCompressor() {
  RunCompressorPtr pCompressor(new (std::nothrow) RunCompressor);
  if (!pCompressor) return pCompressor;
  pCompressor->pCompress = ZSTD_createCCtx();
  pCompressor->pExpand = ZSTD_createDCtx();
  // Either context missing or either parameter refused gives back an empty pointer; the reset runs
  // RunCompressorFree on whatever was made.
  if (pCompressor->pCompress == nullptr || pCompressor->pExpand == nullptr ||
      ZSTD_isError(ZSTD_CCtx_setParameter(pCompressor->pCompress, ZSTD_c_compressionLevel,
                                          kPackLevel)) ||
      ZSTD_isError(ZSTD_CCtx_setParameter(pCompressor->pCompress, ZSTD_c_windowLog,
                                          kPackWindowLog))) {
    pCompressor.reset();
  }
  return pCompressor;
}

size_t PackedRunBound(size_t nRawBytes) { return ZSTD_compressBound(nRawBytes); }

size_t PackRun(RunCompressor* pCompressor, const uint8_t* pRaw, size_t nRaw, uint8_t* pPacked,
               size_t nRoom) {
  // ZSTD_compress2 uses the level and window set in NewRunCompressor; a zstd error, such as nRoom
  // being too small, comes back as 0.
  const size_t nPacked = ZSTD_compress2(pCompressor->pCompress, pPacked, nRoom, pRaw, nRaw);
  return ZSTD_isError(nPacked) ? 0 : nPacked;
}

bool UnpackRun(RunCompressor* pCompressor, const CodedRun& run, const uint8_t* pPacked,
               uint8_t* pRaw) {
  const size_t nRaw =
      ZSTD_decompressDCtx(pCompressor->pExpand, pRaw, run.nRawBytes, pPacked, run.nPackedBytes);
  // A frame that expands to fewer bytes than the run records is refused as well as one that fails.
  return !ZSTD_isError(nRaw) && nRaw == run.nRawBytes;
}

bool ResetCodedImage(CodedImage* pImage, int32_t nLines) {
  // A count of 65536 still lets every line be numbered by the uint16_t wFirstLine (0 .. 65535).
  if (nLines < 0 || nLines > kMaxImageLines) return false;
  pImage->nLines = nLines;
  pImage->aRuns.clear();
  pImage->nChunk = 0;
  pImage->nUsed = 0;
  return true;
}

size_t RawRunBound(int32_t nLines, int32_t nCodedRoom) {
  // Worst case per line: one flag byte, a three-byte head for every plane and nCodedRoom bytes for
  // every plane, so a run's bound is that times nLines.
  const size_t nLine = 1 + 3 * kPlaneCount + kPlaneCount * static_cast<size_t>(nCodedRoom);
  return static_cast<size_t>(nLines < 0 ? 0 : nLines) * nLine;
}

size_t WriteRawRun(const CodedLine* aLines, int32_t nLines, const uint8_t* pCoded, size_t nRoom,
                   uint8_t* pRaw) {
  uint8_t* pOut = pRaw;
  for (int32_t i = 0; i < nLines; ++i) {
    const CodedLine& line = aLines[i];
    *pOut++ = line.byFlags;
    for (int p = 0; p < kPlaneCount; ++p) {
      if ((line.byFlags & kPlanes[p].byFlag) == 0) continue;
      // A refused line (negative length) is written as kRefusedLength with no bytes after it;
      // ReadRawRun turns it back into -1.
      const uint16_t wLength =
          line.anLength[p] < 0 ? kRefusedLength : static_cast<uint16_t>(line.anLength[p]);
      *pOut++ = static_cast<uint8_t>(wLength);
      *pOut++ = static_cast<uint8_t>(wLength >> 8);
      *pOut++ = line.abySum[p];
    }
    // The coded bytes follow all of the line's heads: planes with ink and a positive length, in
    // plane order, each copied from its own nRoom slot.
    const uint8_t* pPlanes = pCoded + static_cast<size_t>(i) * kPlaneCount * nRoom;
    for (int p = 0; p < kPlaneCount; ++p) {
      if ((line.byFlags & kPlanes[p].byFlag) == 0 || line.anLength[p] <= 0) continue;
      const size_t nLength = static_cast<size_t>(line.anLength[p]);
      memcpy(pOut, pPlanes + static_cast<size_t>(p) * nRoom, nLength);
      pOut += nLength;
    }
  }
  return static_cast<size_t>(pOut - pRaw);
}

bool ReadRawRun(const uint8_t* pRaw, size_t nRaw, int32_t nLines, int32_t nCodedRoom,
                CodedLine* aLines, const uint8_t** apBytes) {
  size_t nAt = 0;
  for (int32_t i = 0; i < nLines; ++i) {
    if (nAt >= nRaw) return false;
    CodedLine line;
    line.byFlags = pRaw[nAt++];
    const size_t nHead = 3 * static_cast<size_t>(InkedPlanes(line.byFlags));
    // nAt never passes nRaw here, so the subtraction cannot wrap.
    if (nRaw - nAt < nHead) return false;
    size_t nBytes = 0;
    for (int p = 0; p < kPlaneCount; ++p) {
      if ((line.byFlags & kPlanes[p].byFlag) == 0) continue;
      // The length is stored little-endian, low byte first.
      const uint16_t wLength = static_cast<uint16_t>(pRaw[nAt] | (pRaw[nAt + 1] << 8));
      line.abySum[p] = pRaw[nAt + 2];
      nAt += 3;
      if (wLength == kRefusedLength) {
        line.anLength[p] = -1;
        continue;
      }
      // A length above nCodedRoom cannot come from WriteRawRun with that room, so the bytes are
      // refused.
      if (wLength > nCodedRoom) return false;
      line.anLength[p] = wLength;
      nBytes += wLength;
    }
    if (nRaw - nAt < nBytes) return false;
    // The record is stored only once its bytes are known to be there; apBytes points into pRaw,
    // which must outlive its use.
    aLines[i] = line;
    apBytes[i] = pRaw + nAt;
    nAt += nBytes;
  }
  // Bytes left over after nLines lines also make the run invalid.
  return nAt == nRaw;
}

bool KeepCodedRun(CodedImage* pImage, const CodedRun& run, const uint8_t* pPacked) {
  // Every line of the run must lie on the page.
  const int32_t nFirst = run.wFirstLine;
  const int32_t nLast = nFirst + run.nStep * (static_cast<int32_t>(run.nLines) - 1);
  // Packed and raw sizes must both be zero (a run without ink) or both be non-zero.
  if (run.nLines == 0 || (run.nStep != 1 && run.nStep != -1) || nFirst >= pImage->nLines ||
      nLast < 0 || nLast >= pImage->nLines || (run.nPackedBytes == 0) != (run.nRawBytes == 0)) {
    return false;
  }
  CodedRun kept = run;
  const size_t nBytes = run.nPackedBytes;
  if (nBytes != 0) {
    // The run goes into the chunk being filled when it fits there whole; runs never span chunks.
    const bool bFits = !pImage->apChunks.empty() &&
                       pImage->nUsed + nBytes <= pImage->anChunkSize[pImage->nChunk];
    if (!bFits) {
      // Chunks past nChunk hold nothing of this page, because ResetCodedImage sets nChunk to 0
      // while keeping the chunks.
      const size_t nNext = pImage->apChunks.empty() ? 0 : pImage->nChunk + 1;
      // The next chunk is taken when it is large enough, else made anew.
      if (nNext == pImage->apChunks.size() || pImage->anChunkSize[nNext] < nBytes) {
        // For example, a 300 KB run gets a 300 KB chunk of its own, while a 40 KB run gets a
        // kCodedChunkBytes chunk that later runs can share.
        const size_t nSize = nBytes > kCodedChunkBytes ? nBytes : kCodedChunkBytes;
        try {
          std::unique_ptr<uint8_t[]> pChunk(new uint8_t[nSize]);
          if (nNext == pImage->apChunks.size()) {
            pImage->apChunks.push_back(std::move(pChunk));
            pImage->anChunkSize.push_back(nSize);
          } else {
            // A reused chunk that is too small is swapped for a larger one.
            pImage->apChunks[nNext] = std::move(pChunk);
            pImage->anChunkSize[nNext] = nSize;
          }
        } catch (const std::bad_alloc&) {
          return false;
        }
      }
      pImage->nChunk = nNext;
      pImage->nUsed = 0;
    }
    // The run records where its bytes sit, so CodedRunBytes can find them later.
    kept.nChunk = static_cast<uint32_t>(pImage->nChunk);
    kept.nOffset = static_cast<uint32_t>(pImage->nUsed);
    memcpy(pImage->apChunks[pImage->nChunk].get() + pImage->nUsed, pPacked, nBytes);
    pImage->nUsed += nBytes;
  }
  try {
    pImage->aRuns.push_back(kept);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

const uint8_t* CodedRunBytes(const CodedImage& image, const CodedRun& run) {
  // A run without bytes still gets a non-null pointer, so callers need no null check; no bytes are
  // read from it because nPackedBytes is 0.
  static const uint8_t s_byNone = 0;
  if (run.nPackedBytes == 0) return &s_byNone;
  return image.apChunks[run.nChunk].get() + run.nOffset;
}
