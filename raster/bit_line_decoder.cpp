// Decodes the items of the normal-class plane line coder back into the line:
// repeat runs, history runs and packed literal runs of W-bit symbols. The
// coded bytes may come from anywhere (a job read back from a file), so every
// read is checked, and anything the coder cannot have written is refused.
#include "raster/bit_line_coder.h"

#include "raster/coded_reader.h"
#include "raster/raster_wire.h"

namespace {

// Collects the decoded symbols into the line. Symbol bits past the line's
// end must be zero: the coder reads them as zero padding.
struct SymbolWriter {
  uint8_t* pDst;
  int64_t nLength;
  int64_t nSymbols;    // symbols the line needs
  int64_t nDone;       // symbols written
  int nBits;
  int nHistory;
  uint32_t adwRing[kMaxHistory];  // the last D symbols
  int nRing;                      // ring slot of symbol nDone
  uint64_t qwBits;                // bits not yet stored
  int nPendingBits;
  int64_t nByte;                  // next byte of the line to store

  bool StoreByte(uint8_t by) {
    if (nByte < nLength) pDst[nByte] = by;
    else if (by != 0) return false;  // ink in the padding
    ++nByte;
    return true;
  }
  uint32_t History() const { return adwRing[nRing]; }
  bool Put(uint32_t dwSymbol) {
    adwRing[nRing] = dwSymbol;
    if (++nRing == nHistory) nRing = 0;
    ++nDone;
    qwBits = (qwBits << nBits) | dwSymbol;
    nPendingBits += nBits;
    while (nPendingBits >= 8) {
      nPendingBits -= 8;
      if (!StoreByte(static_cast<uint8_t>(qwBits >> nPendingBits))) return false;
    }
    qwBits &= (uint64_t{1} << nPendingBits) - 1;
    return true;
  }
  bool Finish() {
    if (nPendingBits > 0 && !StoreByte(static_cast<uint8_t>(qwBits << (8 - nPendingBits)))) return false;
    return nByte >= nLength;
  }
};

// Reads count symbols packed as one bit string from the coded bytes.
bool UnpackSymbols(CodedReader& rd, SymbolWriter& out, int64_t nCount) {
  const int64_t nBytes = (nCount * out.nBits + 7) / 8;
  if (nBytes > rd.nCoded - rd.nPos) return false;
  const uint8_t* p = rd.pCoded + rd.nPos;
  rd.nPos += static_cast<int>(nBytes);
  uint64_t qwBits = 0;
  int nBitsHeld = 0;
  const uint32_t dwMask = (uint32_t{1} << out.nBits) - 1;
  for (int64_t i = 0; i < nCount; ++i) {
    while (nBitsHeld < out.nBits) {
      qwBits = (qwBits << 8) | *p++;
      nBitsHeld += 8;
    }
    nBitsHeld -= out.nBits;
    if (!out.Put(static_cast<uint32_t>(qwBits >> nBitsHeld) & dwMask)) return false;
    qwBits &= (uint64_t{1} << nBitsHeld) - 1;
  }
  return true;
}

}  // namespace

int DecodeBitLine(const uint8_t* pCoded, int nCoded, uint8_t* pDst, int nLength,
                  int nSymbolBits, int nHistory) {
  if (nSymbolBits < kMinSymbolBits || nSymbolBits > kMaxSymbolBits || nSymbolBits % 8 == 7 ||
      nHistory < 1 || nHistory > kMaxHistory || nLength < 0 || nCoded < 0)
    return -1;
  if ((nCoded > 0 && pCoded == nullptr) || (nLength > 0 && pDst == nullptr)) return -1;

  const int nTopBits = nSymbolBits % 8;
  const int nCountBits = 7 - nTopBits;
  const int nSymbolBytes = (nSymbolBits - nTopBits) / 8;
  const int64_t nFieldMax = (int64_t{1} << nCountBits) - 1;

  CodedReader rd{pCoded, nCoded, 0};
  SymbolWriter out{};
  out.pDst = pDst;
  out.nLength = nLength;
  out.nSymbols = (8 * int64_t{nLength} + nSymbolBits - 1) / nSymbolBits;
  out.nBits = nSymbolBits;
  out.nHistory = nHistory;

  while (out.nDone < out.nSymbols) {
    const int64_t nLeft = out.nSymbols - out.nDone;
    uint8_t byOp = 0;
    if (!rd.Byte(&byOp)) return -1;
    int64_t nCount = 0;
    int64_t e = 0;
    if (byOp < kLiteralBase) {
      if (byOp == kHistoryLong) {
        if (!rd.Extension(nLeft, &e)) return -1;
        nCount = kHistoryLongBase + e;
      } else {
        nCount = byOp + 1;
      }
      if (nCount > nLeft) return -1;
      for (int64_t i = 0; i < nCount; ++i)
        if (!out.Put(out.History())) return -1;
    } else if (byOp < kRepeatFlag) {
      if (byOp == kLiteralLong) {
        if (!rd.Extension(nLeft, &e)) return -1;
        nCount = kLiteralLongBase + e;
      } else {
        nCount = byOp - kLiteralBase + kLiteralShortMin;
      }
      if (nCount > nLeft || !UnpackSymbols(rd, out, nCount)) return -1;
    } else {
      const int64_t nField = (byOp >> nTopBits) & nFieldMax;
      uint32_t dwSymbol = byOp & ((1u << nTopBits) - 1);
      for (int i = 0; i < nSymbolBytes; ++i) {
        uint8_t by = 0;
        if (!rd.Byte(&by)) return -1;
        dwSymbol = (dwSymbol << 8) | by;
      }
      if (nField == nFieldMax) {
        if (!rd.Extension(nLeft, &e)) return -1;
        nCount = nFieldMax + 1 + e;
      } else {
        nCount = nField + 1;
      }
      if (nCount > nLeft) return -1;
      for (int64_t i = 0; i < nCount; ++i)
        if (!out.Put(dwSymbol)) return -1;
    }
  }
  if (rd.nPos != nCoded) return -1;  // bytes after the line's last symbol
  return out.Finish() ? 0 : -1;
}
