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
