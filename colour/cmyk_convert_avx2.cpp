// AVX2 colour rule for eight run colours at a time. First, for a chunk of
// colours, in the lanes: the grid cell and fractions of each colour, its
// tetrahedron (the corner weights from the sorted fractions, the path
// corners from the axes of the largest and smallest fraction) and its
// divisor. Then each colour's cell, its eight corners in pairs (one 32-byte
// load), is weighted by byte multiply-adds, the weights of the four corners
// of the tetrahedron shuffled into place and zero elsewhere; the sums of
// four colours are added up across the pairs together, and divided exactly
// by the weight sum as a 16-bit multiply. Eight colours that are all white
// or black skip the interpolation. This file is compiled with -mavx2 and
// calls no inline functions of shared headers, so no AVX2 code can stand in
// for a portable copy at link time.
#include "colour/cmyk_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstring>

namespace {

constexpr int kLanes = 8;

// A divisor's word for the lanes (kaDivisorSteps): its bias, then its
// multiplier. The sums of the signed nodes are short of the true sums by
// 128 x d, which the bias adds back with d / 2 + e.
constexpr int DivisorWord(int k) {
  const uint32_t nDivisor = kFirstDivisor + k;
  return static_cast<int>((128 * nDivisor + nDivisor / 2 + kaDivisorSteps[k].nExtra) |
                          uint32_t{kaDivisorSteps[k].nMultiplier} << 16);
}
constexpr int kQuotientShift = kDivisorShift - 16;  // past the 16 of the high product


constexpr int kChunk = 256;


// What the lanes find for the colours of a chunk.
struct ChunkIndexes {
  alignas(32) uint16_t anCell[kChunk];     // the cell's byte offset / 4
  alignas(32) uint16_t anPattern[kChunk];  // byte offset of the weight pattern
  alignas(32) uint16_t anDivisor[kChunk];  // the weight sum
  alignas(32) uint32_t anWeights[kChunk];  // weight bytes: base, path 1, path 2, far
  alignas(16) uint8_t abyWhite[kChunk];    // 0xFF where the colour is white
  alignas(16) uint8_t abyBlack[kChunk];    // 0xFF where the colour is black
  alignas(16) uint8_t abyPlain[kChunk];    // 0xFF where it is either
};

// The cell, weights and divisor of sixteen colours from i on, stored at
// nAt, in 16-bit lanes; and which of them are white or black.
__attribute__((always_inline)) inline void IndexSixteen(const ColourBatch& batch, int i, ChunkIndexes& indexes,
                                                        int nAt) {
  const __m128i vR8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(batch.pR + i));
  const __m128i vG8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(batch.pG + i));
  const __m128i vB8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(batch.pB + i));
  const __m128i vWhite = _mm_cmpeq_epi8(_mm_and_si128(_mm_and_si128(vR8, vG8), vB8), _mm_set1_epi8(-1));
  const __m128i vBlack = _mm_cmpeq_epi8(_mm_or_si128(_mm_or_si128(vR8, vG8), vB8), _mm_setzero_si128());
  _mm_store_si128(reinterpret_cast<__m128i*>(indexes.abyWhite + nAt), vWhite);
  _mm_store_si128(reinterpret_cast<__m128i*>(indexes.abyBlack + nAt), vBlack);
  _mm_store_si128(reinterpret_cast<__m128i*>(indexes.abyPlain + nAt), _mm_or_si128(vWhite, vBlack));
  const __m256i vR = _mm256_cvtepu8_epi16(vR8);
  const __m256i vG = _mm256_cvtepu8_epi16(vG8);
  const __m256i vB = _mm256_cvtepu8_epi16(vB8);
  const __m256i v255 = _mm256_set1_epi16(255);
  const __m256i v15 = _mm256_set1_epi16(15);
  // Fraction per axis; 255 lands on the last node (cell 15, fraction 16).
  const __m256i vFracR = _mm256_sub_epi16(_mm256_and_si256(vR, v15), _mm256_cmpeq_epi16(vR, v255));
  const __m256i vFracG = _mm256_sub_epi16(_mm256_and_si256(vG, v15), _mm256_cmpeq_epi16(vG, v255));
  const __m256i vFracB = _mm256_sub_epi16(_mm256_and_si256(vB, v15), _mm256_cmpeq_epi16(vB, v255));
  // The cell's byte offset / 4: (r / 16 x 256 + g / 16 x 16 + b / 16) x 8.
  const __m256i vHigh = _mm256_set1_epi16(0xF0);
  const __m256i vCell = _mm256_or_si256(
      _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(vR, vHigh), 7), _mm256_slli_epi16(_mm256_and_si256(vG, vHigh), 3)),
      _mm256_srli_epi16(_mm256_and_si256(vB, vHigh), 1));

  // The fractions sorted, f1 >= f2 >= f3; the weights are W[16 - f1],
  // W[f1 - f2], W[f2 - f3] and W[f3] on the base, the two path corners and
  // the far corner, one byte each in that order: the steps of the first two
  // and of the last two as the bytes of a word, with no byte borrows.
  const __m256i vMax = _mm256_max_epi16(_mm256_max_epi16(vFracR, vFracG), vFracB);
  const __m256i vMin = _mm256_min_epi16(_mm256_min_epi16(vFracR, vFracG), vFracB);
  const __m256i vMid =
      _mm256_sub_epi16(_mm256_add_epi16(_mm256_add_epi16(vFracR, vFracG), vFracB), _mm256_add_epi16(vMax, vMin));
  const __m256i vSteps01 = _mm256_sub_epi16(_mm256_or_si256(_mm256_slli_epi16(vMax, 8), _mm256_set1_epi16(16)),
                                            _mm256_or_si256(vMax, _mm256_slli_epi16(vMid, 8)));
  const __m256i vSteps23 = _mm256_sub_epi16(_mm256_or_si256(vMid, _mm256_slli_epi16(vMin, 8)), vMin);
  const __m256i vWeightTable = _mm256_setr_epi8(0, 14, 28, 43, 57, 71, 85, 100, 114, 128, -114, -100, -85, -71, -57, -43,
                                                0, 14, 28, 43, 57, 71, 85, 100, 114, 128, -114, -100, -85, -71, -57, -43);
  const auto Weigh = [&](__m256i vSteps) {
    return _mm256_add_epi8(_mm256_shuffle_epi8(vWeightTable, vSteps),
                           _mm256_and_si256(_mm256_cmpeq_epi8(vSteps, _mm256_set1_epi8(16)),
                                            _mm256_set1_epi8(static_cast<char>(kW16))));
  };
  const __m256i vWeights01 = Weigh(vSteps01);
  const __m256i vWeights23 = Weigh(vSteps23);

  // The path: along the axis of the largest fraction first, to the far
  // corner along the axis of the smallest last. Where fractions tie, the
  // corner between them has weight W[0] = 0, so any of them will do.
  const __m256i vFirst = _mm256_blendv_epi8(
      _mm256_blendv_epi8(_mm256_set1_epi16(2 * 96), _mm256_set1_epi16(96), _mm256_cmpeq_epi16(vFracG, vMax)),
      _mm256_setzero_si256(), _mm256_cmpeq_epi16(vFracR, vMax));
  const __m256i vLast = _mm256_blendv_epi8(
      _mm256_blendv_epi8(_mm256_set1_epi16(2 * 32), _mm256_set1_epi16(32), _mm256_cmpeq_epi16(vFracG, vMin)),
      _mm256_setzero_si256(), _mm256_cmpeq_epi16(vFracR, vMin));

  const __m256i vOnes = _mm256_set1_epi8(1);
  const __m256i vDivisor =
      _mm256_add_epi16(_mm256_maddubs_epi16(vWeights01, vOnes), _mm256_maddubs_epi16(vWeights23, vOnes));
  // The weight words of colours 0-3, 8-11 | 4-7, 12-15, then their bytes
  // as words of colours 0-7 and 8-15.
  const __m256i vOrder01 = _mm256_permute4x64_epi64(vWeights01, 0xD8);
  const __m256i vOrder23 = _mm256_permute4x64_epi64(vWeights23, 0xD8);
  _mm256_store_si256(reinterpret_cast<__m256i*>(indexes.anCell + nAt), vCell);
  _mm256_store_si256(reinterpret_cast<__m256i*>(indexes.anPattern + nAt), _mm256_add_epi16(vFirst, vLast));
  _mm256_store_si256(reinterpret_cast<__m256i*>(indexes.anDivisor + nAt), vDivisor);
  _mm256_store_si256(reinterpret_cast<__m256i*>(indexes.anWeights + nAt), _mm256_unpacklo_epi16(vOrder01, vOrder23));
  _mm256_store_si256(reinterpret_cast<__m256i*>(indexes.anWeights + nAt + 8), _mm256_unpackhi_epi16(vOrder01, vOrder23));
}

