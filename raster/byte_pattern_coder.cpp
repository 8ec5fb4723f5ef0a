// Second stage of the fine-class plane line coder: finds byte patterns of
// period 1, 2 or 3 in the stage-1 codes and replaces long ones by pattern
// items. Stage-1 codes are all 0x10 or above, so the values below 0x10 are
// free for the item opcodes; every other byte is copied through.
//
// The coder looks at the pending codes only when exactly 12 are pending and
// no pattern runs. A pattern grows one code at a time until a code breaks it
// or it spans 1024 codes.
#include "raster/nibble_line_coder.h"

#include <cstring>

#include "raster/raster_wire.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Look-ahead of the pattern search.
constexpr int kLookAhead = 12;
// Longest span of one pattern.
constexpr int kMaxSpan = 1024;

// The patterns: opcode, period, which period bytes are fixed, and the count
// of whole periods that the opcode stands for with the extension 0.
struct PatternKind {
  uint8_t byOpcode;
  int nPeriod;
  int nFixed;  // the first nFixed bytes of a period are fixed, the others free
  int nBase;
  // Bit k of mask f: code k of 16 codes whose first has phase f is fixed.
  uint16_t awFixed[3];
};

constexpr PatternKind MakeKind(const PatternItem& item) {
  const int nPeriod = item.nPeriod;
  const int nFixed = item.nFixed;
  PatternKind kind{item.byOpcode, nPeriod, nFixed, item.nBase, {}};
  for (int nFirst = 0; nFirst < nPeriod; ++nFirst) {
    for (int k = 0; k < 16; ++k) {
      if ((nFirst + k) % nPeriod < nFixed) kind.awFixed[nFirst] = static_cast<uint16_t>(kind.awFixed[nFirst] | 1u << k);
    }
  }
  return kind;
}

constexpr PatternKind kRepeatX = MakeKind(kPatternRepeatX);
constexpr PatternKind kPairXY = MakeKind(kPatternPairXY);
constexpr PatternKind kPairX = MakeKind(kPatternPairX);
constexpr PatternKind kTripleX = MakeKind(kPatternTripleX);
constexpr PatternKind kTripleXY = MakeKind(kPatternTripleXY);
constexpr PatternKind kTripleXYZ = MakeKind(kPatternTripleXYZ);

// The counts of the look-ahead analysis over P0 to P11.
struct Analysis {
  int k1;  // leading bytes equal to X
  int G;   // positions 0, 2, .. 10 holding X
  int l3;  // positions 0, 3, 6, 9 holding X
  int v;   // positions 1, 3, .. 11 holding Y, capped at G
  int o;   // positions 1, 4, 7, 10 holding Y, capped at l3
  int c3;  // positions 2, 5, 8, 11 holding Z, capped at l3
  int t;   // the smaller of o and c3
};

// Counts the positions nFirst, nFirst + nStep, .. below 12 holding by, up to
// the first that does not.
int CountRun(const uint8_t* P, int nFirst, int nStep, uint8_t by) {
  int n = 0;
  for (int i = nFirst; i < kLookAhead && P[i] == by; i += nStep) ++n;
  return n;
}

int Min(int a, int b) { return a < b ? a : b; }

Analysis Analyse(const uint8_t* P) {
  const uint8_t X = P[0], Y = P[1], Z = P[2];
  Analysis a{};
  a.k1 = CountRun(P, 0, 1, X);
  a.G = CountRun(P, 0, 2, X);
  a.l3 = CountRun(P, 0, 3, X);
  a.v = a.G > 1 ? Min(CountRun(P, 1, 2, Y), a.G) : 1;
  a.o = a.l3 > 1 ? Min(CountRun(P, 1, 3, Y), a.l3) : 1;
  a.c3 = a.l3 > 1 ? Min(CountRun(P, 2, 3, Z), a.l3) : 0;
  a.t = a.o > 1 ? Min(a.o, a.c3) : 1;
  return a;
}

