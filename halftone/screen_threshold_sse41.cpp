// SSE4.1 threshold screening: 16 pixels of one plane per step. This file is
// compiled with -msse4.1 and uses no inline functions from shared headers, so
// that no SSE4.1 code can stand in for a portable copy at link time.
#include "halftone/screen_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstring>

namespace {

constexpr uint32_t kGroup = 16;

// The threshold column kGroup pixels on, within the row's period (at least
// 32 columns, so one subtraction wraps it).
inline uint32_t NextColumn(uint32_t nCol, uint32_t nPeriod) {
  nCol += kGroup;
  return nCol < nPeriod ? nCol : nCol - nPeriod;
}

// Lanes of index below nCount: 0xFF, others 0.
inline __m128i FirstLanes(uint32_t nCount) {
  const __m128i vIndex = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(nCount)), vIndex);
}

// True when the 16 levels are all 0 (white: no dot, no cell level).
inline bool AllWhite(const uint8_t* pLevels) {
  const __m128i vLevels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pLevels));
  return _mm_testz_si128(vLevels, vLevels) != 0;
}

// The dots of 16 pixels as two output bytes (byte 0 in the low bits).
inline uint32_t Dots(const uint8_t* pLevels, const uint8_t* pThresholds) {
  // Within each byte the first pixel goes to the top bit.
  const __m128i vReverse = _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  const __m128i vLevels = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pLevels)),
                                        _mm_set1_epi8(static_cast<char>(0x80)));
  const __m128i vThresholds = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pThresholds));
  const __m128i vDots = _mm_shuffle_epi8(_mm_cmpgt_epi8(vLevels, vThresholds), vReverse);
  return static_cast<uint32_t>(_mm_movemask_epi8(vDots));
}

// The cell levels of 16 pixels.
inline __m128i Cells(const uint8_t* pLevels, const uint8_t* pRows, uint32_t nSteps,
                     uint32_t nStride) {
  const __m128i vLevels = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pLevels)),
                                        _mm_set1_epi8(static_cast<char>(0x80)));
  __m128i vCells = _mm_setzero_si128();
  for (uint32_t s = 0; s < nSteps; ++s) {
    const __m128i vThresholds =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(pRows + size_t{s} * nStride));
    vCells = _mm_sub_epi8(vCells, _mm_cmpgt_epi8(vLevels, vThresholds));
  }
  return vCells;
}

// 16 cell levels as 8 bytes (the low half), the first of each pair in the high nibble.
inline __m128i PackCells(__m128i vCells) {
  const __m128i vPairs = _mm_maddubs_epi16(vCells, _mm_set1_epi16(0x0110));
  return _mm_packus_epi16(vPairs, vPairs);
}

}  // namespace

uint32_t ScreenBitsSse41(const uint8_t* pLevels, uint32_t nPixels, const uint8_t* pRow,
                         uint32_t nCol, uint32_t nPeriod, uint8_t* pOut) {
  uint32_t nInk = 0;
  uint32_t i = 0;
  for (; i + kGroup <= nPixels; i += kGroup) {
    const uint16_t nDots = AllWhite(pLevels + i) ? 0 : static_cast<uint16_t>(Dots(pLevels + i, pRow + nCol));
    memcpy(pOut + i / 8, &nDots, sizeof nDots);
    nInk |= nDots;
    nCol = NextColumn(nCol, nPeriod);
  }
  if (i < nPixels) {
    const uint32_t nDots = Dots(pLevels + i, pRow + nCol);
    const uint32_t nRest = nPixels - i;
    for (uint32_t k = 0; k * 8 < nRest; ++k) {
      const uint32_t nValid = nRest - k * 8 < 8 ? nRest - k * 8 : 8;
      const uint8_t byKeep = static_cast<uint8_t>(0xFFu >> nValid);
      const uint8_t byDots = static_cast<uint8_t>((nDots >> (8 * k)) & ~byKeep);
      uint8_t* pByte = pOut + i / 8 + k;
      *pByte = static_cast<uint8_t>((*pByte & byKeep) | byDots);
      nInk |= byDots;
    }
  }
  return nInk;
}