// The weighted corners of colour j of a group whose indexes start at
// pCell, pPattern and pWeights: C, M, Y, K words of its corner pairs 0 and
// 1 | 2 and 3. Each pair's weights add up to at most 229 and the nodes lie
// in -128..127: no sum leaves the signed words.
__attribute__((always_inline)) inline __m256i WeighCell(const int8_t* pCells, const uint16_t* pCell,
                                                        const uint16_t* pPattern, const uint32_t* pWeights, int j) {
  const __m256i vCell = _mm256_load_si256(reinterpret_cast<const __m256i*>(pCells + size_t{pCell[j]} * 4));
  const __m256i vPattern =
      _mm256_load_si256(reinterpret_cast<const __m256i*>(&g_CellWeightPatterns.aabyPattern[0][0] + pPattern[j]));
  const __m256i vWeights = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(pWeights[j])), vPattern);
  return _mm256_maddubs_epi16(vWeights, vCell);
}

// Sums of the pairs of colours a, b and c, d (WeighCell) as the sums of
// all four pairs of a | b in the low and c | d in the high 64 bits. Lanes
// and halves are crossed by blends where they can be, with one lane swap
// and one half swap for each two colours.
__attribute__((always_inline)) inline __m256i AddPairs(__m256i vA, __m256i vB, __m256i vC, __m256i vD) {
  // a's low lane plus its high lane | b's high lane plus its low lane.
  const __m256i vAB = _mm256_add_epi16(_mm256_blend_epi32(vA, vB, 0xF0), _mm256_permute2x128_si256(vA, vB, 0x21));
  const __m256i vCD = _mm256_add_epi16(_mm256_blend_epi32(vC, vD, 0xF0), _mm256_permute2x128_si256(vC, vD, 0x21));
  // a's first half and c's second | b's and d's, plus the other halves.
  const __m256i vFirst = _mm256_blend_epi32(vAB, vCD, 0xCC);
  const __m256i vSecond = _mm256_shuffle_epi32(_mm256_blend_epi32(vCD, vAB, 0xCC), 0x4E);
  return _mm256_add_epi16(vFirst, vSecond);
}

