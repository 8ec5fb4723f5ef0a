// RGB lines to CMYK runs. The line is cut into runs of identical pixels and
// each run is converted once: colour jobs interpolate the job's 17-point
// colour table tetrahedrally, monochrome jobs look the run's gray value up in
// the 256-entry mono table. The four variants (plain or adjusted, colour or
// gray) share one run loop. Colour jobs on CPUs with SSE4.1 or AVX2 collect
// the run colours in batches for the vector kernels (colour/cmyk_kernels.h),
// packed RGB lines with the vector run scan; the kernels read the job's
// colour table laid out cell by cell (BuildColourCells).
#include "colour/cmyk_convert.h"

#include <cstring>
#include <memory>
#include <new>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "colour/cmyk_kernels.h"
#include "colour/colour_state.h"
#include "colour/tetra_weights.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "colour nodes are read as little-endian 32-bit words");

// The kernels' weight patterns (colour/cmyk_kernels.h).
static constexpr WeightPatterns MakeWeightPatterns() {
  WeightPatterns patterns{};
  constexpr int anAxisBit[3] = {4, 2, 1};
  for (int nFirst = 0; nFirst < 3; ++nFirst) {
    for (int nLast = 0; nLast < 3; ++nLast) {
      const int nPath1 = anAxisBit[nFirst];
      const int nPath2 = 7 - anAxisBit[nLast];
      for (int nCorner = 0; nCorner < 8; ++nCorner) {
        const int8_t nWeight = nCorner == 0 ? 0 : nCorner == nPath1 ? 1 : nCorner == nPath2 ? 2 : nCorner == 7 ? 3 : -1;
        for (int k = 0; k < 4; ++k) patterns.aabyPattern[3 * nFirst + nLast][8 * (nCorner / 2) + 2 * k + nCorner % 2] = nWeight;
      }
    }
  }
  return patterns;
}

constexpr WeightPatterns g_CellWeightPatterns = MakeWeightPatterns();

