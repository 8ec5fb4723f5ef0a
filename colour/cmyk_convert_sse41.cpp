// SSE4.1 colour rule for eight run colours at a time, the steps of the
// AVX2 kernel in 128-bit lanes. First, for a chunk of colours, in 16-bit
// lanes: the grid cell and fractions of each colour, its tetrahedron (the
// corner weights from the sorted fractions, the path corners from the axes
// of the largest and smallest fraction) and its divisor. Then each colour's
// cell, its eight corners in pairs (two 16-byte loads), is weighted by byte
// multiply-adds, the weights of the four corners of the tetrahedron
// shuffled into place and zero elsewhere; two colours' sums are added up
// across the pairs together and divided exactly by the weight sum as a
// 16-bit multiply. Eight colours that are all white or black skip the
// interpolation. This file is compiled with -msse4.1 and calls no inline
// functions of shared headers, so no SSE4.1 code can stand in for a
// portable copy at link time.
#include "colour/cmyk_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstring>

namespace {

constexpr int kLanes = 8;
constexpr int kChunk = 256;

// A divisor's bias and multiplier for the lanes (kaDivisorSteps). The
// sums of the signed nodes are short of the true sums by 128 x d, which the
// bias adds back with d / 2 + e.
constexpr short Bias(int k) {
  const int nDivisor = kFirstDivisor + k;
  return static_cast<short>(128 * nDivisor + nDivisor / 2 + kaDivisorSteps[k].nExtra);
}
constexpr short Multiplier(int k) { return static_cast<short>(kaDivisorSteps[k].nMultiplier); }
constexpr int kQuotientShift = kDivisorShift - 16;  // past the 16 of the high product



// What the lanes find for the colours of a chunk.
struct ChunkIndexes {
  alignas(16) uint16_t anCell[kChunk];        // the cell's byte offset / 4
  alignas(16) uint16_t anPattern[kChunk];     // byte offset of the weight pattern
  alignas(16) uint16_t anBias[kChunk];        // the divisor's bias
  alignas(16) uint16_t anMultiplier[kChunk];  // the divisor's multiplier
  alignas(16) uint32_t anWeights[kChunk];     // weight bytes: base, path 1, path 2, far
  alignas(16) uint8_t abyWhite[kChunk];       // 0xFF where the colour is white
  alignas(16) uint8_t abyBlack[kChunk];       // 0xFF where the colour is black
  alignas(16) uint8_t abyPlain[kChunk];       // 0xFF where it is either
};

// The cell, weights and divisor of eight colours from i on, stored at nAt,
// in 16-bit lanes; and which of them are white or black.
inline void IndexEight(const ColourBatch& batch, int i, ChunkIndexes& indexes, int nAt) {
  const __m128i vR8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(batch.pR + i));
  const __m128i vG8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(batch.pG + i));
  const __m128i vB8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(batch.pB + i));
  const __m128i vWhite = _mm_cmpeq_epi8(_mm_and_si128(_mm_and_si128(vR8, vG8), vB8), _mm_set1_epi8(-1));
  const __m128i vBlack = _mm_cmpeq_epi8(_mm_or_si128(_mm_or_si128(vR8, vG8), vB8), _mm_setzero_si128());
  _mm_storel_epi64(reinterpret_cast<__m128i*>(indexes.abyWhite + nAt), vWhite);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(indexes.abyBlack + nAt), vBlack);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(indexes.abyPlain + nAt), _mm_or_si128(vWhite, vBlack));
  const __m128i vR = _mm_cvtepu8_epi16(vR8);
  const __m128i vG = _mm_cvtepu8_epi16(vG8);
  const __m128i vB = _mm_cvtepu8_epi16(vB8);
  const __m128i v255 = _mm_set1_epi16(255);
  const __m128i v15 = _mm_set1_epi16(15);
  // Fraction per axis; 255 lands on the last node (cell 15, fraction 16).
  const __m128i vFracR = _mm_sub_epi16(_mm_and_si128(vR, v15), _mm_cmpeq_epi16(vR, v255));
  const __m128i vFracG = _mm_sub_epi16(_mm_and_si128(vG, v15), _mm_cmpeq_epi16(vG, v255));
  const __m128i vFracB = _mm_sub_epi16(_mm_and_si128(vB, v15), _mm_cmpeq_epi16(vB, v255));
  // The cell's byte offset / 4: (r / 16 x 256 + g / 16 x 16 + b / 16) x 8.
  const __m128i vHigh = _mm_set1_epi16(0xF0);
  const __m128i vCell =
      _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_and_si128(vR, vHigh), 7), _mm_slli_epi16(_mm_and_si128(vG, vHigh), 3)),
                   _mm_srli_epi16(_mm_and_si128(vB, vHigh), 1));

  // The fractions sorted, f1 >= f2 >= f3; the weights are W[16 - f1],
  // W[f1 - f2], W[f2 - f3] and W[f3] on the base, the two path corners and
  // the far corner, one byte each in that order: the steps of the first two
  // and of the last two as the bytes of a word, with no byte borrows.
  const __m128i vMax = _mm_max_epi16(_mm_max_epi16(vFracR, vFracG), vFracB);
  const __m128i vMin = _mm_min_epi16(_mm_min_epi16(vFracR, vFracG), vFracB);
  const __m128i vMid = _mm_sub_epi16(_mm_add_epi16(_mm_add_epi16(vFracR, vFracG), vFracB), _mm_add_epi16(vMax, vMin));
  const __m128i vSteps01 = _mm_sub_epi16(_mm_or_si128(_mm_slli_epi16(vMax, 8), _mm_set1_epi16(16)),
                                         _mm_or_si128(vMax, _mm_slli_epi16(vMid, 8)));
  const __m128i vSteps23 = _mm_sub_epi16(_mm_or_si128(vMid, _mm_slli_epi16(vMin, 8)), vMin);
  const __m128i vWeightTable = _mm_setr_epi8(0, 14, 28, 43, 57, 71, 85, 100, 114, 128, -114, -100, -85, -71, -57, -43);
  const auto Weigh = [&](__m128i vSteps) {
    return _mm_add_epi8(_mm_shuffle_epi8(vWeightTable, vSteps),
                        _mm_and_si128(_mm_cmpeq_epi8(vSteps, _mm_set1_epi8(16)), _mm_set1_epi8(static_cast<char>(kW16))));
  };
  const __m128i vWeights01 = Weigh(vSteps01);
  const __m128i vWeights23 = Weigh(vSteps23);

  // The path: along the axis of the largest fraction first, to the far
  // corner along the axis of the smallest last. Where fractions tie, the
  // corner between them has weight W[0] = 0, so any of them will do.
  const __m128i vFirst = _mm_blendv_epi8(
      _mm_blendv_epi8(_mm_set1_epi16(2 * 96), _mm_set1_epi16(96), _mm_cmpeq_epi16(vFracG, vMax)), _mm_setzero_si128(),
      _mm_cmpeq_epi16(vFracR, vMax));
  const __m128i vLast = _mm_blendv_epi8(
      _mm_blendv_epi8(_mm_set1_epi16(2 * 32), _mm_set1_epi16(32), _mm_cmpeq_epi16(vFracG, vMin)), _mm_setzero_si128(),
      _mm_cmpeq_epi16(vFracR, vMin));

  // The divisor's bias and multiplier, words looked up by its low three bits.
  const __m128i vOnes = _mm_set1_epi8(1);
  const __m128i vDivisor = _mm_add_epi16(_mm_maddubs_epi16(vWeights01, vOnes), _mm_maddubs_epi16(vWeights23, vOnes));
  const __m128i vTwice = _mm_slli_epi16(_mm_and_si128(vDivisor, _mm_set1_epi16(7)), 1);
  const __m128i vWordPick = _mm_add_epi16(_mm_or_si128(vTwice, _mm_slli_epi16(vTwice, 8)), _mm_set1_epi16(0x100));
  const __m128i vBiases = _mm_setr_epi16(0, 0, Bias(0), Bias(1), Bias(2), Bias(3), 0, 0);
  const __m128i vMultipliers = _mm_setr_epi16(0, 0, Multiplier(0), Multiplier(1), Multiplier(2), Multiplier(3), 0, 0);
  _mm_store_si128(reinterpret_cast<__m128i*>(indexes.anCell + nAt), vCell);
  _mm_store_si128(reinterpret_cast<__m128i*>(indexes.anPattern + nAt), _mm_add_epi16(vFirst, vLast));
  _mm_store_si128(reinterpret_cast<__m128i*>(indexes.anBias + nAt), _mm_shuffle_epi8(vBiases, vWordPick));
  _mm_store_si128(reinterpret_cast<__m128i*>(indexes.anMultiplier + nAt), _mm_shuffle_epi8(vMultipliers, vWordPick));
  _mm_store_si128(reinterpret_cast<__m128i*>(indexes.anWeights + nAt), _mm_unpacklo_epi16(vWeights01, vWeights23));
  _mm_store_si128(reinterpret_cast<__m128i*>(indexes.anWeights + nAt + 4), _mm_unpackhi_epi16(vWeights01, vWeights23));
}