// Eight colours: C, M, Y, K as 8 bytes each in the four quarters, with
// their indexes at nAt of the chunk.
// vBlackValues: the job's black C, M, Y, K, 8 bytes each.
__attribute__((always_inline)) inline __m256i ConvertEight(const ColourBatch& batch, __m256i vBlackValues,
                                                           const ChunkIndexes& indexes, int nAt) {
  uint64_t nPlain;
  memcpy(&nPlain, indexes.abyPlain + nAt, sizeof nPlain);
  __m256i vBytes = _mm256_setzero_si256();
  if (nPlain != ~uint64_t{0}) {
    // Colours 0, 1 | 4, 5 (low) and 2, 3 | 6, 7 (high), four words each.
    const int8_t* pCells = batch.pCells;
    const uint16_t* pCell = indexes.anCell + nAt;
    const uint16_t* pPattern = indexes.anPattern + nAt;
    const uint32_t* pWeights = indexes.anWeights + nAt;
    const __m256i v0 = WeighCell(pCells, pCell, pPattern, pWeights, 0);
    const __m256i v1 = WeighCell(pCells, pCell, pPattern, pWeights, 1);
    const __m256i v2 = WeighCell(pCells, pCell, pPattern, pWeights, 2);
    const __m256i v3 = WeighCell(pCells, pCell, pPattern, pWeights, 3);
    const __m256i v4 = WeighCell(pCells, pCell, pPattern, pWeights, 4);
    const __m256i v5 = WeighCell(pCells, pCell, pPattern, pWeights, 5);
    const __m256i v6 = WeighCell(pCells, pCell, pPattern, pWeights, 6);
    const __m256i v7 = WeighCell(pCells, pCell, pPattern, pWeights, 7);
    const __m256i vSumsLow = AddPairs(v0, v4, v1, v5);
    const __m256i vSumsHigh = AddPairs(v2, v6, v3, v7);
    // Each colour's bias and multiplier spread over its four words.
    // The divisor's word (DivisorWord) by its low three bits (226..229 are
    // lanes 2..5).
    const __m256i vDivisorWord = _mm256_permutevar8x32_epi32(
        _mm256_setr_epi32(0, 0, DivisorWord(0), DivisorWord(1), DivisorWord(2), DivisorWord(3), 0, 0),
        _mm256_cvtepu16_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(indexes.anDivisor + nAt))));
    const __m256i vPick0 = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5,
                                            0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5);
    const __m256i vPick1 = _mm256_setr_epi8(2, 3, 2, 3, 2, 3, 2, 3, 6, 7, 6, 7, 6, 7, 6, 7,
                                            2, 3, 2, 3, 2, 3, 2, 3, 6, 7, 6, 7, 6, 7, 6, 7);
    const __m256i vPick2 = _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13,
                                            8, 9, 8, 9, 8, 9, 8, 9, 12, 13, 12, 13, 12, 13, 12, 13);
    const __m256i vPick3 = _mm256_setr_epi8(10, 11, 10, 11, 10, 11, 10, 11, 14, 15, 14, 15, 14, 15, 14, 15,
                                            10, 11, 10, 11, 10, 11, 10, 11, 14, 15, 14, 15, 14, 15, 14, 15);
    const __m256i vQuotientLow = _mm256_srli_epi16(
        _mm256_mulhi_epu16(_mm256_add_epi16(vSumsLow, _mm256_shuffle_epi8(vDivisorWord, vPick0)),
                           _mm256_shuffle_epi8(vDivisorWord, vPick1)),
        kQuotientShift);
    const __m256i vQuotientHigh = _mm256_srli_epi16(
        _mm256_mulhi_epu16(_mm256_add_epi16(vSumsHigh, _mm256_shuffle_epi8(vDivisorWord, vPick2)),
                           _mm256_shuffle_epi8(vDivisorWord, vPick3)),
        kQuotientShift);
    // Bytes C M Y K of colours 0-3 | 4-7, then C0-3 M0-3 Y0-3 K0-3 | C4-7 ..,
    // then the quarters in order.
    const __m256i vPixels = _mm256_packus_epi16(vQuotientLow, vQuotientHigh);
    const __m256i vTranspose = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                                0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    vBytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(vPixels, vTranspose),
                                         _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  }

  // White prints nothing; black takes the job's black values. One mask
  // byte per colour, repeated in the four quarters.
  const __m256i vWhite = _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(indexes.abyWhite + nAt)));
  const __m256i vBlack = _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(indexes.abyBlack + nAt)));
  return _mm256_andnot_si256(vWhite, _mm256_blendv_epi8(vBytes, vBlackValues, vBlack));
}