// The run scans' table of mask shuffles (colour/cmyk_kernels.h).
static constexpr CompressTable MakeCompressTable() {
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

constexpr CompressTable g_RunCompressTable = MakeCompressTable();

// The kernels' division agrees with the portable one for every sum.
constexpr bool DivisorStepsExact() {
  for (int k = 0; k < 4; ++k) {
    const uint32_t nDivisor = kFirstDivisor + k;
    const DivisorStep step = kaDivisorSteps[k];
    for (uint32_t nSum = 0; nSum <= 255 * nDivisor; ++nSum) {
      const uint32_t nQuotient = ((nSum + nDivisor / 2 + step.nExtra) * step.nMultiplier) >> kDivisorShift;
      if (nQuotient != (nSum + nDivisor / 2) / nDivisor) return false;
    }
  }
  return true;
}
static_assert(DivisorStepsExact(), "the kernels divide exactly");

// The per-run steps are inlined into the run loop of each variant.
#define QX_HOT_INLINE inline __attribute__((always_inline))

constexpr uint16_t kMatchingNone = 4;
constexpr uint32_t kMaxRunLength = 0xFFFF;   // run lengths are 16-bit
constexpr uint32_t kLowBytes = 0x00FF00FF;  // the value bytes of two 16-bit words

// The input value v as a grid index and a fraction in sixteenths; 255 lands
// exactly on the last node (index 15, fraction 16).
static QX_HOT_INLINE void SplitGridValue(uint32_t nValue, uint32_t& nIndex, uint32_t& nFrac) {
  if (nValue == 255) {
    nIndex = 15;
    nFrac = 16;
  } else {
    nIndex = nValue >> 4;
    nFrac = nValue & 15;
  }
}

static QX_HOT_INLINE uint32_t LoadWord32(const uint8_t* p) {
  uint32_t nWord;
  memcpy(&nWord, p, sizeof nWord);
  return nWord & kLowBytes;
}

// Tetrahedral interpolation of one triple. Two components share a 32-bit
// accumulator (C | M << 16 and Y | K << 16): with weights summing to at most
// 229 and node values of at most 255, each lane stays below 65536.
static QX_HOT_INLINE void Interpolate(const uint8_t* pTable, uint32_t r, uint32_t g, uint32_t b,
                                      uint8_t abyOut[4]) {
  uint32_t nIndexR, nIndexG, nIndexB, nFracR, nFracG, nFracB;
  SplitGridValue(r, nIndexR, nFracR);
  SplitGridValue(g, nIndexG, nFracG);
  SplitGridValue(b, nIndexB, nFracB);
  const TetraWeights& entry = g_aTetraWeights[TetraIndex(nFracR, nFracG, nFracB)];
  const uint8_t* pBase =
      pTable + (nIndexR * kNodeStrideR + nIndexG * kNodeStrideG + nIndexB) * kNodeBytes;

  uint32_t nDivisor = entry.byDivisor;
  uint32_t nHalf = nDivisor / 2;
  uint32_t nCM = nHalf | nHalf << 16;
  uint32_t nYK = nCM;
#pragma GCC unroll 8
  for (int nCorner = 0; nCorner < 8; ++nCorner) {
    uint32_t nWeight = entry.abyCorner[nCorner];
    const uint8_t* pNode = pBase + kanCornerOffset[nCorner];
    nCM += nWeight * LoadWord32(pNode);
    nYK += nWeight * LoadWord32(pNode + 4);
  }
  abyOut[0] = static_cast<uint8_t>(DivideByWeightSum(nCM & 0xFFFF, nDivisor));
  abyOut[1] = static_cast<uint8_t>(DivideByWeightSum(nCM >> 16, nDivisor));
  abyOut[2] = static_cast<uint8_t>(DivideByWeightSum(nYK & 0xFFFF, nDivisor));
  abyOut[3] = static_cast<uint8_t>(DivideByWeightSum(nYK >> 16, nDivisor));
}

// The colour rule: white prints nothing, black takes the job's black values,
// everything else is interpolated.
static QX_HOT_INLINE void ColourRule(const ColorState* pColor, uint8_t r, uint8_t g, uint8_t b,
                                     uint8_t abyOut[4]) {
  if ((r & g & b) == 255) {
    abyOut[0] = abyOut[1] = abyOut[2] = abyOut[3] = 0;
  } else if ((r | g | b) == 0) {
    abyOut[0] = pColor->byBlackC;
    abyOut[1] = pColor->byBlackM;
    abyOut[2] = pColor->byBlackY;
    abyOut[3] = pColor->byBlackK;
  } else {
    Interpolate(pColor->pColorTable, r, g, b, abyOut);
  }
}

// The gray rule: luminance, then the mono table indexed by darkness.
static QX_HOT_INLINE uint8_t GrayRule(const ColorState* pColor, uint8_t r, uint8_t g, uint8_t b) {
  uint32_t nGray = (299u * r + 587u * g + 114u * b + 499u) / 1000u;
  if (nGray == 255) return 0;
  return pColor->pColorTable[255 - nGray];
}

// Saturation first, then the tone curves when they are active.
static QX_HOT_INLINE void Adjust(const ColorState* pColor, uint8_t abyRgb[3]) {
  uint8_t abyOut[3];
  AdjustSaturation(pColor->nSaturationAdj, abyRgb[0], abyRgb[1], abyRgb[2], abyOut);
  abyRgb[0] = abyOut[0];
  abyRgb[1] = abyOut[1];
  abyRgb[2] = abyOut[2];
  if (pColor->bCurvesActive != 0) ApplyToneCurves(pColor, abyRgb);
}

// Output arrays of one line.
struct RunOutput {
  uint8_t* pC;
  uint8_t* pM;
  uint8_t* pY;
  uint8_t* pK;
  uint16_t* pRunLengths;
};

struct PlainColour {
  static void Finish(const RunOutput&) {}
  static QX_HOT_INLINE void Store(const ColorState* pColor, const uint8_t* pPixel, const RunOutput& out, int nRun) {
    uint8_t abyCmyk[4];
    ColourRule(pColor, pPixel[0], pPixel[1], pPixel[2], abyCmyk);
    out.pC[nRun] = abyCmyk[0];
    out.pM[nRun] = abyCmyk[1];
    out.pY[nRun] = abyCmyk[2];
    out.pK[nRun] = abyCmyk[3];
  }
};

struct AdjustedColour {
  static void Finish(const RunOutput&) {}
  static QX_HOT_INLINE void Store(const ColorState* pColor, const uint8_t* pPixel, const RunOutput& out, int nRun) {
    uint8_t abyRgb[3] = {pPixel[0], pPixel[1], pPixel[2]};
    Adjust(pColor, abyRgb);
    PlainColour::Store(pColor, abyRgb, out, nRun);
  }
};

struct PlainGray {
  static void Finish(const RunOutput&) {}
  static QX_HOT_INLINE void Store(const ColorState* pColor, const uint8_t* pPixel, const RunOutput& out, int nRun) {
    out.pK[nRun] = GrayRule(pColor, pPixel[0], pPixel[1], pPixel[2]);
  }
};

struct AdjustedGray {
  static void Finish(const RunOutput&) {}
  static QX_HOT_INLINE void Store(const ColorState* pColor, const uint8_t* pPixel, const RunOutput& out, int nRun) {
    uint8_t abyRgb[3] = {pPixel[0], pPixel[1], pPixel[2]};
    Adjust(pColor, abyRgb);
    PlainGray::Store(pColor, abyRgb, out, nRun);
  }
};

static QX_HOT_INLINE bool SamePixel(const uint8_t* pA, const uint8_t* pB) {
  return pA[0] == pB[0] && pA[1] == pB[1] && pA[2] == pB[2];
}

// The last pixel of the run that starts at pixel i, for packed RGB pixels
// (step 3): pixel p equals pixel p + 1 exactly when bytes 3p .. 3p + 2 equal
// the three bytes after them, so the run ends at the pixel holding the first
// byte that differs from the byte three further on. Eight bytes are compared
// at a time; no byte past the line is read.
static QX_HOT_INLINE int RunEndPacked(const uint8_t* pLine, int i, int nWidth) {
  size_t k = static_cast<size_t>(i) * 3;
  const size_t nEnd = static_cast<size_t>(nWidth - 1) * 3;
  while (k + 8 <= nEnd) {
    uint64_t nHere, nNext;
    memcpy(&nHere, pLine + k, sizeof nHere);
    memcpy(&nNext, pLine + k + 3, sizeof nNext);
    const uint64_t nDiff = nHere ^ nNext;
    if (nDiff != 0) return static_cast<int>((k + __builtin_ctzll(nDiff) / 8) / 3);
    k += 8;
  }
  while (k < nEnd && pLine[k] == pLine[k + 3]) ++k;
  return static_cast<int>(k / 3);
}

// The last pixel of the run that starts at pixel i, any pixel step.
// A photographic line has runs of one pixel: the first comparison decides
// those before the wide scan starts.
static QX_HOT_INLINE int RunEnd(const uint8_t* pLine, int i, int nWidth, int nStep) {
  const uint8_t* pRun = pLine + static_cast<size_t>(i) * nStep;
  if (i >= nWidth - 1 || !SamePixel(pRun, pRun + nStep)) return i;
  if (nStep == 3) return RunEndPacked(pLine, i + 1, nWidth);
  ++i;
  while (i < nWidth - 1 && SamePixel(pRun, pLine + static_cast<size_t>(i + 1) * nStep)) ++i;
  return i;
}

void BuildColourCells(const uint8_t* pTable, ColourCell* pCells) {
  // A node's four little-endian words hold the component values in their
  // low bytes: the low bytes of two nodes, the second's moved up one byte,
  // are the pair's bytes C C M M Y Y K K.
  constexpr uint64_t kValueBytes = 0x00FF00FF00FF00FFull;
  for (int r = 0; r < 16; ++r) {
    for (int g = 0; g < 16; ++g) {
      for (int b = 0; b < 16; ++b) {
        const uint8_t* pBase =
            pTable + static_cast<size_t>(r * kNodeStrideR + g * kNodeStrideG + b) * kNodeBytes;
        ColourCell& cell = pCells[r * 256 + g * 16 + b];
        for (int nPair = 0; nPair < 4; ++nPair) {
          uint64_t nFirst, nSecond;
          memcpy(&nFirst, pBase + kanCornerOffset[2 * nPair], sizeof nFirst);
          memcpy(&nSecond, pBase + kanCornerOffset[2 * nPair + 1], sizeof nSecond);
          // Less 128, byte by byte.
          const uint64_t nBytes = ((nFirst & kValueBytes) | (nSecond & kValueBytes) << 8) ^ 0x8080808080808080ull;
          memcpy(cell.abyPairs + 8 * nPair, &nBytes, sizeof nBytes);
        }
      }
    }
  }
}

// The job's cells; when the job has none, the cells of its colour table
// built into pOwned. Null when there is no memory for them.
static const ColourCell* JobColourCells(const ColorState* pColor, std::unique_ptr<ColourCell[]>& pOwned) {
  if (pColor->bCellsBuilt != 0 && pColor->pColourCells != nullptr) return pColor->pColourCells;
  pOwned.reset(new (std::nothrow) ColourCell[kColourCells]);
  if (pOwned == nullptr) return nullptr;
  BuildColourCells(pColor->pColorTable, pOwned.get());
  return pOwned.get();
}

// A batch of no colours yet, of the job's table and black, its samples in
// the caller's arrays.
static ColourBatch MakeColourBatch(const ColorState* pColor, const ColourCell* pCells, uint8_t* pR, uint8_t* pG,
                                   uint8_t* pB) {
  ColourBatch batch;
  batch.pCells = pCells[0].abyPairs;
  batch.abyBlack[0] = pColor->byBlackC;
  batch.abyBlack[1] = pColor->byBlackM;
  batch.abyBlack[2] = pColor->byBlackY;
  batch.abyBlack[3] = pColor->byBlackK;
  batch.pR = pR;
  batch.pG = pG;
  batch.pB = pB;
  batch.nCount = 0;
  return batch;
}

// Vector variants: the run colours (adjusted when the job adjusts) are
// collected in batches and converted by the vector kernel of the level.
template <bool kAdjust>
struct BatchedColour {
  static constexpr int kBatchRuns = 256;
  // Photographic lines are found a few single-pixel runs at a time.
  static constexpr bool kFindSinglePixels = true;
  SimdLevel eLevel;
  ColourBatch batch;
  int nFirstRun = 0;
  // Filled up to nCount; the slack is cleared before each kernel call.
  uint8_t abyR[kBatchRuns + kColourBatchSlack];
  uint8_t abyG[kBatchRuns + kColourBatchSlack];
  uint8_t abyB[kBatchRuns + kColourBatchSlack];

  BatchedColour(const ColorState* pColor, const ColourCell* pCells, SimdLevel eVectorLevel)
      : eLevel(eVectorLevel), batch(MakeColourBatch(pColor, pCells, abyR, abyG, abyB)) {}

  QX_HOT_INLINE void Store(const ColorState* pColor, const uint8_t* pPixel, const RunOutput& out, int nRun) {
    uint8_t abyRgb[3] = {pPixel[0], pPixel[1], pPixel[2]};
    if (kAdjust) Adjust(pColor, abyRgb);
    if (batch.nCount == 0) nFirstRun = nRun;
    abyR[batch.nCount] = abyRgb[0];
    abyG[batch.nCount] = abyRgb[1];
    abyB[batch.nCount] = abyRgb[2];
    if (++batch.nCount == kBatchRuns) Finish(out);
  }

  void Finish(const RunOutput& out) {
    if (batch.nCount == 0) return;
    memset(abyR + batch.nCount, 0, kColourBatchSlack);
    memset(abyG + batch.nCount, 0, kColourBatchSlack);
    memset(abyB + batch.nCount, 0, kColourBatchSlack);
#if defined(__x86_64__)
    if (eLevel == SimdLevel::kAvx2) {
      ConvertColourBatchAvx2(batch, out.pC + nFirstRun, out.pM + nFirstRun, out.pY + nFirstRun, out.pK + nFirstRun);
    } else {
      ConvertColourBatchSse41(batch, out.pC + nFirstRun, out.pM + nFirstRun, out.pY + nFirstRun, out.pK + nFirstRun);
    }
#endif
    batch.nCount = 0;
  }
};

#if defined(__x86_64__)
// Bytes FiveSinglePixels reads from the first pixel's first byte on.
constexpr int kFiveSinglePixelBytes = 19;

// True when pixels i .. i + 4 each differ from the pixel after them (packed
// RGB): five runs of one pixel. Pixel p equals pixel p + 1 exactly when its
// three bytes equal the three after them. Reads kFiveSinglePixelBytes bytes.
static QX_HOT_INLINE bool FiveSinglePixels(const uint8_t* pLine, int i) {
  const uint8_t* p = pLine + static_cast<size_t>(i) * 3;
  const __m128i vHere = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i vNext = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3));
  const unsigned nEqual = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(vHere, vNext)));
  const unsigned nSame = nEqual & (nEqual >> 1) & (nEqual >> 2);
  return (nSame & 0x1249u) == 0;  // bits 0, 3, 6, 9, 12: pixels i .. i + 4
}
#endif

