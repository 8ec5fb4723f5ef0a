// SSE4.1 colour rule for four run colours at a time: the grid indexes and
// fractions are found in the lanes, then each colour's four tetrahedron
// corner nodes are loaded whole (8 bytes each) and weighted in pairs of
// corners (the words of two nodes interleaved), one colour to a vector with
// C, M, Y, K in the lanes; the sums are divided exactly by the reciprocal
// of the weight sum. Four colours that are all white or black skip the
// interpolation. This file is compiled with
// -msse4.1 and calls no inline functions of shared headers, so no SSE4.1
// code can stand in for a portable copy at link time.
#include "colour/cmyk_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstring>

namespace {

constexpr int kLanes = 4;

inline __m128i LoadBytes(const uint8_t* p) {
  uint32_t nWord;
  memcpy(&nWord, p, sizeof nWord);
  return _mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(nWord)));
}

// The nodes of corners 0 and path 1 (or path 2 and far) of one colour with
// their words interleaved, C0 C1 M0 M1 Y0 Y1 K0 K1, value bytes only, for
// pairs of products.
inline __m128i NodePair(const uint8_t* pFirst, const uint8_t* pSecond) {
  return _mm_and_si128(_mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pFirst)),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pSecond))),
                       _mm_set1_epi16(0x00FF));
}

// The weighted sum of one colour's four corner nodes plus half its weight
// sum, as C, M, Y, K in 32-bit lanes, divided by the weight sum: (sum +
// 1/2) x (1 / d) in single precision, truncated, exact for sums below
// 65536 and divisors of 226..229 (the same steps as the AVX2 kernel).
inline __m128i InterpolateOne(const uint8_t* pBase, uint64_t nEntry) {
  const uint32_t nOffsets = static_cast<uint32_t>(nEntry >> 32);
  const uint32_t nDivisor = nOffsets >> 24;
  const __m128i vNodes01 = NodePair(pBase, pBase + (nOffsets & 0xFFF));
  const __m128i vNodes23 = NodePair(pBase + ((nOffsets >> 12) & 0xFFF), pBase + kFarCornerBytes);
  const __m128i vEntry = _mm_cvtsi64_si128(static_cast<long long>(nEntry));
  const __m128i vSpread01 = _mm_setr_epi8(0, -1, 1, -1, 0, -1, 1, -1, 0, -1, 1, -1, 0, -1, 1, -1);
  const __m128i vSpread23 = _mm_setr_epi8(2, -1, 3, -1, 2, -1, 3, -1, 2, -1, 3, -1, 2, -1, 3, -1);
  const __m128i vSums = _mm_add_epi32(_mm_madd_epi16(vNodes01, _mm_shuffle_epi8(vEntry, vSpread01)),
                                      _mm_madd_epi16(vNodes23, _mm_shuffle_epi8(vEntry, vSpread23)));
  static constexpr float kafReciprocal[4] = {1.0f / 226, 1.0f / 227, 1.0f / 228, 1.0f / 229};
  const __m128 vSum = _mm_cvtepi32_ps(_mm_add_epi32(vSums, _mm_set1_epi32(static_cast<int>(nDivisor >> 1))));
  return _mm_cvttps_epi32(
      _mm_mul_ps(_mm_add_ps(vSum, _mm_set1_ps(0.5f)), _mm_set1_ps(kafReciprocal[(nDivisor - 226) & 3])));
}

// Four bytes of 0x00 or 0xFF, one per colour, from a mask of 32-bit
// lanes, repeated in the four quarters.
inline __m128i QuarterMask(__m128i vMask) {
  const __m128i vWords = _mm_packs_epi32(vMask, vMask);
  return _mm_packs_epi16(vWords, vWords);
}

