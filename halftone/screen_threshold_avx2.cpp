// AVX2 threshold screening: 32 pixels of one plane per step. This file is
// compiled with -mavx2 and uses no inline functions from shared headers, so
// that no AVX2 code can stand in for a portable copy at link time.
#include "halftone/screen_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstring>

namespace {

constexpr uint32_t kGroup = 32;

// The threshold column kGroup pixels on, within the row's period (at least
// 32 columns, so one subtraction wraps it).
inline uint32_t NextColumn(uint32_t nCol, uint32_t nPeriod) {
  nCol += kGroup;
  return nCol < nPeriod ? nCol : nCol - nPeriod;
}

// Lanes of index below nCount: 0xFF, others 0.
inline __m256i FirstLanes(uint32_t nCount) {
  const __m256i vIndex = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
  return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(nCount)), vIndex);
}

// True when the 32 levels are all 0 (white: no dot, no cell level).
inline bool AllWhite(const uint8_t* pLevels) {
  const __m256i vLevels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pLevels));
  return _mm256_testz_si256(vLevels, vLevels) != 0;
}

// The dots of 32 pixels as four output bytes (byte 0 in the low bits).
inline uint32_t Dots(const uint8_t* pLevels, const uint8_t* pThresholds) {
  const __m256i vBias = _mm256_set1_epi8(static_cast<char>(0x80));
  // Within each byte the first pixel goes to the top bit.
  const __m256i vReverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,
                                            7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  const __m256i vLevels =
      _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pLevels)), vBias);
  const __m256i vThresholds = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pThresholds));
  const __m256i vDots = _mm256_shuffle_epi8(_mm256_cmpgt_epi8(vLevels, vThresholds), vReverse);
  return static_cast<uint32_t>(_mm256_movemask_epi8(vDots));
}

// The cell levels of 32 pixels.
inline __m256i Cells(const uint8_t* pLevels, const uint8_t* pRows, uint32_t nSteps,
                     uint32_t nStride) {
  const __m256i vLevels = _mm256_xor_si256(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pLevels)), _mm256_set1_epi8(static_cast<char>(0x80)));
  __m256i vCells = _mm256_setzero_si256();
  for (uint32_t s = 0; s < nSteps; ++s) {
    const __m256i vThresholds =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pRows + size_t{s} * nStride));
    vCells = _mm256_sub_epi8(vCells, _mm256_cmpgt_epi8(vLevels, vThresholds));
  }
  return vCells;
}

// 32 cell levels as 16 bytes, the first of each pair in the high nibble.
inline __m128i PackCells(__m256i vCells) {
  const __m256i vPairs = _mm256_maddubs_epi16(vCells, _mm256_set1_epi16(0x0110));
  const __m256i vBytes = _mm256_packus_epi16(vPairs, vPairs);
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(vBytes, 0x08));
}

}  // namespace

uint32_t ScreenBitsAvx2(const uint8_t* pLevels, uint32_t nPixels, const uint8_t* pRow,
                        uint32_t nCol, uint32_t nPeriod, uint8_t* pOut) {
  uint32_t nInk = 0;
  uint32_t i = 0;
  for (; i + kGroup <= nPixels; i += kGroup) {
    const uint32_t nDots = AllWhite(pLevels + i) ? 0 : Dots(pLevels + i, pRow + nCol);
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

uint32_t ScreenCellsAvx2(const uint8_t* pLevels, uint32_t nPixels, const uint8_t* pRows,
                         uint32_t nSteps, uint32_t nStride, uint32_t nCol, uint32_t nPeriod,
                         uint8_t* pOut) {
  __m256i vInk = _mm256_setzero_si256();
  uint32_t i = 0;
  for (; i + kGroup <= nPixels; i += kGroup) {
    if (AllWhite(pLevels + i)) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut + i / 2), _mm_setzero_si128());
      nCol = NextColumn(nCol, nPeriod);
      continue;
    }
    const __m256i vCells = Cells(pLevels + i, pRows + nCol, nSteps, nStride);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pOut + i / 2), PackCells(vCells));
    vInk = _mm256_or_si256(vInk, vCells);
    nCol = NextColumn(nCol, nPeriod);
  }
  if (i < nPixels) {
    const uint32_t nRest = nPixels - i;
    const __m256i vCells =
        _mm256_and_si256(Cells(pLevels + i, pRows + nCol, nSteps, nStride), FirstLanes(nRest));
    alignas(16) uint8_t abyBytes[kGroup / 2];
    _mm_store_si128(reinterpret_cast<__m128i*>(abyBytes), PackCells(vCells));
    memcpy(pOut + i / 2, abyBytes, (nRest + 1) / 2);
    vInk = _mm256_or_si256(vInk, vCells);
  }
  return static_cast<uint32_t>(~_mm256_movemask_epi8(_mm256_cmpeq_epi8(vInk, _mm256_setzero_si256())));
}

void ZeroBytesAvx2(uint8_t* p, uint32_t nCount) {
  if (nCount >= 32) {
    __m256i vZero = _mm256_setzero_si256();
    __asm__("" : "+x"(vZero));  // keeps the loops from becoming a memset call
    const uint32_t nLast = nCount - 32;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), vZero);
    uint32_t i = 32 - static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) % 32);
    for (; i + 4 * 32 <= nLast; i += 4 * 32) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(p + i), vZero);
      _mm256_store_si256(reinterpret_cast<__m256i*>(p + i + 32), vZero);
      _mm256_store_si256(reinterpret_cast<__m256i*>(p + i + 2 * 32), vZero);
      _mm256_store_si256(reinterpret_cast<__m256i*>(p + i + 3 * 32), vZero);
    }
    for (; i < nLast; i += 32) _mm256_store_si256(reinterpret_cast<__m256i*>(p + i), vZero);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + nLast), vZero);
    return;
  }
  if (nCount >= 16) {
    const __m128i vHalf = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), vHalf);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + nCount - 16), vHalf);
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