template <typename Variant, typename = void>
struct FindsSinglePixels {
  static constexpr bool value = false;
};
template <typename Variant>
struct FindsSinglePixels<Variant, decltype(void(Variant::kFindSinglePixels))> {
  static constexpr bool value = Variant::kFindSinglePixels;
};

// The run loop shared by the variants. The run grouping and the blank
// test look at the unadjusted input. A run longer than 65535 pixels (possible
// only in lines wider than the 16-bit run lengths can count) is split.
template <typename Variant>
static int RunLoop(Variant& variant, const ColorState* pColor, const uint8_t* pLine, int nWidth,
                   int nStep, const RunOutput& out, int32_t* pnRunCount) {
  *pnRunCount = 0;
  int32_t nRuns = 0;
  int i = 0;
  while (i < nWidth) {
#if defined(__x86_64__)
    if constexpr (FindsSinglePixels<Variant>::value) {
      const int64_t nLineBytes = int64_t{nWidth} * 3;
      while (nStep == 3 && int64_t{i} * 3 + kFiveSinglePixelBytes <= nLineBytes &&
             FiveSinglePixels(pLine, i)) {
        for (int k = 0; k < 5; ++k) {
          variant.Store(pColor, pLine + static_cast<size_t>(i + k) * 3, out, nRuns);
          out.pRunLengths[nRuns++] = 1;
        }
        i += 5;
      }
      if (i >= nWidth) break;
    }
#endif
    const uint8_t* pRun = pLine + static_cast<size_t>(i) * nStep;
    int nLast = RunEnd(pLine, i, nWidth, nStep);
    if (nLast - i + 1 > static_cast<int>(kMaxRunLength)) nLast = i + static_cast<int>(kMaxRunLength) - 1;
    const uint32_t nLength = static_cast<uint32_t>(nLast - i + 1);
    if (static_cast<int>(nLength) == nWidth && (pRun[0] & pRun[1] & pRun[2]) == 255) return 0;
    variant.Store(pColor, pRun, out, nRuns);
    out.pRunLengths[nRuns] = static_cast<uint16_t>(nLength);
    ++nRuns;
    i = nLast + 1;
  }
  variant.Finish(out);
  *pnRunCount = nRuns;
  return 1;
}