uint32_t ScreenCellsSse41(const uint8_t* pLevels, uint32_t nPixels, const uint8_t* pRows,
                          uint32_t nSteps, uint32_t nStride, uint32_t nCol, uint32_t nPeriod,
                          uint8_t* pOut) {
  __m128i vInk = _mm_setzero_si128();
  uint32_t i = 0;
  for (; i + kGroup <= nPixels; i += kGroup) {
    if (AllWhite(pLevels + i)) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(pOut + i / 2), _mm_setzero_si128());
      nCol = NextColumn(nCol, nPeriod);
      continue;
    }
    const __m128i vCells = Cells(pLevels + i, pRows + nCol, nSteps, nStride);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(pOut + i / 2), PackCells(vCells));
    vInk = _mm_or_si128(vInk, vCells);
    nCol = NextColumn(nCol, nPeriod);
  }
  if (i < nPixels) {
    const uint32_t nRest = nPixels - i;
    const __m128i vCells = _mm_and_si128(Cells(pLevels + i, pRows + nCol, nSteps, nStride), FirstLanes(nRest));
    alignas(16) uint8_t abyBytes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(abyBytes), PackCells(vCells));
    memcpy(pOut + i / 2, abyBytes, (nRest + 1) / 2);
    vInk = _mm_or_si128(vInk, vCells);
  }
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(vInk, _mm_setzero_si128())) ^ 0xFFFF);
}

