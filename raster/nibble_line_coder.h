// The fine-class plane line coder (4 bits per pixel): nine-level reduction
// with folded 00/FF runs, then period-1/2/3 byte patterns.
#pragma once

#include <cstdint>

// Codes nLength bytes of pSrc into pDst (at most nLength bytes); every byte
// written is added to *pChecksum. Returns the number of bytes written.
// Lines longer than the 4100-byte code buffer are coded in pieces of 4100
// bytes whose outputs follow each other.
[[nodiscard]] int CompressNibbleLine(const uint8_t* pSrc, uint8_t* pDst, int nLength, uint8_t* pChecksum);

// Stage 1: level reduction and run codes; returns the number of codes, at
// most nLength (pCodes needs room for nLength bytes).
int CodeNibblePairs(const uint8_t* pSrc, uint8_t* pCodes, int nLength);

// The ways stage 1 can go, all with the same codes: a byte at a time with
// long runs a word at a time (kStepwise); a branch-free table step per byte
// over four stretches of the line side by side (kMachine, lines up to 4100
// bytes, longer ones as kAuto); or (kAuto, what CodeNibblePairs does) the
// machine for long stretches without long runs and stepwise for the rest.
enum class NibblePairWay { kAuto, kStepwise, kMachine };
int CodeNibblePairsBy(NibblePairWay eWay, const uint8_t* pSrc, uint8_t* pCodes, int nLength);
// Stage 2: byte patterns; returns the number of bytes written, at most
// nCount. pChecksum may be null.
int CodeBytePatterns(const uint8_t* pCodes, uint8_t* pDst, int nCount, uint8_t* pChecksum);

// The inverse: decodes nCoded bytes into the nLength-byte level-reduced line.
// Returns 0, or -1 when the coded bytes are malformed or do not fill the line exactly.
int DecodeNibbleLine(const uint8_t* pCoded, int nCoded, uint8_t* pDst, int nLength);