// The first bytes of each pixel of 16 packed RGB pixels (48 bytes in v0,
// v1, v2), in each 128-bit lane; with the pixels' second or third bytes in
// front (the vectors moved on by one or two bytes) the same shuffles pick
// G or B.
inline __m256i FirstBytes(__m256i v0, __m256i v1, __m256i v2) {
  const __m256i vFrom0 = _mm256_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                          0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i vFrom1 = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1,
                                          -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
  const __m256i vFrom2 = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13,
                                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
  return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(v0, vFrom0), _mm256_shuffle_epi8(v1, vFrom1)),
                         _mm256_shuffle_epi8(v2, vFrom2));
}

// 16 bytes from p in the low lane and from p + 48 in the high lane.
inline __m256i LoadBlocks(const uint8_t* p) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), 1);
}

// Stores the runs of the 8 pixels from nFirst whose ends are the bits of
// nEnds: their colours from the low 8 bytes of vR, vG, vB, their lengths
// from scan.nStart on. Returns the number of runs.
inline int StoreEnds(unsigned nEnds, int nFirst, __m128i vR, __m128i vG, __m128i vB, RunScan& scan,
                     uint8_t* pR, uint8_t* pG, uint8_t* pB, uint16_t* pLengths) {
  const __m128i vShuffle = _mm_cvtsi64_si128(static_cast<long long>(g_RunCompressTable.anShuffle[nEnds]));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(pR), _mm_shuffle_epi8(vR, vShuffle));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(pG), _mm_shuffle_epi8(vG, vShuffle));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(pB), _mm_shuffle_epi8(vB, vShuffle));
  // Run k ends at pixel e[k] and starts after e[k - 1] (scan.nStart - 1
  // before the first): the length is the difference, modulo 2^16.
  const __m128i vEnd = _mm_add_epi16(_mm_cvtepu8_epi16(vShuffle), _mm_set1_epi16(static_cast<short>(nFirst)));
  const __m128i vBefore = _mm_insert_epi16(_mm_slli_si128(vEnd, 2), scan.nStart - 1, 0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(pLengths), _mm_sub_epi16(vEnd, vBefore));
  if (nEnds != 0) scan.nStart = nFirst + 32 - __builtin_clz(nEnds);
  return g_RunCompressTable.abyCount[nEnds];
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
  ChunkIndexes indexes;
  for (int nChunk = 0; nChunk < batch.nCount; nChunk += kChunk) {
    const int nInChunk = batch.nCount - nChunk < kChunk ? batch.nCount - nChunk : kChunk;
    for (int j = 0; j < nInChunk; j += 2 * kLanes) IndexSixteen(batch, nChunk + j, indexes, j);
    uint8_t* const pCi = pC + nChunk;
    uint8_t* const pMi = pM + nChunk;
    uint8_t* const pYi = pY + nChunk;
    uint8_t* const pKi = pK + nChunk;
    int k = 0;
    for (; k + kLanes <= nInChunk; k += kLanes) {
      const __m256i vCmyk = ConvertEight(batch, vBlackValues, indexes, k);
      const __m128i vCM = _mm256_castsi256_si128(vCmyk);
      const __m128i vYK = _mm256_extracti128_si256(vCmyk, 1);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(pCi + k), vCM);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(pMi + k), _mm_unpackhi_epi64(vCM, vCM));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(pYi + k), vYK);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(pKi + k), _mm_unpackhi_epi64(vYK, vYK));
    }
    if (k < nInChunk) {
      // The last colours of the batch.
      alignas(32) uint8_t abyCmyk[4 * kLanes];
      _mm256_store_si256(reinterpret_cast<__m256i*>(abyCmyk), ConvertEight(batch, vBlackValues, indexes, k));
      for (int p = 0; p < 4; ++p) {
        memcpy(apOut[p] + nChunk + k, abyCmyk + kLanes * p, static_cast<size_t>(nInChunk - k));
      }
    }
  }
}

