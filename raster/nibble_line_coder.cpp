// The fine-class plane line coder: stage 1 turns the line into level codes
// in a private buffer, stage 2 replaces byte patterns among those codes.
#include "raster/nibble_line_coder.h"

#include <array>

namespace {

// The private buffer of stage-1 codes: one code per input byte at most.
constexpr int kCodeBufferSize = 4100;

}  // namespace

int CompressNibbleLine(const uint8_t* pSrc, uint8_t* pDst, int nLength, uint8_t* pChecksum) {
  if (pSrc == nullptr || pDst == nullptr || nLength <= 0) return 0;
  std::array<uint8_t, kCodeBufferSize> abyCodes;
  // A line longer than the buffer is coded piece by piece. The items of each
  // piece stand on their own, so the pieces' output simply follows each other.
  int nOut = 0;
  for (int nDone = 0; nDone < nLength; nDone += kCodeBufferSize) {
    const int nPiece = nLength - nDone < kCodeBufferSize ? nLength - nDone : kCodeBufferSize;
    const int nCodes = CodeNibblePairs(pSrc + nDone, abyCodes.data(), nPiece);
    nOut += CodeBytePatterns(abyCodes.data(), pDst + nOut, nCodes, pChecksum);
  }
  return nOut;
}
