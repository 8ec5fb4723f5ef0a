// One image line from RGB to coded plane lines.
#include "raster/line_coding.h"

#include <cstring>
#include <new>

#include "colour/cmyk_convert.h"
#include "colour/colour_state.h"
#include "halftone/screen_line.h"
#include "raster/bit_line_coder.h"
#include "raster/nibble_line_coder.h"

namespace {

// Bytes per pixel of the RGB line.
constexpr int kPixelStep = 3;
// Room past the end of every scratch line for the kernels' wide loads.
constexpr size_t kScratchSlack = 64;

}  // namespace

// Tests 32 bytes at a time: memcpy reads four 64-bit words at any alignment, and their AND is all
// ones only when every byte is 0xFF. The tail is then checked byte by byte, so for 100 bytes three
// blocks cover 96 and the last 4 go singly.
bool IsWhiteLine(const uint8_t* pLine, size_t nBytes) {
  constexpr uint64_t kAllOnes = ~uint64_t{0};
  size_t i = 0;
  for (; i + 32 <= nBytes; i += 32) {
    uint64_t aWords[4];
    memcpy(aWords, pLine + i, sizeof aWords);
    if ((aWords[0] & aWords[1] & aWords[2] & aWords[3]) != kAllOnes) return false;
  }
  for (; i < nBytes; ++i) {
    if (pLine[i] != 0xFF) return false;
  }
  return true;
}

// The fine class takes the plane line bytes as its room; the other class takes the largest
// bit-coder bound over every plane layout. The rounding turns a room of 101 into 104, so each
// plane's output starts on a 4-byte boundary.
int32_t CodedLineRoom(int32_t nWidth, bool bFine) {
  const uint16_t wLineBytes = PlaneLineBytes(nWidth, bFine);
  int32_t nRoom = wLineBytes;
  if (!bFine) {
    for (const PlaneLayout& layout : kPlanes) {
      const int nBound = BitLineCodedBound(wLineBytes, layout.bySymbolBits);
      if (nBound > nRoom) nRoom = nBound;
    }
  }
  // Coded lines start 4-byte aligned.
  return (nRoom + 3) & ~3;
}

// Everything here is fixed for the page, so every thread can read the same LineCoding while coding
// different lines.
LineCoding MakeLineCoding(const ColorState* pColor, int32_t nWidth) {
  LineCoding coding;
  coding.pColor = pColor;
  coding.nWidth = nWidth;
  coding.bFine = pColor->bFineClass != 0;
  coding.bColor = pColor->bColor != 0;
  coding.wLineBytes = PlaneLineBytes(nWidth, coding.bFine);
  coding.nCodedRoom = CodedLineRoom(nWidth, coding.bFine);
  return coding;
}

// A negative width is sized as 0. Plane lines are sized with the fine-class byte count, and every
// line gets kScratchSlack bytes beyond it.
bool PrepareLineScratch(LineScratch* pScratch, int32_t nMaxWidth) {
  const size_t nWidth = static_cast<size_t>(nMaxWidth > 0 ? nMaxWidth : 0);
  const size_t nLineBytes = PlaneLineBytes(static_cast<int32_t>(nWidth), true);
  try {
    pScratch->abyRunValues.assign(kPlaneCount * (nWidth + kScratchSlack), 0);
    pScratch->awRunLengths.assign(nWidth + kScratchSlack, 0);
    pScratch->abyPlaneLines.assign(kPlaneCount * (nLineBytes + kScratchSlack), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void CodeImageLine(const LineCoding& coding, LineScratch* pScratch, const uint8_t* pRgb,
                   uint16_t wLine, CodedLine* pLine, uint8_t* pCoded) {
  // The four value arrays are nValues apart; without colour C, M and Y all alias K, so a single
  // array is used.
  const size_t nValues = static_cast<size_t>(coding.nWidth) + kScratchSlack;
  uint8_t* pK = pScratch->abyRunValues.data();
  uint8_t* pC = coding.bColor ? pK + nValues : pK;
  uint8_t* pM = coding.bColor ? pK + 2 * nValues : pK;
  uint8_t* pY = coding.bColor ? pK + 3 * nValues : pK;
  uint16_t* pRuns = pScratch->awRunLengths.data();
  int32_t nRunCount = 0;
  *pLine = CodedLine{};
  if (IsWhiteLine(pRgb, static_cast<size_t>(coding.nWidth) * kPixelStep)) return;
  const int nInk = ConvertLineToCmyk(coding.pColor, pRgb, coding.nWidth, kPixelStep, pC, pM, pY,
                                     pK, pRuns, &nRunCount);
  if (nInk == 0) return;

  const size_t nLineRoom = static_cast<size_t>(coding.wLineBytes) + kScratchSlack;
  uint8_t* apLines[kPlaneCount];
  for (int p = 0; p < kPlaneCount; ++p) {
    // In colour each plane line lies at its slot times nLineRoom; otherwise every plane shares the
    // first line.
    apLines[p] = pScratch->abyPlaneLines.data() + (coding.bColor ? kPlanes[p].bySlot * nLineRoom : 0);
  }
  pLine->byFlags = ScreenLine(coding.pColor, pC, pM, pY, pK, pRuns, nRunCount, wLine,
                              coding.nWidth, apLines[0], apLines[1], apLines[2],
                              apLines[kPlaneIndexK]);
  for (int p = 0; p < kPlaneCount; ++p) {
    // Only planes flagged by ScreenLine are coded. Plane p writes at p times nCodedRoom, so with a
    // room of 104 plane 2 starts at byte 208.
    if ((pLine->byFlags & kPlanes[p].byFlag) == 0) continue;
    uint8_t* pOut = pCoded + static_cast<size_t>(p) * static_cast<size_t>(coding.nCodedRoom);
    uint8_t bySum = 0;
    pLine->anLength[p] =
        coding.bFine ? CompressNibbleLine(apLines[p], pOut, coding.wLineBytes, &bySum)
                     : CompressBitLine(apLines[p], pOut, coding.wLineBytes, &bySum,
                                       kPlanes[p].bySymbolBits, kPlanes[p].byHistory);
    pLine->abySum[p] = bySum;
  }
}
