// AVX2 colour rule for eight run colours at a time: the grid indexes and
// fractions are found in the lanes, then each colour's four tetrahedron
// corner nodes are loaded whole (8 bytes each), two colours to a vector,
// and weighted in pairs of corners (the words of two nodes interleaved);
// the sums are divided exactly by the reciprocal of the weight sum. Eight
// colours that are all white or black skip the interpolation. This file is
// compiled with -mavx2 and calls no inline functions of shared headers, so
// no AVX2 code can stand in for a portable copy at link time.
#include "colour/cmyk_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstring>

namespace {

constexpr int kLanes = 8;

inline __m256i LoadBytes(const uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// (sum + d / 2) / d, truncated, for sums below 65536 and divisors d of
// 226..229, given the bias d / 2 + 1/2 and the reciprocal 1 / d in single
// precision: (sum + bias) x (1 / d). The quotient's fraction is a multiple
// of 1/d, so the added 1/(2d) never reaches the next integer, and it is far
// larger than the rounding of the product, which could otherwise fall just
// short of an exact quotient (checked for every sum and divisor). The sum
// plus the bias is exact in single precision.
inline __m256i Divide(__m256i vSum, __m256 vBias, __m256 vReciprocal) {
  return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(_mm256_cvtepi32_ps(vSum), vBias), vReciprocal));
}

// The nodes of corners 0 and path 1 (or path 2 and far) of one colour with
// their words interleaved, C0 C1 M0 M1 Y0 Y1 K0 K1, for pairs of products.
inline __m128i NodePair(const uint8_t* pFirst, const uint8_t* pSecond) {
  return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pFirst)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pSecond)));
}

// The entries of colours a and b as the low 64 bits of each lane.
inline __m256i EntryPair(uint64_t nEntryA, uint64_t nEntryB) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_cvtsi64_si128(static_cast<long long>(nEntryA))),
                                 _mm_cvtsi64_si128(static_cast<long long>(nEntryB)), 1);
}

// Two colours a and b, a in the low lane: the weighted sums of their four
// corner nodes as C, M, Y, K in 32-bit lanes (at most 229 x 255).
inline __m256i CornerSums(const uint8_t* pBaseA, uint64_t nEntryA, const uint8_t* pBaseB, uint64_t nEntryB) {
  const uint32_t nOffsetsA = static_cast<uint32_t>(nEntryA >> 32);
  const uint32_t nOffsetsB = static_cast<uint32_t>(nEntryB >> 32);
  const __m256i vLow = _mm256_set1_epi16(0x00FF);
  const __m256i vNodes01 = _mm256_and_si256(
      _mm256_inserti128_si256(_mm256_castsi128_si256(NodePair(pBaseA, pBaseA + (nOffsetsA & 0xFFF))),
                              NodePair(pBaseB, pBaseB + (nOffsetsB & 0xFFF)), 1),
      vLow);
  const __m256i vNodes23 = _mm256_and_si256(
      _mm256_inserti128_si256(
          _mm256_castsi128_si256(NodePair(pBaseA + ((nOffsetsA >> 12) & 0xFFF), pBaseA + kFarCornerBytes)),
          NodePair(pBaseB + ((nOffsetsB >> 12) & 0xFFF), pBaseB + kFarCornerBytes), 1),
      vLow);
  // The weight bytes of each colour's entry as words: w0 w1 (or w2 w3) in turn.
  const __m256i vEntries = EntryPair(nEntryA, nEntryB);
  const __m256i vSpread01 = _mm256_setr_epi8(0, -1, 1, -1, 0, -1, 1, -1, 0, -1, 1, -1, 0, -1, 1, -1,
                                             0, -1, 1, -1, 0, -1, 1, -1, 0, -1, 1, -1, 0, -1, 1, -1);
  const __m256i vSpread23 = _mm256_setr_epi8(2, -1, 3, -1, 2, -1, 3, -1, 2, -1, 3, -1, 2, -1, 3, -1,
                                             2, -1, 3, -1, 2, -1, 3, -1, 2, -1, 3, -1, 2, -1, 3, -1);
  return _mm256_add_epi32(_mm256_madd_epi16(vNodes01, _mm256_shuffle_epi8(vEntries, vSpread01)),
                          _mm256_madd_epi16(vNodes23, _mm256_shuffle_epi8(vEntries, vSpread23)));
}

