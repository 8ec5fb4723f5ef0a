// Raster blocks: LineRecords appended one plane line at a time, each block
// closed with its line count, length, terminator and checksum and sent as the
// embedded data of one ReadImage.
#include "raster/raster_block.h"

#include <cstring>

#include "pclxl/pclxl_sink.h"
#include "pclxl/pclxl_writers.h"

namespace {

// CompressMode attribute of every ReadImage.
constexpr uint32_t kCompressModeRle = 1;

void StoreBig16(uint8_t* p, uint16_t w) {
  p[0] = static_cast<uint8_t>(w >> 8);
  p[1] = static_cast<uint8_t>(w);
}

void StoreBig32(uint8_t* p, uint32_t dw) {
  p[0] = static_cast<uint8_t>(dw >> 24);
  p[1] = static_cast<uint8_t>(dw >> 16);
  p[2] = static_cast<uint8_t>(dw >> 8);
  p[3] = static_cast<uint8_t>(dw);
}

// Empties the block for its next lines: records start after the header, and the first line, line
// count and running checksum go back to zero, while pStart and the plane parameters stay.
void ResetRasterBlock(RasterBlock* pBlock) {
  pBlock->pFill = pBlock->pStart + kBlockHeaderSize;
  pBlock->nFree = kBlockFreeStart;
  pBlock->wFirstLine = 0;
  pBlock->wLineCount = 0;
  pBlock->byChecksum = 0;
}

}  // namespace

// Binds pBuffer to the block and writes the header bytes that stay fixed. Bytes 6 to 11 (line
// count and length) are left for FlushPlaneBlock, and a fine block stores zero symbol bits and
// history whatever is passed.
void PrepareRasterBlock(RasterBlock* pBlock, uint8_t* pBuffer, uint8_t byPlane, bool bFine,
                        uint8_t bySymbolBits, uint8_t byHistory, uint16_t wLineBytes) {
  pBlock->pStart = pBuffer;
  pBlock->byPlane = byPlane;
  pBlock->bFine = bFine ? 1 : 0;
  pBlock->bySymbolBits = bFine ? 0 : bySymbolBits;
  pBlock->byHistory = bFine ? 0 : byHistory;
  pBlock->wLineBytes = wLineBytes;

  pBuffer[0] = 0;
  pBuffer[1] = bFine ? kBlockClassFine : kBlockClassNormal;
  pBuffer[2] = pBlock->byHistory;
  pBuffer[3] = pBlock->bySymbolBits;
  StoreBig16(pBuffer + 4, wLineBytes);
  pBuffer[6] = 0;
  pBuffer[7] = 0;
  pBuffer[12] = 0;
  pBuffer[13] = 0;
  ResetRasterBlock(pBlock);
}

// A record is a 2-byte length, the data zero-padded to a multiple of 4, then the length again. For
// example, 5 coded bytes take 8 data bytes, so the record is 12 bytes and nFree drops by 12. The
// checksum adds byCodedSum and each length byte twice, since the length appears twice; the padding
// adds nothing.
int AppendCodedLine(PclSink* pSink, RasterBlock* pBlock, const uint8_t* pCoded, int nCoded,
                    uint8_t byCodedSum, uint16_t wLine) {
  // A rejected line leaves the block untouched.
  if (nCoded < 0 || nCoded > kBlockCodedLineMax) return -1;
  uint8_t* pData = pBlock->pFill + 2;
  std::memcpy(pData, pCoded, static_cast<size_t>(nCoded));
  if (pBlock->wLineCount == 0) pBlock->wFirstLine = wLine;
  const uint16_t wCoded = static_cast<uint16_t>(nCoded);

  // The data field takes a multiple of 4 bytes; the length stands on both sides.
  const uint32_t nPadded = (static_cast<uint32_t>(wCoded) + 3u) & ~3u;
  std::memset(pData + wCoded, 0, nPadded - wCoded);
  StoreBig16(pBlock->pFill, wCoded);
  StoreBig16(pData + nPadded, wCoded);
  const unsigned nLengthSum = (wCoded >> 8) + (wCoded & 0xFFu);
  pBlock->byChecksum = static_cast<uint8_t>(pBlock->byChecksum + byCodedSum + 2u * nLengthSum);

  const int32_t nRecord = static_cast<int32_t>(nPadded) + 4;
  pBlock->nFree -= nRecord;
  pBlock->pFill += nRecord;
  ++pBlock->wLineCount;

  // The block is sent and reset once its free space falls to kBlockFlushFree, so the next line
  // opens a fresh block.
  if (pBlock->nFree <= kBlockFlushFree) FlushPlaneBlock(pSink, pBlock);
  return 0;
}

// The attributes and ReadImage go to the sink before the embedded data. Two zero terminator bytes
// follow the last record, then a checksum byte that brings the sum of header bytes 0 to 11, the
// records and itself to zero modulo 256.
void FlushPlaneBlock(PclSink* pSink, RasterBlock* pBlock) {
  const uint32_t nLength = static_cast<uint32_t>(kBlockLengthBase - pBlock->nFree);

  WriteStartLineAttr(pSink, pBlock->wFirstLine);
  WriteBlockHeightAttr(pSink, pBlock->wLineCount);
  WriteCompressModeAttr(pSink, kCompressModeRle);
  WritePlaneAttr(pSink, pBlock->byPlane);
  WriteReadImage(pSink);

  uint8_t* pStart = pBlock->pStart;
  StoreBig16(pStart + 6, pBlock->wLineCount);
  StoreBig32(pStart + 8, nLength);
  pBlock->pFill[0] = 0;
  pBlock->pFill[1] = 0;

  uint8_t bySum = pBlock->byChecksum;
  for (int i = 0; i < 12; ++i) bySum = static_cast<uint8_t>(bySum + pStart[i]);
  pBlock->pFill[2] = static_cast<uint8_t>(0u - bySum);

  WriteEmbeddedData(pSink, nLength, pStart);
  ResetRasterBlock(pBlock);
}
