// The normal-class plane line coder (1 bit per pixel): repeat runs, history
// runs and literals over symbols of W bits, history distance D.
#pragma once

#include <cstdint>

// Codes nLength bytes of pSrc into pDst; every byte written is added to
// *pChecksum. Returns the number of bytes written (at most nLength + 20 after
// the final check; the items before it may take up to a third more).
int CompressBitLine(const uint8_t* pSrc, uint8_t* pDst, int nLength, uint8_t* pChecksum,
                    int nSymbolBits, int nHistory);

// The inverse: decodes nCoded bytes back into the nLength-byte line.
// Returns 0, or -1 when the coded bytes are malformed or do not fill the line exactly.
int DecodeBitLine(const uint8_t* pCoded, int nCoded, uint8_t* pDst, int nLength,
                  int nSymbolBits, int nHistory);