// Eight bytes of 0x00 or 0xFF, one per colour, from a mask of 32-bit
// lanes, repeated in the four quarters.
inline __m256i QuarterMask(__m256i vMask) {
  const __m256i vWords = _mm256_packs_epi32(vMask, vMask);
  const __m256i vBytes = _mm256_packs_epi16(vWords, vWords);
  return _mm256_permutevar8x32_epi32(vBytes, _mm256_setr_epi32(0, 4, 0, 4, 0, 4, 0, 4));
}

// The tetrahedron entry index and the base node's byte offset of eight
// colours, stored at pTetra and pBase. Found for a chunk of colours before
// any of them is interpolated, so that the loads of each colour's entry and
// nodes do not wait on the index arithmetic of their own group.
__attribute__((always_inline)) inline void IndexEight(const ColourBatch& batch, int i, uint32_t* pTetra,
                                                      uint32_t* pBase) {
  const __m256i vR = LoadBytes(batch.pR + i);
  const __m256i vG = LoadBytes(batch.pG + i);
  const __m256i vB = LoadBytes(batch.pB + i);
  const __m256i v255 = _mm256_set1_epi32(255);
  const __m256i v15 = _mm256_set1_epi32(15);
  // Grid index and fraction per axis; 255 lands on the last node (15, 16).
  const __m256i vFracR = _mm256_sub_epi32(_mm256_and_si256(vR, v15), _mm256_cmpeq_epi32(vR, v255));
  const __m256i vFracG = _mm256_sub_epi32(_mm256_and_si256(vG, v15), _mm256_cmpeq_epi32(vG, v255));
  const __m256i vFracB = _mm256_sub_epi32(_mm256_and_si256(vB, v15), _mm256_cmpeq_epi32(vB, v255));
  // x 17 and x 289 as shifts and adds.
  const auto Times17 = [](__m256i v) { return _mm256_add_epi32(_mm256_slli_epi32(v, 4), v); };
  const __m256i vTetra = _mm256_add_epi32(Times17(_mm256_add_epi32(Times17(vFracR), vFracG)), vFracB);
  const __m256i vNode = _mm256_add_epi32(
      Times17(_mm256_add_epi32(Times17(_mm256_srli_epi32(vR, 4)), _mm256_srli_epi32(vG, 4))), _mm256_srli_epi32(vB, 4));
  _mm256_store_si256(reinterpret_cast<__m256i*>(pTetra), vTetra);
  _mm256_store_si256(reinterpret_cast<__m256i*>(pBase), _mm256_slli_epi32(vNode, 3));  // 8 bytes a node
}