#if defined(__SSE2__)
// Analyse from the equalities of the first 12 codes with X, Y and Z, for 16
// readable codes: each count is the number of its positions before the
// first position (or 12) that does not hold its code.
Analysis AnalyseVector(const uint8_t* P) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
  const unsigned nX = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(P[0])))));
  const unsigned nY = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(P[1])))));
  const unsigned nZ = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(P[2])))));
  constexpr unsigned kEnd = 1u << kLookAhead;
  // The first of the positions in nPositions whose code differs.
  auto FirstMiss = [](unsigned nEqual, unsigned nPositions) { return __builtin_ctz((~nEqual & nPositions) | kEnd); };
  Analysis a{};
  a.k1 = FirstMiss(nX, kEnd - 1);
  a.G = FirstMiss(nX, 0x555) / 2;   // 0, 2, .. 10
  a.l3 = FirstMiss(nX, 0x249) / 3;  // 0, 3, 6, 9
  a.v = a.G > 1 ? Min(FirstMiss(nY, 0xAAA) / 2, a.G) : 1;         // 1, 3, .. 11
  a.o = a.l3 > 1 ? Min((FirstMiss(nY, 0x492) + 1) / 3, a.l3) : 1;  // 1, 4, 7, 10
  a.c3 = a.l3 > 1 ? Min(FirstMiss(nZ, 0x924) / 3, a.l3) : 0;       // 2, 5, 8, 11
  a.t = a.o > 1 ? Min(a.o, a.c3) : 1;
  return a;
}
#endif

// Writes the coder's output and adds nothing to the checksum yet.
struct PatternWriter {
  uint8_t* pDst;
  int nOut;

  void Byte(uint8_t by) { pDst[nOut++] = by; }
  void Copy(const uint8_t* p, int n) {
    std::memcpy(pDst + nOut, p, static_cast<size_t>(n));
    nOut += n;
  }
  void Extension(int e) {
    while (e > kExtensionByte - 1) {
      Byte(kExtensionByte);
      e -= kExtensionByte;
    }
    Byte(static_cast<uint8_t>(e));
  }
  // The item for n whole periods starting at P: opcode, extension, the fixed
  // bytes, then the free bytes of every period in order.
  void Item(const PatternKind& kind, const uint8_t* P, int n) {
    Byte(kind.byOpcode);
    Extension(n - kind.nBase);
    Copy(P, kind.nFixed);
    if (kind.nFixed == kind.nPeriod) return;
    uint8_t* pOut = pDst + nOut;
    for (int k = 0; k < n; ++k) {
      for (int j = kind.nFixed; j < kind.nPeriod; ++j) *pOut++ = P[k * kind.nPeriod + j];
    }
    nOut = static_cast<int>(pOut - pDst);
  }
};

// Grows the pattern that covers the 12 codes from nStart and writes its item.
// Returns the index of the first code after its whole periods. Code i
// (counted from nStart) breaks the pattern when its phase i mod the period
// is fixed and it differs from the code one period back.
int RunPattern(const PatternKind& kind, const uint8_t* pCodes, int nCount, int nStart, PatternWriter& w) {
  const uint8_t* P = pCodes + nStart;
  const int nEnd = nCount - nStart < kMaxSpan ? nCount - nStart : kMaxSpan;
  int i = kLookAhead;  // a whole number of periods
  int nPhase = 0;
#if defined(__SSE2__)
  // 16 codes at a time.
  const int nStep = 16 % kind.nPeriod;
  while (i + 16 <= nEnd) {
    const __m128i vHere = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + i));
    const __m128i vBack = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P + i - kind.nPeriod));
    const unsigned nBreak = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(vHere, vBack))) & kind.awFixed[nPhase];
    if (nBreak != 0) {
      i += __builtin_ctz(nBreak);
      const int n = i / kind.nPeriod;
      w.Item(kind, P, n);
      return nStart + n * kind.nPeriod;
    }
    i += 16;
    nPhase += nStep;
    if (nPhase >= kind.nPeriod) nPhase -= kind.nPeriod;
  }
