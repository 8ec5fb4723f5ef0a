// AVX2 colour rule for eight run colours at a time: the grid indexes and
// fractions are found in the lanes, then each colour's four tetrahedron
// corner nodes are loaded whole (8 bytes each) and weighted in one vector,
// and the sums divided exactly by the reciprocal of the weight sum. Eight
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

// Sum / divisor, truncated, for sums below 65536 and divisors of 226..229,
// given as their reciprocals in single precision: (sum + 1/2) x (1 / d).
// The quotient's fraction is a multiple of 1/d, so the added 1/(2d) never
// reaches the next integer, and it is far larger than the rounding of the
// product, which could otherwise fall just short of an exact quotient
// (checked for every sum and divisor).
inline __m256i Divide(__m256i vSum, __m256 vReciprocal) {
  return _mm256_cvttps_epi32(
      _mm256_mul_ps(_mm256_add_ps(_mm256_cvtepi32_ps(vSum), _mm256_set1_ps(0.5f)), vReciprocal));
}

// The weighted sum of one colour's four corner nodes, C, M, Y and K as the
// low four 16-bit words (at most 229 x 255, below 65536): the nodes are
// loaded whole, corners 0 and path 1 in the low half, path 2 and far in the
// high half, each word times its corner's weight.
inline __m128i CornerSum(const uint8_t* pBase, uint64_t nEntry) {
  const uint32_t nOffsets = static_cast<uint32_t>(nEntry >> 32);
  const __m128i v01 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pBase)),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pBase + (nOffsets & 0xFFF))));
  const __m128i v23 = _mm_unpacklo_epi64(
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pBase + ((nOffsets >> 12) & 0xFFF))),
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pBase + kFarCornerBytes)));
  const __m256i vNodes = _mm256_and_si256(_mm256_inserti128_si256(_mm256_castsi128_si256(v01), v23, 1),
                                          _mm256_set1_epi16(0x00FF));
  // Weight bytes 0, 1 | 2, 3 of the entry, each over its node's four words.
  const __m256i vSpread = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1,
                                           2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1);
  const __m256i vWeights = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(nEntry)), vSpread);
  const __m256i vProducts = _mm256_mullo_epi16(vNodes, vWeights);
  const __m128i vPairs = _mm_add_epi16(_mm256_castsi256_si128(vProducts), _mm256_extracti128_si256(vProducts, 1));
  return _mm_add_epi16(vPairs, _mm_unpackhi_epi64(vPairs, vPairs));
}