#if defined(__x86_64__)
// The vector run scan of the level: the next runs of a packed RGB line.
static int CollectRunsAt(SimdLevel eLevel, const uint8_t* pLine, int nWidth, RunScan& scan, uint8_t* pR,
                         uint8_t* pG, uint8_t* pB, uint16_t* pLengths, int nMaxRuns) {
  return eLevel == SimdLevel::kAvx2 ? CollectRunsAvx2(pLine, nWidth, scan, pR, pG, pB, pLengths, nMaxRuns)
                                    : CollectRunsSse41(pLine, nWidth, scan, pR, pG, pB, pLengths, nMaxRuns);
}

// True when the first runs of a line found are the whole line, in white:
// the line is blank.
static bool IsWhiteLine(int nRuns, int nWidth, const uint8_t* pR, const uint8_t* pG, const uint8_t* pB,
                        const uint16_t* pLengths) {
  return nRuns == 1 && pLengths[0] == nWidth && (pR[0] & pG[0] & pB[0]) == 255;
}

// Packed RGB lines at the vector levels: the runs are collected by the
// vector run scan a batch at a time, straight into the kernels' arrays, and
// each batch converted at once. Runs of one pixel cost no more than any
// other: there is no step per run outside the kernels. Kept out of line,
// so that its batch arrays stay out of the portable variants' frames.
template <bool kAdjust>
__attribute__((noinline)) static int ConvertPackedRuns(SimdLevel eLevel, const ColorState* pColor, const ColourCell* pCells,
                                                       const uint8_t* pLine, int nWidth, const RunOutput& out,
                                                       int32_t* pnRunCount) {
  constexpr int kBatchRuns = 512;
  constexpr int kRoom = kBatchRuns + (kRunCollectSlack > kColourBatchSlack ? kRunCollectSlack : kColourBatchSlack);
  uint8_t abyR[kRoom], abyG[kRoom], abyB[kRoom];
  uint16_t awLengths[kRoom];
  ColourBatch batch = MakeColourBatch(pColor, pCells, abyR, abyG, abyB);
  *pnRunCount = 0;
  RunScan scan;
  int32_t nRuns = 0;
  while (scan.nStart < nWidth) {
    const int n = CollectRunsAt(eLevel, pLine, nWidth, scan, abyR, abyG, abyB, awLengths, kBatchRuns);
    if (nRuns == 0 && IsWhiteLine(n, nWidth, abyR, abyG, abyB, awLengths)) return 0;
    if (kAdjust) {
      for (int k = 0; k < n; ++k) {
        uint8_t abyRgb[3] = {abyR[k], abyG[k], abyB[k]};
        Adjust(pColor, abyRgb);
        abyR[k] = abyRgb[0];
        abyG[k] = abyRgb[1];
        abyB[k] = abyRgb[2];
      }
    }
    memset(abyR + n, 0, kColourBatchSlack);
    memset(abyG + n, 0, kColourBatchSlack);
    memset(abyB + n, 0, kColourBatchSlack);
    batch.nCount = n;
    if (eLevel == SimdLevel::kAvx2) {
      ConvertColourBatchAvx2(batch, out.pC + nRuns, out.pM + nRuns, out.pY + nRuns, out.pK + nRuns);
    } else {
      ConvertColourBatchSse41(batch, out.pC + nRuns, out.pM + nRuns, out.pY + nRuns, out.pK + nRuns);
    }
    memcpy(out.pRunLengths + nRuns, awLengths, sizeof awLengths[0] * static_cast<size_t>(n));
    nRuns += n;
  }
  *pnRunCount = nRuns;
  return 1;
}
#endif

