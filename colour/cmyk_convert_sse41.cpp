// SSE4.1 colour rule, one run colour at a time with the four components in
// the lanes: the tetrahedron's four corner nodes (C, M, Y, K as 16-bit
// words) are weighted and summed in 16-bit lanes, then divided exactly in
// single precision (a sum below 65536 over a divisor of 226..229 is never
// within rounding of the next integer). This file is compiled with
// -msse4.1 and calls no inline functions of shared headers, so no SSE4.1
// code can stand in for a portable copy at link time.
#include "colour/cmyk_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstring>

namespace {

inline __m128i LoadNode(const uint8_t* pNode) {
  return _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pNode)), _mm_set1_epi16(0x00FF));
}

// The grid index (high nibble) and fraction in sixteenths; 255 lands on the
// last node (index 15, fraction 16).
inline uint32_t Fraction(uint32_t nValue) { return (nValue & 15) + (nValue == 255 ? 1 : 0); }

// C, M, Y, K of one interpolated colour as the low four bytes.
inline uint32_t Interpolate(const ColourBatch& batch, uint32_t r, uint32_t g, uint32_t b) {
  const uint32_t nTetra = (Fraction(r) * 17 + Fraction(g)) * 17 + Fraction(b);
  const uint64_t nEntry = batch.pCorners[nTetra];
  const uint32_t nOffsets = static_cast<uint32_t>(nEntry >> 32);
  const uint32_t nDivisor = nOffsets >> 24;
  const uint8_t* pBase = batch.pTable + ((r >> 4) * 289 + (g >> 4) * 17 + (b >> 4)) * 8;
  const uint8_t* apNode[4] = {pBase, pBase + (nOffsets & 0xFFF), pBase + ((nOffsets >> 12) & 0xFFF),
                              pBase + kFarCornerBytes};
  __m128i vSum = _mm_set1_epi16(static_cast<short>(nDivisor / 2));
  for (int c = 0; c < 4; ++c) {
    const short nWeight = static_cast<short>((nEntry >> (8 * c)) & 0xFF);
    vSum = _mm_add_epi16(vSum, _mm_mullo_epi16(LoadNode(apNode[c]), _mm_set1_epi16(nWeight)));
  }
  const __m128 vQuotient =
      _mm_div_ps(_mm_cvtepi32_ps(_mm_cvtepu16_epi32(vSum)), _mm_set1_ps(static_cast<float>(nDivisor)));
  const __m128i vWords = _mm_packus_epi32(_mm_cvttps_epi32(vQuotient), _mm_setzero_si128());
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(vWords, vWords)));
}

}  // namespace

void ConvertColourBatchSse41(const ColourBatch& batch, uint8_t* pC, uint8_t* pM, uint8_t* pY,
                             uint8_t* pK) {
  uint32_t nBlack;
  memcpy(&nBlack, batch.abyBlack, sizeof nBlack);
  for (int i = 0; i < batch.nCount; ++i) {
    const uint32_t r = batch.pR[i];
    const uint32_t g = batch.pG[i];
    const uint32_t b = batch.pB[i];
    uint32_t nCmyk;
    if ((r & g & b) == 255) {
      nCmyk = 0;  // white prints nothing
    } else if ((r | g | b) == 0) {
      nCmyk = nBlack;
    } else {
      nCmyk = Interpolate(batch, r, g, b);
    }
    pC[i] = static_cast<uint8_t>(nCmyk);
    pM[i] = static_cast<uint8_t>(nCmyk >> 8);
    pY[i] = static_cast<uint8_t>(nCmyk >> 16);
    pK[i] = static_cast<uint8_t>(nCmyk >> 24);
  }
}

#endif