// Eight colours: C, M, Y, K as 8 bytes each in the four quarters, with
// their indexes from IndexEight at anTetra and anBase.
// vBlackValues: the job's black C, M, Y, K, 8 bytes each.
__attribute__((always_inline)) inline __m256i ConvertEight(const ColourBatch& batch, int i, __m256i vBlackValues,
                                                           const uint32_t* anTetra, const uint32_t* anBase) {
  const __m256i vR = LoadBytes(batch.pR + i);
  const __m256i vG = LoadBytes(batch.pG + i);
  const __m256i vB = LoadBytes(batch.pB + i);
  const __m256i v255 = _mm256_set1_epi32(255);

  const __m256i vAnd = _mm256_and_si256(_mm256_and_si256(vR, vG), vB);
  const __m256i vOr = _mm256_or_si256(_mm256_or_si256(vR, vG), vB);
  const __m256i vWhite = _mm256_cmpeq_epi32(vAnd, v255);
  const __m256i vBlack = _mm256_cmpeq_epi32(vOr, _mm256_setzero_si256());
  __m256i vBytes = _mm256_setzero_si256();
  if (_mm256_movemask_epi8(_mm256_or_si256(vWhite, vBlack)) != -1) {
    // Bias and reciprocal of each divisor at the lane of its low three bits
    // (226..229 are lanes 2..5), which is all a lane permutation looks at.
    const __m256 vReciprocals =
        _mm256_setr_ps(0.0f, 0.0f, 1.0f / 226, 1.0f / 227, 1.0f / 228, 1.0f / 229, 0.0f, 0.0f);
    const __m256 vBiases = _mm256_setr_ps(0.0f, 0.0f, 113.5f, 113.5f, 114.5f, 114.5f, 0.0f, 0.0f);
    // The divisor (the entry's top byte) over each colour's four lanes.
    const __m256i vSpreadDivisor = _mm256_setr_epi8(7, -1, -1, -1, 7, -1, -1, -1, 7, -1, -1, -1, 7, -1, -1, -1,
                                                    7, -1, -1, -1, 7, -1, -1, -1, 7, -1, -1, -1, 7, -1, -1, -1);
    // Colours j and j + 4 share a vector; each sum is divided by its
    // colour's weight sum, rounded as (sum + d / 2) / d.
    __m256i avQuotient[4];
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
      const uint64_t nEntryA = batch.pCorners[anTetra[j]];
      const uint64_t nEntryB = batch.pCorners[anTetra[j + 4]];
      const __m256i vSums = CornerSums(batch.pTable + anBase[j], nEntryA, batch.pTable + anBase[j + 4], nEntryB);
      const __m256i vDivisor = _mm256_shuffle_epi8(EntryPair(nEntryA, nEntryB), vSpreadDivisor);
      avQuotient[j] = Divide(vSums, _mm256_permutevar8x32_ps(vBiases, vDivisor),
                             _mm256_permutevar8x32_ps(vReciprocals, vDivisor));
    }
    // Bytes C M Y K of colours 0-3 | 4-7, then C0-3 M0-3 Y0-3 K0-3 | C4-7 ..,
    // then the quarters in order.
    const __m256i vPixels = _mm256_packus_epi16(_mm256_packus_epi32(avQuotient[0], avQuotient[1]),
                                                _mm256_packus_epi32(avQuotient[2], avQuotient[3]));
    const __m256i vTranspose = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                                0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    vBytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(vPixels, vTranspose),
                                         _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  }

  // White prints nothing; black takes the job's black values.
  return _mm256_andnot_si256(QuarterMask(vWhite), _mm256_blendv_epi8(vBytes, vBlackValues, QuarterMask(vBlack)));
}

}  // namespace

void ConvertColourBatchAvx2(const ColourBatch& batch, uint8_t* pC, uint8_t* pM, uint8_t* pY,
                            uint8_t* pK) {
  uint8_t* const apOut[4] = {pC, pM, pY, pK};
  const __m256i vBlackValues = _mm256_setr_epi64x(
      static_cast<long long>(0x0101010101010101ull * batch.abyBlack[0]),
      static_cast<long long>(0x0101010101010101ull * batch.abyBlack[1]),
      static_cast<long long>(0x0101010101010101ull * batch.abyBlack[2]),
      static_cast<long long>(0x0101010101010101ull * batch.abyBlack[3]));
  // Chunks of colours: first the indexes of all, then the interpolation.
  constexpr int kChunk = 64;
  alignas(32) uint32_t anTetra[kChunk];
  alignas(32) uint32_t anBase[kChunk];
  int i = 0;
  for (; i + kLanes <= batch.nCount; i += kLanes) {
    const int k = i % kChunk;
    if (k == 0) {
      for (int j = 0; j < kChunk && i + j < batch.nCount; j += kLanes) IndexEight(batch, i + j, anTetra + j, anBase + j);
    }
    const __m256i vCmyk = ConvertEight(batch, i, vBlackValues, anTetra + k, anBase + k);
    const __m128i vCM = _mm256_castsi256_si128(vCmyk);
    const __m128i vYK = _mm256_extracti128_si256(vCmyk, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(pC + i), vCM);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(pM + i), _mm_unpackhi_epi64(vCM, vCM));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(pY + i), vYK);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(pK + i), _mm_unpackhi_epi64(vYK, vYK));
  }
  if (i < batch.nCount) {
    // The last colours, their group's indexes found with the chunk's unless
    // the group starts a chunk of its own.
    const int k = i % kChunk;
    if (k == 0) IndexEight(batch, i, anTetra, anBase);
    alignas(32) uint8_t abyCmyk[4 * kLanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(abyCmyk),
                       ConvertEight(batch, i, vBlackValues, anTetra + k, anBase + k));
    for (int p = 0; p < 4; ++p) memcpy(apOut[p] + i, abyCmyk + kLanes * p, static_cast<size_t>(batch.nCount - i));
  }
}

#endif
