// Decodes the fine-class plane line coder's output into the level-reduced
// line: the pattern items give back the stage-1 codes, and every code gives
// back its run of 0x00 or 0xFF bytes and the byte it stands for. The coded
// bytes may come from anywhere, so every read and write is checked.
#include "raster/nibble_line_coder.h"

#include "raster/coded_reader.h"
#include "raster/raster_wire.h"

namespace {

// Writes the decoded bytes; refuses anything past the line's end.
struct LineWriter {
  uint8_t* pDst;
  int nLength;
  int nPos;

  bool Run(uint8_t by, int n) {
    if (n > nLength - nPos) return false;
    for (int i = 0; i < n; ++i) pDst[nPos++] = by;
    return true;
  }
  bool Pair(int h, int l) { return Run(static_cast<uint8_t>(h << 4 | l), 1); }

  // The bytes of one stage-1 code (kFirstLevelCode or above).
  bool Code(uint8_t byCode) {
    const int n3 = byCode & 7;         // the low three bits: a count, E or L
    const int n2 = (byCode >> 3) & 3;  // the two count bits of the folding codes
    const int nL = kLevelOfL[n3];
    const int nE = 2 * n3;             // the level of E index n3
    if (byCode < kZerosThenFullLow) return Run(byCode >= kFullRun ? 0xFF : 0x00, n3 + 1);
    if (byCode < kLevels) {
      if (!Run(0x00, (n2 & 1) + 1)) return false;
      return byCode >= kZerosThenZeroHigh ? Pair(0, nL) : Pair(nL, 15);
    }
    if (byCode < kFullsThenHighZero) return Pair(2 * ((byCode >> 3) & 7), nL);
    if (byCode < kZerosThenHighZero) return Run(0xFF, n2 + 1) && Pair(nE, 0);
    if (byCode < kFullsThenFullHigh) return Run(0x00, n2) && Pair(nL, 0);
    if (byCode < kFullsThenFullLow) return Run(0xFF, n2) && Pair(15, nE);
    return Run(0xFF, n2 + 1) && Pair(nE, 15);
  }
};

// A pattern byte must be a stage-1 code.
bool ReadCode(CodedReader& rd, uint8_t* pby) {
  return rd.Byte(pby) && *pby >= kFirstLevelCode;
}

// One pattern item after its opcode.
bool DecodePattern(CodedReader& rd, LineWriter& out, const PatternItem& item) {
  const int nPeriod = item.nPeriod;
  const int nFixed = item.nFixed;
  int64_t e = 0;
  // Every period gives at least one byte, so n cannot pass the room left.
  if (!rd.Extension(out.nLength - out.nPos, &e)) return false;
  const int n = item.nBase + static_cast<int>(e);
  uint8_t abyFixed[3] = {0, 0, 0};
  for (int i = 0; i < nFixed; ++i)
    if (!ReadCode(rd, &abyFixed[i])) return false;
  for (int k = 0; k < n; ++k) {
    for (int i = 0; i < nPeriod; ++i) {
      uint8_t byCode = 0;
      if (i < nFixed) byCode = abyFixed[i];
      else if (!ReadCode(rd, &byCode)) return false;
      if (!out.Code(byCode)) return false;
    }
  }
  return true;
}

}  // namespace

int DecodeNibbleLine(const uint8_t* pCoded, int nCoded, uint8_t* pDst, int nLength) {
  if (nCoded < 0 || nLength < 0) return -1;
  if ((nCoded > 0 && pCoded == nullptr) || (nLength > 0 && pDst == nullptr)) return -1;
  CodedReader rd{pCoded, nCoded, 0};
  LineWriter out{pDst, nLength, 0};
  while (rd.nPos < nCoded) {
    uint8_t by = 0;
    rd.Byte(&by);
    bool bOk = false;
    switch (by) {
      case kPatternRepeatX.byOpcode: bOk = DecodePattern(rd, out, kPatternRepeatX); break;
      case kPatternPairXY.byOpcode: bOk = DecodePattern(rd, out, kPatternPairXY); break;
      case kPatternPairX.byOpcode: bOk = DecodePattern(rd, out, kPatternPairX); break;
      case kPatternTripleX.byOpcode: bOk = DecodePattern(rd, out, kPatternTripleX); break;
      case kPatternTripleXY.byOpcode: bOk = DecodePattern(rd, out, kPatternTripleXY); break;
      case kPatternTripleXYZ.byOpcode: bOk = DecodePattern(rd, out, kPatternTripleXYZ); break;
      default: bOk = by >= kFirstLevelCode && out.Code(by); break;
    }
    if (!bOk) return -1;
  }
  return out.nPos == nLength ? 0 : -1;
}