#if defined(__x86_64__)
// Gray packed RGB lines at the vector levels: the runs found by the vector
// run scan, a batch at a time, then the gray rule of each run.
template <bool kAdjust>
__attribute__((noinline)) static int ConvertPackedGrayRuns(SimdLevel eLevel, const ColorState* pColor,
                                                           const uint8_t* pLine, int nWidth, const RunOutput& out,
                                                           int32_t* pnRunCount) {
  constexpr int kBatchRuns = 512;
  constexpr int kRoom = kBatchRuns + kRunCollectSlack;
  uint8_t abyR[kRoom], abyG[kRoom], abyB[kRoom];
  uint16_t awLengths[kRoom];
  *pnRunCount = 0;
  RunScan scan;
  int32_t nRuns = 0;
  while (scan.nStart < nWidth) {
    const int n = CollectRunsAt(eLevel, pLine, nWidth, scan, abyR, abyG, abyB, awLengths, kBatchRuns);
    if (nRuns == 0 && IsWhiteLine(n, nWidth, abyR, abyG, abyB, awLengths)) return 0;
    memcpy(out.pRunLengths + nRuns, awLengths, sizeof awLengths[0] * static_cast<size_t>(n));
    uint8_t* const pK = out.pK + nRuns;
    for (int k = 0; k < n; ++k) {
      uint8_t abyRgb[3] = {abyR[k], abyG[k], abyB[k]};
      if (kAdjust) Adjust(pColor, abyRgb);
      pK[k] = GrayRule(pColor, abyRgb[0], abyRgb[1], abyRgb[2]);
    }
    nRuns += n;
  }
  *pnRunCount = nRuns;
  return 1;
}
#endif