// The weighted corners of colour j of a group whose indexes start at
// pCell, pPattern and pWeights: C, M, Y, K words of its corner pairs 0 and
// 1 with 4 and 5 | 2 and 3 with 6 and 7. Each pair's weights add up to at
// most 229, so do the four corners', and the nodes lie in -128..127: no
// sum leaves the signed words.
inline __m128i WeighCell(const int8_t* pCells, const uint16_t* pCell, const uint16_t* pPattern,
                         const uint32_t* pWeights, int j) {
  const int8_t* pCellBytes = pCells + size_t{pCell[j]} * 4;
  const int8_t* pPatternBytes = &g_CellWeightPatterns.aabyPattern[0][0] + pPattern[j];
  const __m128i vWeights = _mm_set1_epi32(static_cast<int>(pWeights[j]));
  const __m128i vLow =
      _mm_maddubs_epi16(_mm_shuffle_epi8(vWeights, _mm_load_si128(reinterpret_cast<const __m128i*>(pPatternBytes))),
                        _mm_load_si128(reinterpret_cast<const __m128i*>(pCellBytes)));
  const __m128i vHigh =
      _mm_maddubs_epi16(_mm_shuffle_epi8(vWeights, _mm_load_si128(reinterpret_cast<const __m128i*>(pPatternBytes + 16))),
                        _mm_load_si128(reinterpret_cast<const __m128i*>(pCellBytes + 16)));
  return _mm_add_epi16(vLow, vHigh);
}

