// AVX2 colour rule for eight run colours at a time: the tetrahedron's four
// corners are gathered per colour, two components share each 32-bit lane
// (C | M << 16, Y | K << 16) as in the portable converter, and the weighted
// sums are divided exactly in single precision (a sum below 65536 over a
// divisor of 226..229 is never within rounding of the next integer). This
// file is compiled with -mavx2 and calls no inline functions of shared
// headers, so no AVX2 code can stand in for a portable copy at link time.
#include "colour/cmyk_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstring>

namespace {

constexpr int kLanes = 8;

inline __m256i LoadBytes(const uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// Sum / divisor for sums below 65536.
inline __m256i Divide(__m256i vSum, __m256 vDivisor) {
  return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(vSum), vDivisor));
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
  const __m256i vBase = _mm256_slli_epi32(vNode, 3);  // 8 bytes a node

  const int* pCorners = reinterpret_cast<const int*>(batch.pCorners);
  const __m256i vWeights = _mm256_i32gather_epi32(pCorners, vTetra, 8);
  const __m256i vOffsets = _mm256_i32gather_epi32(pCorners + 1, vTetra, 8);
  const __m256i vMask12 = _mm256_set1_epi32(0xFFF);
  const __m256i vDivisor = _mm256_srli_epi32(vOffsets, 24);
  const __m256i vHalf = _mm256_srli_epi32(vDivisor, 1);

  const __m256i avCorner[4] = {
      vBase, _mm256_add_epi32(vBase, _mm256_and_si256(vOffsets, vMask12)),
      _mm256_add_epi32(vBase, _mm256_and_si256(_mm256_srli_epi32(vOffsets, 12), vMask12)),
      _mm256_add_epi32(vBase, _mm256_set1_epi32(static_cast<int>(kFarCornerBytes)))};
  const __m256i vLowBytes = _mm256_set1_epi32(0x00FF00FF);
  const __m256i vByte = _mm256_set1_epi32(0xFF);
  __m256i vCM = _mm256_or_si256(vHalf, _mm256_slli_epi32(vHalf, 16));
  __m256i vYK = vCM;
  const int* pTable = reinterpret_cast<const int*>(batch.pTable);
  for (int c = 0; c < 4; ++c) {
    const __m256i vWeight = _mm256_and_si256(_mm256_srli_epi32(vWeights, 8 * c), vByte);
    const __m256i vWeight2 = _mm256_or_si256(vWeight, _mm256_slli_epi32(vWeight, 16));
    const __m256i vNodeCM =
        _mm256_and_si256(_mm256_i32gather_epi32(pTable, avCorner[c], 1), vLowBytes);
    const __m256i vNodeYK =
        _mm256_and_si256(_mm256_i32gather_epi32(pTable + 1, avCorner[c], 1), vLowBytes);
    vCM = _mm256_add_epi16(vCM, _mm256_mullo_epi16(vNodeCM, vWeight2));
    vYK = _mm256_add_epi16(vYK, _mm256_mullo_epi16(vNodeYK, vWeight2));
  }
  const __m256 vDivisorF = _mm256_cvtepi32_ps(vDivisor);
  const __m256i vLow16 = _mm256_set1_epi32(0xFFFF);
  __m256i vC = Divide(_mm256_and_si256(vCM, vLow16), vDivisorF);
  __m256i vM = Divide(_mm256_srli_epi32(vCM, 16), vDivisorF);
  __m256i vY = Divide(_mm256_and_si256(vYK, vLow16), vDivisorF);
  __m256i vK = Divide(_mm256_srli_epi32(vYK, 16), vDivisorF);

  // White prints nothing; black takes the job's black values.
  const __m256i vAnd = _mm256_and_si256(_mm256_and_si256(vR, vG), vB);
  const __m256i vOr = _mm256_or_si256(_mm256_or_si256(vR, vG), vB);
  const __m256i vWhite = _mm256_cmpeq_epi32(vAnd, v255);
  const __m256i vBlack = _mm256_cmpeq_epi32(vOr, _mm256_setzero_si256());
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