int CollectRunsAvx2(const uint8_t* pLine, int nWidth, RunScan& scan, uint8_t* pR, uint8_t* pG, uint8_t* pB,
                    uint16_t* pLengths, int nMaxRuns) {
  int n = 0;
  // Blocks of 32 pixels, 16 to a lane, while the pixel after the block is
  // in the line: the steps of the SSE4.1 scan in both lanes.
  while (scan.nNext + 33 <= nWidth) {
    if (n + 32 > nMaxRuns) return n;
    const int b = scan.nNext;
    const uint8_t* p = pLine + static_cast<size_t>(b) * 3;
    const __m256i v0 = LoadBlocks(p), v1 = LoadBlocks(p + 16), v2 = LoadBlocks(p + 32);
    // Byte k equals byte k + 3; a pixel equals the next when its three do.
    const __m256i vEq0 = _mm256_cmpeq_epi8(v0, LoadBlocks(p + 3));
    const __m256i vEq1 = _mm256_cmpeq_epi8(v1, LoadBlocks(p + 19));
    const __m256i vEq2 = _mm256_cmpeq_epi8(v2, LoadBlocks(p + 35));
    scan.nNext = b + 32;
    if (_mm256_movemask_epi8(_mm256_and_si256(_mm256_and_si256(vEq0, vEq1), vEq2)) == -1) continue;
    const __m256i vAll0 =
        _mm256_and_si256(vEq0, _mm256_and_si256(_mm256_alignr_epi8(vEq1, vEq0, 1), _mm256_alignr_epi8(vEq1, vEq0, 2)));
    const __m256i vAll1 =
        _mm256_and_si256(vEq1, _mm256_and_si256(_mm256_alignr_epi8(vEq2, vEq1, 1), _mm256_alignr_epi8(vEq2, vEq1, 2)));
    const __m256i vAll2 = _mm256_and_si256(vEq2, _mm256_and_si256(_mm256_srli_si256(vEq2, 1), _mm256_srli_si256(vEq2, 2)));
    const uint32_t nEnds = ~static_cast<uint32_t>(_mm256_movemask_epi8(FirstBytes(vAll0, vAll1, vAll2)));
    if (nEnds == 0) continue;  // the run goes on through the block
    const __m256i vR = FirstBytes(v0, v1, v2);
    const __m256i vG =
        FirstBytes(_mm256_alignr_epi8(v1, v0, 1), _mm256_alignr_epi8(v2, v1, 1), _mm256_srli_si256(v2, 1));
    const __m256i vB =
        FirstBytes(_mm256_alignr_epi8(v1, v0, 2), _mm256_alignr_epi8(v2, v1, 2), _mm256_srli_si256(v2, 2));
    if (nEnds == ~uint32_t{0}) {
      // Thirty-two runs of one pixel (the first may have begun before b):
      // the colours as they are, the lengths all 1 but the first.
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(pR + n), vR);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(pG + n), vG);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(pB + n), vB);
      const __m256i vOnes = _mm256_set1_epi16(1);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(pLengths + n), vOnes);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(pLengths + n + 16), vOnes);
      pLengths[n] = static_cast<uint16_t>(b + 1 - scan.nStart);
      scan.nStart = b + 32;
      n += 32;
      continue;
    }
    const __m128i vR0 = _mm256_castsi256_si128(vR), vR1 = _mm256_extracti128_si256(vR, 1);
    const __m128i vG0 = _mm256_castsi256_si128(vG), vG1 = _mm256_extracti128_si256(vG, 1);
    const __m128i vB0 = _mm256_castsi256_si128(vB), vB1 = _mm256_extracti128_si256(vB, 1);
    n += StoreEnds(nEnds & 0xFF, b, vR0, vG0, vB0, scan, pR + n, pG + n, pB + n, pLengths + n);
    n += StoreEnds((nEnds >> 8) & 0xFF, b + 8, _mm_srli_si128(vR0, 8), _mm_srli_si128(vG0, 8), _mm_srli_si128(vB0, 8),
                   scan, pR + n, pG + n, pB + n, pLengths + n);
    n += StoreEnds((nEnds >> 16) & 0xFF, b + 16, vR1, vG1, vB1, scan, pR + n, pG + n, pB + n, pLengths + n);
    n += StoreEnds(nEnds >> 24, b + 24, _mm_srli_si128(vR1, 8), _mm_srli_si128(vG1, 8), _mm_srli_si128(vB1, 8), scan,
                   pR + n, pG + n, pB + n, pLengths + n);
  }
  // The last pixels by the SSE4.1 scan, while there is room for its blocks.
  if (nMaxRuns - n < 16) return n;
  return n + CollectRunsSse41(pLine, nWidth, scan, pR + n, pG + n, pB + n, pLengths + n, nMaxRuns - n);
}

#endif