// One variant's run loop, each out of line in a function of its own, so
// that the code of one does not shift with the others.
template <typename Variant, typename... Args>
__attribute__((noinline)) static int Convert(const ColorState* pColor, const uint8_t* pLine, int nWidth, int nStep,
                                             const RunOutput& out, int32_t* pnRunCount, Args... args) {
  Variant variant{args...};
  return RunLoop(variant, pColor, pLine, nWidth, nStep, out, pnRunCount);
}

// A colour line at a vector level, the job's cells found first (or built
// for the line). Kept out of line, away from the portable variants. -1
// when there is no memory for the cells.
__attribute__((noinline)) static int ConvertColourVector(SimdLevel eLevel, const ColorState* pColor, bool bAdjust,
                                                         const uint8_t* pLine, int nWidth, int nStep,
                                                         const RunOutput& out, int32_t* pnRunCount) {
  std::unique_ptr<ColourCell[]> pOwnedCells;
  const ColourCell* pCells = JobColourCells(pColor, pOwnedCells);
  if (pCells == nullptr) return -1;
#if defined(__x86_64__)
  if (nStep == 3 && nWidth <= static_cast<int>(kMaxRunLength)) {
    return bAdjust ? ConvertPackedRuns<true>(eLevel, pColor, pCells, pLine, nWidth, out, pnRunCount)
                   : ConvertPackedRuns<false>(eLevel, pColor, pCells, pLine, nWidth, out, pnRunCount);
  }
#endif
  return bAdjust ? Convert<BatchedColour<true>>(pColor, pLine, nWidth, nStep, out, pnRunCount, pColor, pCells, eLevel)
                 : Convert<BatchedColour<false>>(pColor, pLine, nWidth, nStep, out, pnRunCount, pColor, pCells, eLevel);
}