namespace {

// The lanes' 16-bit values summed in pairs into 32-bit lanes.
inline __m128i PairSums(__m128i v) {
  return _mm_add_epi32(_mm_and_si128(v, _mm_set1_epi32(0xFFFF)), _mm_srli_epi32(v, 16));
}

// Eight runs a step: the planes' values ORed, white runs as 16-bit masks
// beside their lengths.
template <int kPlanes>
RunCensus CountRuns(const uint8_t* const apValues[], const uint16_t* pLengths, int32_t nRunCount,
                    uint32_t nSkipped) {
  const __m128i vSkipped = _mm_set1_epi16(static_cast<short>(nSkipped > 0xFFFF ? 0xFFFF : nSkipped));
  const bool bNoSkips = nSkipped > 0xFFFF;  // no 16-bit length reaches it
  const __m128i vZero = _mm_setzero_si128();
  __m128i vInk = _mm_setzero_si128();
  __m128i vExpanded = _mm_setzero_si128();
  __m128i vSkips = _mm_setzero_si128();
  __m128i vPixelsLow = _mm_setzero_si128();   // the lengths' low bytes, summed in 64-bit lanes
  __m128i vPixelsHigh = _mm_setzero_si128();  // and their high bytes
  // The runs of [i, i + 8) whose lanes are set in vLanes (16-bit masks).
  const auto Count = [&](int32_t i, __m128i vLanes) {
    __m128i vAny = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(apValues[0] + i));
    for (int p = 1; p < kPlanes; ++p) {
      vAny = _mm_or_si128(vAny, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(apValues[p] + i)));
    }
    const __m128i vWhiteBytes = _mm_cmpeq_epi8(vAny, _mm_setzero_si128());
    const __m128i vWhite = _mm_unpacklo_epi8(vWhiteBytes, vWhiteBytes);
    const __m128i vLengths =
        _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pLengths + i)), vLanes);
    const __m128i vLong = bNoSkips ? _mm_setzero_si128()
                                   : _mm_cmpeq_epi16(_mm_max_epu16(vLengths, vSkipped), vLengths);
    const __m128i vSkip = _mm_and_si128(_mm_and_si128(vWhite, vLong), vLanes);
    vInk = _mm_add_epi32(vInk, PairSums(_mm_andnot_si128(vWhite, vLengths)));
    vExpanded = _mm_add_epi32(vExpanded, PairSums(_mm_andnot_si128(vSkip, vLengths)));
    vSkips = _mm_add_epi32(vSkips, PairSums(_mm_srli_epi16(vSkip, 15)));
    vPixelsLow = _mm_add_epi64(vPixelsLow, _mm_sad_epu8(_mm_and_si128(vLengths, _mm_set1_epi16(0xFF)), vZero));
    vPixelsHigh = _mm_add_epi64(vPixelsHigh, _mm_sad_epu8(_mm_srli_epi16(vLengths, 8), vZero));
  };
  const __m128i vAll = _mm_set1_epi16(-1);
  int32_t i = 0;
  for (; i + 8 <= nRunCount; i += 8) Count(i, vAll);
  RunCensus census = {0, 0, 0};
  if (i < nRunCount && nRunCount >= 8) {
    // The last runs as the top lanes of the last eight.
    const __m128i vIndex = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    Count(nRunCount - 8, _mm_cmpgt_epi16(vIndex, _mm_set1_epi16(static_cast<short>(7 - (nRunCount - i)))));
    i = nRunCount;
  }
  const auto Total = [](__m128i v) {
    v = _mm_add_epi32(v, _mm_srli_si128(v, 8));
    v = _mm_add_epi32(v, _mm_srli_si128(v, 4));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
  };
  census = {Total(vInk), Total(vExpanded), Total(vSkips)};
  const __m128i vPixels = _mm_add_epi64(vPixelsLow, _mm_slli_epi64(vPixelsHigh, 8));
  census.nPixels =
      static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_add_epi64(vPixels, _mm_unpackhi_epi64(vPixels, vPixels))));
  for (; i < nRunCount; ++i) {
    // Lines of fewer than eight runs.
    const uint32_t n = pLengths[i];
    census.nPixels += n;
    uint32_t nAny = 0;
    for (int p = 0; p < kPlanes; ++p) nAny |= apValues[p][i];
    if (nAny != 0) {
      census.nInk += n;
      census.nExpanded += n;
    } else if (n >= nSkipped) {
      ++census.nSkips;
    } else {
      census.nExpanded += n;
    }
  }
  return census;
}

}  // namespace

RunCensus CountRunsSse41(const uint8_t* const apValues[], int nPlanes, const uint16_t* pLengths,
                         int32_t nRunCount, uint32_t nSkipped) {
  return nPlanes == 4 ? CountRuns<4>(apValues, pLengths, nRunCount, nSkipped)
                      : CountRuns<1>(apValues, pLengths, nRunCount, nSkipped);
}

void ZeroBytesSse41(uint8_t* p, uint32_t nCount) {
  if (nCount >= 16) {
    __m128i vZero = _mm_setzero_si128();
    __asm__("" : "+x"(vZero));  // keeps the loops from becoming a memset call
    const uint32_t nLast = nCount - 16;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), vZero);
    uint32_t i = 16 - static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) % 16);
    for (; i + 4 * 16 <= nLast; i += 4 * 16) {
      _mm_store_si128(reinterpret_cast<__m128i*>(p + i), vZero);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + i + 16), vZero);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + i + 2 * 16), vZero);
      _mm_store_si128(reinterpret_cast<__m128i*>(p + i + 3 * 16), vZero);
    }
    for (; i < nLast; i += 16) _mm_store_si128(reinterpret_cast<__m128i*>(p + i), vZero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + nLast), vZero);
    return;
  }
  if (nCount >= 8) {
    const uint64_t nZero = 0;
    memcpy(p, &nZero, sizeof nZero);
    memcpy(p + nCount - 8, &nZero, sizeof nZero);
    return;
  }
  for (uint32_t i = 0; i < nCount; ++i) p[i] = 0;
}

#endif