// The tetrahedron entry index and the base node's byte offset of four
// colours, stored at pTetra and pBase; found for a chunk of colours before
// any of them is interpolated, so that each colour's loads do not wait on
// the index arithmetic of their own group.
inline void IndexFour(const ColourBatch& batch, int i, uint32_t* pTetra, uint32_t* pBase) {
  const __m128i vR = LoadBytes(batch.pR + i);
  const __m128i vG = LoadBytes(batch.pG + i);
  const __m128i vB = LoadBytes(batch.pB + i);
  const __m128i v255 = _mm_set1_epi32(255);
  const __m128i v15 = _mm_set1_epi32(15);
  // Grid index and fraction per axis; 255 lands on the last node (15, 16).
  const __m128i vFracR = _mm_sub_epi32(_mm_and_si128(vR, v15), _mm_cmpeq_epi32(vR, v255));
  const __m128i vFracG = _mm_sub_epi32(_mm_and_si128(vG, v15), _mm_cmpeq_epi32(vG, v255));
  const __m128i vFracB = _mm_sub_epi32(_mm_and_si128(vB, v15), _mm_cmpeq_epi32(vB, v255));
  const auto Times17 = [](__m128i v) { return _mm_add_epi32(_mm_slli_epi32(v, 4), v); };
  const __m128i vTetra = _mm_add_epi32(Times17(_mm_add_epi32(Times17(vFracR), vFracG)), vFracB);
  const __m128i vNode = _mm_add_epi32(
      Times17(_mm_add_epi32(Times17(_mm_srli_epi32(vR, 4)), _mm_srli_epi32(vG, 4))), _mm_srli_epi32(vB, 4));
  _mm_store_si128(reinterpret_cast<__m128i*>(pTetra), vTetra);
  _mm_store_si128(reinterpret_cast<__m128i*>(pBase), _mm_slli_epi32(vNode, 3));  // 8 bytes a node
}

// Four colours: C, M, Y, K as 4 bytes each in the four quarters, with their
// indexes from IndexFour at anTetra and anBase.
// vBlackValues: the job's black C, M, Y, K, 4 bytes each.
inline __m128i ConvertFour(const ColourBatch& batch, int i, __m128i vBlackValues, const uint32_t* anTetra,
                           const uint32_t* anBase) {
  const __m128i vR = LoadBytes(batch.pR + i);
  const __m128i vG = LoadBytes(batch.pG + i);
  const __m128i vB = LoadBytes(batch.pB + i);
  const __m128i v255 = _mm_set1_epi32(255);
  const __m128i vWhite = _mm_cmpeq_epi32(_mm_and_si128(_mm_and_si128(vR, vG), vB), v255);
  const __m128i vBlack = _mm_cmpeq_epi32(_mm_or_si128(_mm_or_si128(vR, vG), vB), _mm_setzero_si128());
  __m128i vBytes = _mm_setzero_si128();
  if (_mm_movemask_epi8(_mm_or_si128(vWhite, vBlack)) != 0xFFFF) {
    __m128i avQuotient[kLanes];
#pragma GCC unroll 4
    for (int j = 0; j < kLanes; ++j) {
      avQuotient[j] = InterpolateOne(batch.pTable + anBase[j], batch.pCorners[anTetra[j]]);
    }
    // Bytes C M Y K of colours 0..3, then C0-3 M0-3 Y0-3 K0-3.
    const __m128i vPixels = _mm_packus_epi16(_mm_packus_epi32(avQuotient[0], avQuotient[1]),
                                             _mm_packus_epi32(avQuotient[2], avQuotient[3]));
    vBytes = _mm_shuffle_epi8(vPixels, _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
  }
  // White prints nothing; black takes the job's black values.
  return _mm_andnot_si128(QuarterMask(vWhite), _mm_blendv_epi8(vBytes, vBlackValues, QuarterMask(vBlack)));
}

// Indexes of the set bits of every 8-bit mask, in ascending order, as the
// bytes of a shuffle; the bytes past the last index select zero.
struct CompressTable {
  uint64_t anShuffle[256];
  uint8_t abyCount[256];  // the set bits of each mask
};

constexpr CompressTable MakeCompressTable() {
  CompressTable table{};
  for (int m = 0; m < 256; ++m) {
    uint64_t nShuffle = ~uint64_t{0};
    int n = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if ((m >> bit) & 1) {
        nShuffle &= ~(uint64_t{0xFF} << (8 * n));
        nShuffle |= uint64_t(bit) << (8 * n);
        ++n;
      }
    }
    table.anShuffle[m] = nShuffle;
    table.abyCount[m] = static_cast<uint8_t>(n);
  }
  return table;
}

constexpr CompressTable kCompress = MakeCompressTable();