int ConvertLineToCmyk(const ColorState* pColor, const uint8_t* pLine, int nWidth, int nStep,
                      uint8_t* pC, uint8_t* pM, uint8_t* pY, uint8_t* pK,
                      uint16_t* pRunLengths, int32_t* pnRunCount) {
  return ConvertLineToCmykAt(GetSimdLevel(), pColor, pLine, nWidth, nStep, pC, pM, pY, pK,
                             pRunLengths, pnRunCount);
}

int ConvertLineToCmykAt(SimdLevel eLevel, const ColorState* pColor, const uint8_t* pLine,
                        int nWidth, int nStep, uint8_t* pC, uint8_t* pM, uint8_t* pY, uint8_t* pK,
                        uint16_t* pRunLengths, int32_t* pnRunCount) {
  const RunOutput out = {pC, pM, pY, pK, pRunLengths};
  const bool bColour = pColor->bColor == 1;
  const bool bAdjust = !(bColour && pColor->nMatchingMode == kMatchingNone) &&
                       (pColor->nSaturationAdj != 0 || pColor->bCurvesActive != 0);
  eLevel = CapSimdLevel(eLevel, DetectSimdLevel());
  if (bColour && eLevel != SimdLevel::kPortable) {
    const int nResult = ConvertColourVector(eLevel, pColor, bAdjust, pLine, nWidth, nStep, out, pnRunCount);
    if (nResult >= 0) return nResult;  // else the portable converter: the same results
  }
  if (bColour) {
    return bAdjust ? Convert<AdjustedColour>(pColor, pLine, nWidth, nStep, out, pnRunCount)
                   : Convert<PlainColour>(pColor, pLine, nWidth, nStep, out, pnRunCount);
  }
#if defined(__x86_64__)
  if (eLevel != SimdLevel::kPortable && nStep == 3 && nWidth <= static_cast<int>(kMaxRunLength)) {
    return bAdjust ? ConvertPackedGrayRuns<true>(eLevel, pColor, pLine, nWidth, out, pnRunCount)
                   : ConvertPackedGrayRuns<false>(eLevel, pColor, pLine, nWidth, out, pnRunCount);
  }
#endif
  return bAdjust ? Convert<AdjustedGray>(pColor, pLine, nWidth, nStep, out, pnRunCount)
                 : Convert<PlainGray>(pColor, pLine, nWidth, nStep, out, pnRunCount);
}
