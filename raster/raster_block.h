// One plane's raster block: the coded lines of consecutive page lines of one
// plane, sent as the embedded data of one ReadImage. Values inside the block
// are big-endian.
#pragma once

#include <cstdint>

#include "raster/raster_wire.h"

struct PclSink;

// Block layout (the header bytes: raster/raster_wire.h).
constexpr int kBlockBufferSize = 32768;   // one block buffer in the work area
constexpr int kBlockFreeStart = 32754;    // free count of an empty block
constexpr int kBlockLengthBase = 32771;   // length = kBlockLengthBase - free
constexpr int kBlockFlushFree = 5767;     // a block is written once free drops to this

struct RasterBlock {
  uint8_t* pStart;        // block buffer (header first)
  uint8_t* pFill;         // where the next LineRecord goes
  int32_t nFree;          // free count
  uint16_t wFirstLine;    // page line of the first record
  uint16_t wLineCount;    // records in the block
  uint8_t byChecksum;     // running 8-bit sum of the block's bytes
  uint8_t byPlane;        // plane number on the wire: K 0, C 1, M 2, Y 3
  uint8_t bFine;          // 1: nibble coder, 0: bit coder
  uint8_t bySymbolBits;   // W of the bit coder (normal class)
  uint8_t byHistory;      // D of the bit coder (normal class)
  uint16_t wLineBytes;    // A: bytes of one uncoded plane line
};

// Sets up an empty block in pBuffer (kBlockBufferSize bytes) for a plane line
// of nLineBytes bytes: header bytes 0 to 5, 12 and 13, fill position, free
// count and checksum. bySymbolBits and byHistory are ignored in the fine class.
void PrepareRasterBlock(RasterBlock* pBlock, uint8_t* pBuffer, uint8_t byPlane, bool bFine,
                        uint8_t bySymbolBits, uint8_t byHistory, uint16_t wLineBytes);

// The longest coded line a block takes: it always has room for it, as a
// block is written once its free count drops to kBlockFlushFree.
constexpr int kBlockCodedLineMax = kBlockFlushFree - 8;

// Appends a plane line coded beforehand (nCoded bytes whose 8-bit sum is
// byCodedSum) as a LineRecord at the fill position. The block is written at
// once when free drops to kBlockFlushFree or below. 0, or -1 for a negative
// or overlong length; the block is then unchanged.
[[nodiscard]] int AppendCodedLine(PclSink* pSink, RasterBlock* pBlock, const uint8_t* pCoded,
                                  int nCoded, uint8_t byCodedSum, uint16_t wLine);

// Writes the block as one ReadImage with its attribute list, then empties it.
void FlushPlaneBlock(PclSink* pSink, RasterBlock* pBlock);