// Colours j and j + 1 of the group: their C, M, Y, K quotients as words,
// colour j in the low half.
inline __m128i DivideTwo(const ColourBatch& batch, const ChunkIndexes& indexes, int nAt, int j) {
  const uint16_t* pCell = indexes.anCell + nAt;
  const uint16_t* pPattern = indexes.anPattern + nAt;
  const uint32_t* pWeights = indexes.anWeights + nAt;
  const __m128i vA = WeighCell(batch.pCells, pCell, pPattern, pWeights, j);
  const __m128i vB = WeighCell(batch.pCells, pCell, pPattern, pWeights, j + 1);
  const __m128i vSums = _mm_add_epi16(_mm_unpacklo_epi64(vA, vB), _mm_unpackhi_epi64(vA, vB));
  // Each colour's bias and multiplier spread over its four words.
  const __m128i vSpread = _mm_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3);
  uint32_t nBias, nMultiplier;
  memcpy(&nBias, indexes.anBias + nAt + j, sizeof nBias);
  memcpy(&nMultiplier, indexes.anMultiplier + nAt + j, sizeof nMultiplier);
  const __m128i vBias = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(nBias)), vSpread);
  const __m128i vMultiplier = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(nMultiplier)), vSpread);
  return _mm_srli_epi16(_mm_mulhi_epu16(_mm_add_epi16(vSums, vBias), vMultiplier), kQuotientShift);
}