#endif
  while (i < nEnd && (nPhase >= kind.nFixed || P[i] == P[i - kind.nPeriod])) {
    ++i;
    if (++nPhase == kind.nPeriod) nPhase = 0;
  }
  const int n = i / kind.nPeriod;
  w.Item(kind, P, n);
  return nStart + n * kind.nPeriod;
}

}  // namespace

int CodeBytePatterns(const uint8_t* pCodes, uint8_t* pDst, int nCount, uint8_t* pChecksum) {
  if (pCodes == nullptr || pDst == nullptr || nCount <= 0) return 0;
  PatternWriter w{pDst, 0};
  int p = 0;  // first pending code
  while (nCount - p >= kLookAhead) {
    const uint8_t* P = pCodes + p;
    // A code that none of the next three repeats starts no pattern (every
    // count of the analysis is 1, and c3 0): it is copied as it is. Varied
    // codes, as photographs give, take this way code after code.
    if (P[1] != P[0] && P[2] != P[0] && P[3] != P[0]) {
      w.Byte(P[0]);
      ++p;
      continue;
    }
#if defined(__SSE2__)
    const Analysis a = nCount - p >= 16 ? AnalyseVector(P) : Analyse(P);
#else
    const Analysis a = Analyse(P);
#endif
    int nCopy = 0;
    if (a.k1 == 12) {
      p = RunPattern(kRepeatX, pCodes, nCount, p, w);
    } else if (a.v == 6) {
      p = RunPattern(kPairXY, pCodes, nCount, p, w);
    } else if (a.G == 6) {
      p = RunPattern(kPairX, pCodes, nCount, p, w);
    } else if (a.t == 4) {
      p = RunPattern(kTripleXYZ, pCodes, nCount, p, w);
    } else if (a.o == 4) {
      p = RunPattern(kTripleXY, pCodes, nCount, p, w);
    } else if (a.c3 == 4) {
      nCopy = 2;
    } else if (a.l3 == 4) {
      p = RunPattern(kTripleX, pCodes, nCount, p, w);
    } else if (a.t == 3) {
      w.Item(kTripleXYZ, P, 3);
      p += 9;
    } else if (a.t == 2) {
      nCopy = 6;
    } else if (a.o == 3) {
      w.Item(kTripleXY, P, 3);
      p += 9;
    } else if (a.o == 2) {
      nCopy = 6;
    } else if (a.c3 == 2 || a.c3 == 3) {
      nCopy = 2;
    } else if (a.l3 == 3) {
      nCopy = 9;
    } else if (a.v == 5) {
      w.Item(kPairXY, P, 5);
      p += 10;
    } else if (a.v >= 2) {
      nCopy = 2 * a.v;
    } else if (a.G == 4 || a.G == 5) {
      w.Item(kPairX, P, a.G);
      p += 2 * a.G;
    } else if (a.G == 3) {
      nCopy = 6;
    } else if (a.k1 <= 2) {
      nCopy = 1;
    } else if (a.k1 >= 6) {
      w.Item(kRepeatX, P, a.k1);
      p += a.k1;
    } else {
      nCopy = a.k1;
    }
    if (nCopy > 0) {
      w.Copy(P, nCopy);
      p += nCopy;
    }
  }
  // The codes still pending at the end go out unchanged.
  w.Copy(pCodes + p, nCount - p);

  if (pChecksum != nullptr) {
    uint32_t dwSum = *pChecksum;
    int i = 0;
#if defined(__SSE2__)
    // 16 bytes at a time: the sums of absolute differences from zero.
    __m128i vSum = _mm_setzero_si128();
    for (; i + 16 <= w.nOut; i += 16) {
      vSum = _mm_add_epi64(vSum, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pDst + i)),
                                              _mm_setzero_si128()));
    }
    dwSum += static_cast<uint32_t>(_mm_cvtsi128_si32(vSum)) + static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(vSum, 8)));
#endif
    for (; i < w.nOut; ++i) dwSum += pDst[i];
    *pChecksum = static_cast<uint8_t>(dwSum);
  }
  return w.nOut;
}