// The first bytes of each pixel of 16 packed RGB pixels (48 bytes in v0,
// v1, v2); with the pixels' second or third bytes in front (the vectors
// moved on by one or two bytes) the same shuffles pick G or B.
inline __m128i FirstBytes(__m128i v0, __m128i v1, __m128i v2) {
  const __m128i vFrom0 = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i vFrom1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
  const __m128i vFrom2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, vFrom0), _mm_shuffle_epi8(v1, vFrom1)),
                      _mm_shuffle_epi8(v2, vFrom2));
}

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Stores the runs of the 8 pixels from nFirst whose ends are the bits of
// nEnds: their colours from the low 8 bytes of vR, vG, vB, their lengths
// from scan.nStart on. Returns the number of runs.
inline int StoreEnds(unsigned nEnds, int nFirst, __m128i vR, __m128i vG, __m128i vB, RunScan& scan,
                     uint8_t* pR, uint8_t* pG, uint8_t* pB, uint16_t* pLengths) {
  const __m128i vShuffle = _mm_cvtsi64_si128(static_cast<long long>(kCompress.anShuffle[nEnds]));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(pR), _mm_shuffle_epi8(vR, vShuffle));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(pG), _mm_shuffle_epi8(vG, vShuffle));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(pB), _mm_shuffle_epi8(vB, vShuffle));
  // Run k ends at pixel e[k] and starts after e[k - 1] (scan.nStart - 1
  // before the first): the length is the difference, modulo 2^16.
  const __m128i vEnd = _mm_add_epi16(_mm_cvtepu8_epi16(vShuffle), _mm_set1_epi16(static_cast<short>(nFirst)));
  const __m128i vBefore = _mm_insert_epi16(_mm_slli_si128(vEnd, 2), scan.nStart - 1, 0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pLengths), _mm_sub_epi16(vEnd, vBefore));
  if (nEnds != 0) scan.nStart = nFirst + 32 - __builtin_clz(nEnds);
  return kCompress.abyCount[nEnds];
}

}  // namespace

void ConvertColourBatchSse41(const ColourBatch& batch, uint8_t* pC, uint8_t* pM, uint8_t* pY,
                             uint8_t* pK) {
  uint8_t* const apOut[4] = {pC, pM, pY, pK};
  const __m128i vBlackValues = _mm_setr_epi32(static_cast<int>(0x01010101u * batch.abyBlack[0]),
                                              static_cast<int>(0x01010101u * batch.abyBlack[1]),
                                              static_cast<int>(0x01010101u * batch.abyBlack[2]),
                                              static_cast<int>(0x01010101u * batch.abyBlack[3]));
  // Chunks of colours: first the indexes of all, then the interpolation.
  constexpr int kChunk = 64;
  alignas(16) uint32_t anTetra[kChunk];
  alignas(16) uint32_t anBase[kChunk];
  int i = 0;
  for (; i + kLanes <= batch.nCount; i += kLanes) {
    const int k = i % kChunk;
    if (k == 0) {
      for (int j = 0; j < kChunk && i + j < batch.nCount; j += kLanes) IndexFour(batch, i + j, anTetra + j, anBase + j);
    }
    const __m128i vCmyk = ConvertFour(batch, i, vBlackValues, anTetra + k, anBase + k);
    const uint32_t nC = static_cast<uint32_t>(_mm_cvtsi128_si32(vCmyk));
    const uint32_t nM = static_cast<uint32_t>(_mm_extract_epi32(vCmyk, 1));
    const uint32_t nY = static_cast<uint32_t>(_mm_extract_epi32(vCmyk, 2));
    const uint32_t nK = static_cast<uint32_t>(_mm_extract_epi32(vCmyk, 3));
    memcpy(pC + i, &nC, sizeof nC);
    memcpy(pM + i, &nM, sizeof nM);
    memcpy(pY + i, &nY, sizeof nY);
    memcpy(pK + i, &nK, sizeof nK);
  }
  if (i < batch.nCount) {
    // The last colours, their group's indexes found with the chunk's unless
    // the group starts a chunk of its own.
    const int k = i % kChunk;
    if (k == 0) IndexFour(batch, i, anTetra, anBase);
    alignas(16) uint8_t abyCmyk[4 * kLanes];
    _mm_store_si128(reinterpret_cast<__m128i*>(abyCmyk), ConvertFour(batch, i, vBlackValues, anTetra + k, anBase + k));
    for (int p = 0; p < 4; ++p) memcpy(apOut[p] + i, abyCmyk + kLanes * p, static_cast<size_t>(batch.nCount - i));
  }
}