// Eight colours with their indexes at nAt of the chunk, of which the
// first nColours (1..8) count: C0-7 M0-7 in vCM, Y0-7 K0-7 in vYK.
// vBlackCM, vBlackYK: the job's black, 8 bytes each.
__attribute__((always_inline)) inline void ConvertEight(const ColourBatch& batch, const ChunkIndexes& indexes,
                                                        int nAt, int nColours, __m128i vBlackCM, __m128i vBlackYK,
                                                        __m128i& vCM, __m128i& vYK) {
  uint64_t nPlain;
  memcpy(&nPlain, indexes.abyPlain + nAt, sizeof nPlain);
  vCM = _mm_setzero_si128();
  vYK = _mm_setzero_si128();
  if (nPlain != ~uint64_t{0}) {
    // Bytes C M Y K of colours 0-3 and 4-7, then C0-3 M0-3 Y0-3 K0-3 and
    // C4-7 .., then C and M, Y and K side by side.
    // The pairs past the last colour are left out.
    const __m128i vZero = _mm_setzero_si128();
    const __m128i vPixels0 = _mm_packus_epi16(DivideTwo(batch, indexes, nAt, 0),
                                              nColours > 2 ? DivideTwo(batch, indexes, nAt, 2) : vZero);
    const __m128i vPixels1 = _mm_packus_epi16(nColours > 4 ? DivideTwo(batch, indexes, nAt, 4) : vZero,
                                              nColours > 6 ? DivideTwo(batch, indexes, nAt, 6) : vZero);
    const __m128i vTranspose = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m128i vPlanes0 = _mm_shuffle_epi8(vPixels0, vTranspose);
    const __m128i vPlanes1 = _mm_shuffle_epi8(vPixels1, vTranspose);
    vCM = _mm_unpacklo_epi32(vPlanes0, vPlanes1);
    vYK = _mm_unpackhi_epi32(vPlanes0, vPlanes1);
  }
  // White prints nothing; black takes the job's black values. One mask
  // byte per colour, in both halves.
  const __m128i vWhite8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(indexes.abyWhite + nAt));
  const __m128i vBlack8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(indexes.abyBlack + nAt));
  const __m128i vWhite = _mm_unpacklo_epi64(vWhite8, vWhite8);
  const __m128i vBlack = _mm_unpacklo_epi64(vBlack8, vBlack8);
  vCM = _mm_andnot_si128(vWhite, _mm_blendv_epi8(vCM, vBlackCM, vBlack));
  vYK = _mm_andnot_si128(vWhite, _mm_blendv_epi8(vYK, vBlackYK, vBlack));
}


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

void ConvertColourBatchSse41(const ColourBatch& batch, uint8_t* pC, uint8_t* pM, uint8_t* pY,
                             uint8_t* pK) {
  uint8_t* const apOut[4] = {pC, pM, pY, pK};
  const __m128i vBlackCM = _mm_set_epi64x(static_cast<long long>(0x0101010101010101ull * batch.abyBlack[1]),
                                          static_cast<long long>(0x0101010101010101ull * batch.abyBlack[0]));
  const __m128i vBlackYK = _mm_set_epi64x(static_cast<long long>(0x0101010101010101ull * batch.abyBlack[3]),
                                          static_cast<long long>(0x0101010101010101ull * batch.abyBlack[2]));
  // Chunks of colours: first the indexes of all, then the interpolation.
  ChunkIndexes indexes;
  for (int nChunk = 0; nChunk < batch.nCount; nChunk += kChunk) {
    const int nInChunk = batch.nCount - nChunk < kChunk ? batch.nCount - nChunk : kChunk;
    for (int j = 0; j < nInChunk; j += kLanes) IndexEight(batch, nChunk + j, indexes, j);
    uint8_t* const pCi = pC + nChunk;
    uint8_t* const pMi = pM + nChunk;
    uint8_t* const pYi = pY + nChunk;
    uint8_t* const pKi = pK + nChunk;
    int k = 0;
    for (; k + kLanes <= nInChunk; k += kLanes) {
      __m128i vCM, vYK;
      ConvertEight(batch, indexes, k, kLanes, vBlackCM, vBlackYK, vCM, vYK);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(pCi + k), vCM);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(pMi + k), _mm_unpackhi_epi64(vCM, vCM));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(pYi + k), vYK);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(pKi + k), _mm_unpackhi_epi64(vYK, vYK));
    }
    if (k < nInChunk) {
      // The last colours of the batch.
      __m128i vCM, vYK;
      ConvertEight(batch, indexes, k, nInChunk - k, vBlackCM, vBlackYK, vCM, vYK);
      alignas(16) uint8_t abyCmyk[4 * kLanes];
      _mm_store_si128(reinterpret_cast<__m128i*>(abyCmyk), vCM);
      _mm_store_si128(reinterpret_cast<__m128i*>(abyCmyk + 16), vYK);
      for (int p = 0; p < 4; ++p) {
        memcpy(apOut[p] + nChunk + k, abyCmyk + kLanes * p, static_cast<size_t>(nInChunk - k));
      }
    }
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