// Eight colours: C, M, Y, K as 8 bytes each in the four quarters.
inline __m256i ConvertEight(const ColourBatch& batch, int i) {
  const __m256i vR = LoadBytes(batch.pR + i);
  const __m256i vG = LoadBytes(batch.pG + i);
  const __m256i vB = LoadBytes(batch.pB + i);
  const __m256i v255 = _mm256_set1_epi32(255);
  const __m256i v15 = _mm256_set1_epi32(15);

  // Grid index and fraction per axis; 255 lands on the last node (15, 16).
  const __m256i vFracR = _mm256_sub_epi32(_mm256_and_si256(vR, v15), _mm256_cmpeq_epi32(vR, v255));
  const __m256i vFracG = _mm256_sub_epi32(_mm256_and_si256(vG, v15), _mm256_cmpeq_epi32(vG, v255));
  const __m256i vFracB = _mm256_sub_epi32(_mm256_and_si256(vB, v15), _mm256_cmpeq_epi32(vB, v255));
  const __m256i v17 = _mm256_set1_epi32(17);
  const __m256i vTetra = _mm256_add_epi32(
      _mm256_mullo_epi32(_mm256_add_epi32(_mm256_mullo_epi32(vFracR, v17), vFracG), v17), vFracB);
  const __m256i vNode = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(vR, 4), _mm256_set1_epi32(289)),
                       _mm256_mullo_epi32(_mm256_srli_epi32(vG, 4), v17)),
      _mm256_srli_epi32(vB, 4));

  const __m256i vAnd = _mm256_and_si256(_mm256_and_si256(vR, vG), vB);
  const __m256i vOr = _mm256_or_si256(_mm256_or_si256(vR, vG), vB);
  const __m256i vWhite = _mm256_cmpeq_epi32(vAnd, v255);
  const __m256i vBlack = _mm256_cmpeq_epi32(vOr, _mm256_setzero_si256());
  __m256i vC = _mm256_setzero_si256(), vM = vC, vY = vC, vK = vC;
  if (_mm256_movemask_epi8(_mm256_or_si256(vWhite, vBlack)) != -1) {
    // The divisors from a gather; each colour's corners from its own entry.
    const int* pCorners = reinterpret_cast<const int*>(batch.pCorners);
    const __m256i vDivisor = _mm256_srli_epi32(_mm256_i32gather_epi32(pCorners + 1, vTetra, 8), 24);
    const __m256i vHalf = _mm256_srli_epi32(vDivisor, 1);
    alignas(32) uint32_t anTetra[kLanes];
    alignas(32) uint32_t anBase[kLanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(anTetra), vTetra);
    _mm256_store_si256(reinterpret_cast<__m256i*>(anBase), _mm256_slli_epi32(vNode, 3));  // 8 bytes a node
    __m128i avSum[kLanes];
#pragma GCC unroll 8
    for (int j = 0; j < kLanes; ++j) avSum[j] = CornerSum(batch.pTable + anBase[j], batch.pCorners[anTetra[j]]);
    // Transposed: the C, M, Y and K sums of the eight colours.
    const __m128i vT0 = _mm_unpacklo_epi16(_mm_unpacklo_epi64(avSum[0], avSum[1]), _mm_unpacklo_epi64(avSum[2], avSum[3]));
    const __m128i vT1 = _mm_unpackhi_epi16(_mm_unpacklo_epi64(avSum[0], avSum[1]), _mm_unpacklo_epi64(avSum[2], avSum[3]));
    const __m128i vT2 = _mm_unpacklo_epi16(_mm_unpacklo_epi64(avSum[4], avSum[5]), _mm_unpacklo_epi64(avSum[6], avSum[7]));
    const __m128i vT3 = _mm_unpackhi_epi16(_mm_unpacklo_epi64(avSum[4], avSum[5]), _mm_unpacklo_epi64(avSum[6], avSum[7]));
    const __m128i vU0 = _mm_unpacklo_epi16(vT0, vT1);  // C0-3 M0-3
    const __m128i vU1 = _mm_unpackhi_epi16(vT0, vT1);  // Y0-3 K0-3
    const __m128i vU2 = _mm_unpacklo_epi16(vT2, vT3);  // C4-7 M4-7
    const __m128i vU3 = _mm_unpackhi_epi16(vT2, vT3);  // Y4-7 K4-7
    const __m256 vDivisorF = _mm256_permutevar8x32_ps(
        _mm256_setr_ps(1.0f / 226, 1.0f / 227, 1.0f / 228, 1.0f / 229, 0.0f, 0.0f, 0.0f, 0.0f),
        _mm256_sub_epi32(vDivisor, _mm256_set1_epi32(226)));
    vC = Divide(_mm256_add_epi32(_mm256_cvtepu16_epi32(_mm_unpacklo_epi64(vU0, vU2)), vHalf), vDivisorF);
    vM = Divide(_mm256_add_epi32(_mm256_cvtepu16_epi32(_mm_unpackhi_epi64(vU0, vU2)), vHalf), vDivisorF);
    vY = Divide(_mm256_add_epi32(_mm256_cvtepu16_epi32(_mm_unpacklo_epi64(vU1, vU3)), vHalf), vDivisorF);
    vK = Divide(_mm256_add_epi32(_mm256_cvtepu16_epi32(_mm_unpackhi_epi64(vU1, vU3)), vHalf), vDivisorF);
  }

  // White prints nothing; black takes the job's black values.
  vC = _mm256_andnot_si256(vWhite, _mm256_blendv_epi8(vC, _mm256_set1_epi32(batch.abyBlack[0]), vBlack));
  vM = _mm256_andnot_si256(vWhite, _mm256_blendv_epi8(vM, _mm256_set1_epi32(batch.abyBlack[1]), vBlack));
  vY = _mm256_andnot_si256(vWhite, _mm256_blendv_epi8(vY, _mm256_set1_epi32(batch.abyBlack[2]), vBlack));
  vK = _mm256_andnot_si256(vWhite, _mm256_blendv_epi8(vK, _mm256_set1_epi32(batch.abyBlack[3]), vBlack));

  // [C0-3 M0-3 Y0-3 K0-3 | C4-7 M4-7 Y4-7 K4-7] as bytes, then the quarters in order.
  const __m256i vBytes = _mm256_packus_epi16(_mm256_packus_epi32(vC, vM), _mm256_packus_epi32(vY, vK));
  return _mm256_permutevar8x32_epi32(vBytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

}  // namespace

void ConvertColourBatchAvx2(const ColourBatch& batch, uint8_t* pC, uint8_t* pM, uint8_t* pY,
                            uint8_t* pK) {
  uint8_t* const apOut[4] = {pC, pM, pY, pK};
  for (int i = 0; i < batch.nCount; i += kLanes) {
    alignas(32) uint8_t abyCmyk[4 * kLanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(abyCmyk), ConvertEight(batch, i));
    if (batch.nCount - i >= kLanes) {
      for (int p = 0; p < 4; ++p) memcpy(apOut[p] + i, abyCmyk + kLanes * p, kLanes);
    } else {
      for (int p = 0; p < 4; ++p) {
        for (int j = 0; j < batch.nCount - i; ++j) apOut[p][i + j] = abyCmyk[kLanes * p + j];
      }
    }
  }
}

#endif