#endif

#if defined(__x86_64__)
int CollectRunsSse41(const uint8_t* pLine, int nWidth, RunScan& scan, uint8_t* pR, uint8_t* pG,
                     uint8_t* pB, uint16_t* pLengths, int nMaxRuns) {
  int n = 0;
  // Blocks of 16 pixels while the pixel after the block is in the line.
  while (scan.nNext + 17 <= nWidth) {
    if (n + 16 > nMaxRuns) return n;
    const int b = scan.nNext;
    const uint8_t* p = pLine + static_cast<size_t>(b) * 3;
    const __m128i v0 = Load16(p), v1 = Load16(p + 16), v2 = Load16(p + 32);
    // Byte k equals byte k + 3; a pixel equals the next when its three do.
    const __m128i vEq0 = _mm_cmpeq_epi8(v0, Load16(p + 3));
    const __m128i vEq1 = _mm_cmpeq_epi8(v1, Load16(p + 19));
    const __m128i vEq2 = _mm_cmpeq_epi8(v2, Load16(p + 35));
    if (_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(vEq0, vEq1), vEq2)) == 0xFFFF) {
      scan.nNext = b + 16;  // the run goes on through the block
      continue;
    }
    const __m128i vAll0 = _mm_and_si128(vEq0, _mm_and_si128(_mm_alignr_epi8(vEq1, vEq0, 1), _mm_alignr_epi8(vEq1, vEq0, 2)));
    const __m128i vAll1 = _mm_and_si128(vEq1, _mm_and_si128(_mm_alignr_epi8(vEq2, vEq1, 1), _mm_alignr_epi8(vEq2, vEq1, 2)));
    const __m128i vAll2 = _mm_and_si128(vEq2, _mm_and_si128(_mm_srli_si128(vEq2, 1), _mm_srli_si128(vEq2, 2)));
    const unsigned nSame = static_cast<unsigned>(_mm_movemask_epi8(FirstBytes(vAll0, vAll1, vAll2)));
    scan.nNext = b + 16;
    const unsigned nEnds = ~nSame & 0xFFFFu;
    if (nEnds == 0) continue;  // the run goes on through the block
    const __m128i vR = FirstBytes(v0, v1, v2);
    const __m128i vG = FirstBytes(_mm_alignr_epi8(v1, v0, 1), _mm_alignr_epi8(v2, v1, 1), _mm_srli_si128(v2, 1));
    const __m128i vB = FirstBytes(_mm_alignr_epi8(v1, v0, 2), _mm_alignr_epi8(v2, v1, 2), _mm_srli_si128(v2, 2));
    if (nEnds == 0xFFFFu) {
      // Sixteen runs of one pixel (the first may have begun before b): the
      // colours as they are, the lengths all 1 but the first.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(pR + n), vR);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(pG + n), vG);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(pB + n), vB);
      const __m128i vOnes = _mm_set1_epi16(1);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(pLengths + n),
                       _mm_insert_epi16(vOnes, b + 1 - scan.nStart, 0));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(pLengths + n + 8), vOnes);
      scan.nStart = b + 16;
      n += 16;
      continue;
    }
    n += StoreEnds(nEnds & 0xFF, b, vR, vG, vB, scan, pR + n, pG + n, pB + n, pLengths + n);
    n += StoreEnds(nEnds >> 8, b + 8, _mm_srli_si128(vR, 8), _mm_srli_si128(vG, 8), _mm_srli_si128(vB, 8), scan,
                   pR + n, pG + n, pB + n, pLengths + n);
  }
  // The last pixels one at a time.
  for (int i = scan.nNext; i < nWidth; ++i) {
    const uint8_t* p = pLine + static_cast<size_t>(i) * 3;
    if (i + 1 < nWidth && p[0] == p[3] && p[1] == p[4] && p[2] == p[5]) continue;
    if (n >= nMaxRuns) {
      scan.nNext = i;
      return n;
    }
    pR[n] = p[0];
    pG[n] = p[1];
    pB[n] = p[2];
    pLengths[n] = static_cast<uint16_t>(i + 1 - scan.nStart);
    scan.nStart = i + 1;
    ++n;
  }
  scan.nNext = nWidth;
  return n;
}
#endif
