// The normal-class plane line coder (1 bit per pixel): repeat runs, history
// runs and literals over symbols of W bits, history distance D.
#pragma once

#include <cstdint>

// Codes nLength bytes of pSrc into pDst; every byte written is added to
// *pChecksum. Returns the number of bytes written: at most nLength + 20, as
// items that would pass that size are not written and the line is sent as one
// literal run instead. The coder never writes more than
// BitLineCodedBound(nLength, W) bytes.
// W must lie in 1 to 24 and not leave 7 as W mod 8; D in 1 to 64. Returns -1
// for other parameters, a negative length or a null pointer.
[[nodiscard]] int CompressBitLine(const uint8_t* pSrc, uint8_t* pDst, int nLength, uint8_t* pChecksum,
                    int nSymbolBits, int nHistory);

// Room the destination of CompressBitLine needs: nLength + 20, or the size
// of the replacement literal when that is larger (only for very long lines).
int BitLineCodedBound(int nLength, int nSymbolBits);

// The inverse: decodes nCoded bytes back into the nLength-byte line.
// Returns 0, or -1 when the coded bytes are malformed or do not fill the line
// exactly: ceil(8 * nLength / W) symbols, whose bits past the line are zero.
int DecodeBitLine(const uint8_t* pCoded, int nCoded, uint8_t* pDst, int nLength,
                  int nSymbolBits, int nHistory);
