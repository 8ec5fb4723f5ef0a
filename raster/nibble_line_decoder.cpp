// Decodes the fine-class plane line coder's output into the level-reduced
// line: the pattern items give back the stage-1 codes, and every code gives
// back its run of 0x00 or 0xFF bytes and the byte it stands for. The coded
// bytes may come from anywhere, so every read and write is checked.
#include "raster/nibble_line_coder.h"

#include "raster/coded_reader.h"

namespace {

// The smallest stage-1 code; smaller bytes are pattern opcodes.
constexpr uint8_t kFirstCode = 0x10;
// The level of each L index (2, 4, .. 14, 15); an E index e is level 2e.
constexpr uint8_t kLevelOfL[8] = {2, 4, 6, 8, 10, 12, 14, 15};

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

  // The bytes of one stage-1 code.
  bool Code(uint8_t byCode) {
    const int n3 = byCode & 7;         // the low three bits: a count, E or L
    const int n2 = (byCode >> 3) & 3;  // the two count bits of the folding codes
    const int nL = kLevelOfL[n3];
    const int nE = 2 * n3;
    switch (byCode >> 5) {
      case 0:  // 0x10 to 0x1F
        return Run(byCode & 0x08 ? 0xFF : 0x00, n3 + 1);
      case 1:  // 0x20 to 0x3F
        if (!Run(0x00, (n2 & 1) + 1)) return false;
        return byCode & 0x10 ? Pair(0, nL) : Pair(nL, 15);
      case 2:
      case 3:  // 0x40 to 0x7F
        return Pair(2 * ((byCode >> 3) & 7), nL);
      case 4:  // 0x80 to 0x9F
        return Run(0xFF, n2 + 1) && Pair(nE, 0);
      case 5:  // 0xA0 to 0xBF
        return Run(0x00, n2) && Pair(nL, 0);
      case 6:  // 0xC0 to 0xDF
        return Run(0xFF, n2) && Pair(15, nE);
      default:  // 0xE0 to 0xFF
        return Run(0xFF, n2 + 1) && Pair(nE, 15);
    }
  }
};

// A pattern byte must be a stage-1 code.
bool ReadCode(CodedReader& rd, uint8_t* pby) {
  return rd.Byte(pby) && *pby >= kFirstCode;
}

// One pattern item after its opcode: period, fixed bytes and base count.
bool DecodePattern(CodedReader& rd, LineWriter& out, int nPeriod, int nFixed, int nBase) {
  int64_t e = 0;
  // Every period gives at least one byte, so n cannot pass the room left.
  if (!rd.Extension(out.nLength - out.nPos, &e)) return false;
  const int n = nBase + static_cast<int>(e);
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
      case 0x03: bOk = DecodePattern(rd, out, 1, 1, 6); break;
      case 0x07: bOk = DecodePattern(rd, out, 2, 2, 5); break;
      case 0x09: bOk = DecodePattern(rd, out, 2, 1, 4); break;
      case 0x0B: bOk = DecodePattern(rd, out, 3, 1, 4); break;
      case 0x0D: bOk = DecodePattern(rd, out, 3, 2, 3); break;
      case 0x0F: bOk = DecodePattern(rd, out, 3, 3, 3); break;
      default: bOk = by >= kFirstCode && out.Code(by); break;
    }
    if (!bOk) return -1;
  }
  return out.nPos == nLength ? 0 : -1;
}
