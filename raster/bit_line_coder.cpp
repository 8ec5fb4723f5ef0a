// The normal-class plane line coder. The line is one bit string cut into
// symbols of W bits; one pass over the symbols describes them as repeat runs
// of one symbol, history runs (each symbol equal to the one D positions
// earlier) and literal runs. When the items come out longer than the line
// plus 20 bytes, the line is sent as one literal run of all its symbols.
#include "raster/bit_line_coder.h"

#include <cstring>

#include "raster/raster_wire.h"

namespace {

// The pending literals fit one 8192-byte buffer: 4096 symbols of 2 bytes
// (W <= 16) or 2048 symbols of 4 bytes (W > 16).
constexpr int kLiteralBufferBytes = 8192;
// Items may exceed the line by this many bytes before the line is replaced.
constexpr int kReplaceSlack = 20;

// Reads the symbols of a line. Bits after the end of the line read as 0.
struct SymbolReader {
  const uint8_t* pSrc;
  int64_t nLength;
  int nBits;

  uint32_t Get(int64_t nIndex) const {
    const int64_t nBit = nIndex * nBits;
    const int64_t nByte = nBit >> 3;
    const int nShift = static_cast<int>(nBit & 7);
    uint32_t dwWindow;
    if (nByte + 4 <= nLength) {
      const uint8_t* p = pSrc + nByte;
      dwWindow = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    } else {
      dwWindow = 0;
      for (int i = 0; i < 4; ++i) {
        const uint32_t dwByte = nByte + i < nLength ? pSrc[nByte + i] : 0;
        dwWindow |= dwByte << (24 - 8 * i);
      }
    }
    return (dwWindow << nShift) >> (32 - nBits);
  }

  // The symbol D positions back; positions before 0 hold the symbol 0.
  uint32_t History(int64_t nIndex, int nHistory) const {
    return nIndex >= nHistory ? Get(nIndex - nHistory) : 0;
  }

  // White and solid stretches inside a repeat run of the symbol 0 (or of all
  // ones): from symbol nIndex on, skips every symbol
  // whose bits all lie in a stretch of bytes 0x00 (or 0xFF when bOnes).
  // Returns the first symbol not skipped, which the caller reads as usual.
  int64_t SkipFill(int64_t nIndex, bool bOnes) const {
    const int64_t nBit = nIndex * nBits;
    int64_t q = nBit >> 3;
    if (q >= nLength) return nIndex;
    const uint8_t byFill = bOnes ? 0xFF : 0x00;
    if (((pSrc[q] ^ byFill) & (0xFF >> (nBit & 7))) != 0) return nIndex;
    ++q;
    const uint64_t qwFill = bOnes ? ~uint64_t{0} : 0;
    for (uint64_t qw; q + 8 <= nLength; q += 8) {
      std::memcpy(&qw, pSrc + q, sizeof qw);
      if (qw != qwFill) break;
    }
    while (q < nLength && pSrc[q] == byFill) ++q;
    return nIndex + (8 * q - nBit) / nBits;
  }
};

// Number of bytes the extension e takes.
int ExtensionSize(int64_t e) { return static_cast<int>(e / kExtensionByte) + 1; }

// Writes items into the destination, never past nLimit bytes. An item that
// would not fit marks the output as overflowed: the line is then replaced.
struct ItemWriter {
  uint8_t* pDst;
  int nPos;
  int nLimit;
  bool bOverflow;

  bool Reserve(int64_t nSize) {
    if (bOverflow || nPos + nSize > nLimit) {
      bOverflow = true;
      return false;
    }
    return true;
  }
  void Byte(uint8_t by) { pDst[nPos++] = by; }
  void Extension(int64_t e) {
    while (e > kExtensionByte - 1) {
      Byte(kExtensionByte);
      e -= kExtensionByte;
    }
    Byte(static_cast<uint8_t>(e));
  }
};

// The coder of one line: symbol geometry and the item encoders.
struct BitLineCoder {
  SymbolReader reader;
  ItemWriter writer;
  int nBits;
  int nTopBits;    // h: top symbol bits kept in the repeat opcode
  int nCountBits;  // c: width of the repeat count field
  int nSymbolBytes;

  void WriteHistoryRun(int64_t nCount) {
    if (nCount <= kHistoryShortMax) {
      if (writer.Reserve(1)) writer.Byte(static_cast<uint8_t>(nCount - 1));
      return;
    }
    if (!writer.Reserve(1 + ExtensionSize(nCount - kHistoryLongBase))) return;
    writer.Byte(kHistoryLong);
    writer.Extension(nCount - kHistoryLongBase);
  }

  void WriteRepeatRun(uint32_t dwSymbol, int64_t nCount) {
    const int64_t nFieldMax = (int64_t{1} << nCountBits) - 1;
    const bool bLong = nCount > nFieldMax;
    const int64_t nField = bLong ? nFieldMax : nCount - 1;
    const int nSize = 1 + nSymbolBytes + (bLong ? ExtensionSize(nCount - nFieldMax - 1) : 0);
    if (!writer.Reserve(nSize)) return;
    const int nLowBits = nBits - nTopBits;
    writer.Byte(static_cast<uint8_t>(kRepeatFlag | (nField << nTopBits) | (dwSymbol >> nLowBits)));
    for (int i = nSymbolBytes - 1; i >= 0; --i) writer.Byte(static_cast<uint8_t>(dwSymbol >> (8 * i)));
    if (bLong) writer.Extension(nCount - nFieldMax - 1);
  }

  // Packs the bits of symbols nFirst .. nFirst + nCount - 1 straight from the
  // line: the pending literals are always consecutive symbols of the line.
  void PackSymbols(int64_t nFirst, int64_t nCount) {
    const int64_t nBitStart = nFirst * nBits;
    const int64_t nBitCount = nCount * nBits;
    const int64_t nBytes = (nBitCount + 7) / 8;
    const int64_t nSrcByte = nBitStart >> 3;
    const int nShift = static_cast<int>(nBitStart & 7);
    const uint8_t* pSrc = reader.pSrc;
    const int64_t nLength = reader.nLength;
    uint8_t* pOut = writer.pDst + writer.nPos;
    // Whole bytes whose source bytes all lie inside the line.
    int64_t i = 0;
    const int64_t nSafe = nLength - nSrcByte - 1;  // bytes with source q and q + 1 inside
    if (nShift == 0) {
      const int64_t nCopy = nBytes < nLength - nSrcByte ? nBytes : nLength - nSrcByte;
      if (nCopy > 0) {
        std::memcpy(pOut, pSrc + nSrcByte, static_cast<size_t>(nCopy));
        i = nCopy;
      }
    } else {
      for (; i < nBytes && i < nSafe; ++i) {
        const uint8_t* p = pSrc + nSrcByte + i;
        pOut[i] = static_cast<uint8_t>((p[0] << nShift) | (p[1] >> (8 - nShift)));
      }
    }
    for (; i < nBytes; ++i) {
      const int64_t q = nSrcByte + i;
      const uint32_t dwHi = q < nLength ? pSrc[q] : 0;
      const uint32_t dwLo = q + 1 < nLength ? pSrc[q + 1] : 0;
      pOut[i] = static_cast<uint8_t>(((dwHi << 8 | dwLo) << nShift) >> 8);
    }
    // Clear the bits after the last symbol.
    const int nTail = static_cast<int>(nBitCount & 7);
    if (nTail != 0) pOut[nBytes - 1] &= static_cast<uint8_t>(0xFF << (8 - nTail));
    writer.nPos += static_cast<int>(nBytes);
  }

  // A literal of one symbol is written as a repeat run of count 1.
  void WriteLiteralRun(int64_t nFirst, int64_t nCount) {
    if (nCount == 1) {
      WriteRepeatRun(reader.Get(nFirst), 1);
      return;
    }
    const int64_t nPacked = (nCount * nBits + 7) / 8;
    const int64_t nHeader =
        nCount <= kLiteralShortMax ? 1 : 1 + ExtensionSize(nCount - kLiteralLongBase);
    if (!writer.Reserve(nHeader + nPacked)) return;
    if (nCount <= kLiteralShortMax) {
      writer.Byte(static_cast<uint8_t>(kLiteralBase + nCount - kLiteralShortMin));
    } else {
      writer.Byte(kLiteralLong);
      writer.Extension(nCount - kLiteralLongBase);
    }
    PackSymbols(nFirst, nCount);
  }
};

bool ValidParameters(int nSymbolBits, int nHistory) {
  return nSymbolBits >= kMinSymbolBits && nSymbolBits <= kMaxSymbolBits && nSymbolBits % 8 != 7 &&
         nHistory >= 1 && nHistory <= kMaxHistory;
}

int64_t SymbolCount(int64_t nLength, int nSymbolBits) { return (8 * nLength + nSymbolBits - 1) / nSymbolBits; }

// Length of the single literal run of all N symbols that replaces a line.
int64_t ReplacementSize(int64_t nLength, int nSymbolBits) {
  const int64_t nSymbols = SymbolCount(nLength, nSymbolBits);
  const int64_t nHeader =
      nSymbols <= kLiteralShortMax ? 1 : 1 + ExtensionSize(nSymbols - kLiteralLongBase);
  return nHeader + (nSymbols * nSymbolBits + 7) / 8;
}

// Runs the state machine over all symbols; items go to the coder's writer
// until they no longer fit.
void CodeSymbols(BitLineCoder& coder, int nHistory) {
  const SymbolReader& rd = coder.reader;
  const int64_t nSymbols = SymbolCount(rd.nLength, rd.nBits);
  const int64_t nCapacity = kLiteralBufferBytes / (rd.nBits <= 16 ? 2 : 4);
  const uint32_t dwOnes = (uint32_t{1} << rd.nBits) - 1;  // the solid symbol

  enum class State { Top, Literal, Repeat, History };
  int64_t j = 1;       // next symbol to read
  int64_t nStart = 0;  // first pending literal symbol
  uint32_t dwS0 = rd.Get(0);
  uint32_t dwPrev = 0;     // last pending literal symbol
  int64_t nRepeat = 0;     // count of the repeat run
  int64_t m = dwS0 == 0 ? 1 : 0;
  State state = State::Top;

  while (!coder.writer.bOverflow) {
    switch (state) {
      case State::Top: {
        if (j == nSymbols) {  // End with S0 pending
          if (m == 0) coder.WriteRepeatRun(dwS0, 1);
          else coder.WriteHistoryRun(1);
          return;
        }
        const uint32_t dwS1 = rd.Get(j);
        m = dwS1 == rd.History(j, nHistory) ? m + 1 : 0;
        ++j;
        if (dwS1 == dwS0) {
          nRepeat = 2;
          state = State::Repeat;
        } else if (m == 2) {
          state = State::History;
        } else {
          nStart = j - 2;
          dwPrev = dwS1;
          state = State::Literal;
        }
        break;
      }
      case State::Literal: {
        for (;;) {
          if (j == nSymbols) {  // End: the last m pending symbols match their history
            coder.WriteLiteralRun(nStart, j - nStart - m);
            if (m > 0) coder.WriteHistoryRun(m);
            return;
          }
          const uint32_t dwSk = rd.Get(j);
          m = dwSk == rd.History(j, nHistory) ? m + 1 : 0;
          ++j;
          if (m == 2) {
            coder.WriteLiteralRun(nStart, j - 2 - nStart);
            state = State::History;
            break;
          }
          if (dwSk == dwPrev) {
            coder.WriteLiteralRun(nStart, j - 2 - nStart);
            dwS0 = dwSk;
            nRepeat = 2;
            state = State::Repeat;
            break;
          }
          dwPrev = dwSk;
          if (j - nStart == nCapacity) {
            coder.WriteLiteralRun(nStart, nCapacity - 2);
            nStart = j - 2;
            if (coder.writer.bOverflow) return;
          }
        }
        break;
      }
      case State::Repeat: {
        const bool bFill = dwS0 == 0 || dwS0 == dwOnes;
        while (j < nSymbols && rd.Get(j) == dwS0) {
          ++j;
          ++nRepeat;
          if (bFill) {
            const int64_t k = rd.SkipFill(j, dwS0 != 0);
            nRepeat += k - j;
            j = k;
          }
        }
        coder.WriteRepeatRun(dwS0, nRepeat);
        if (j == nSymbols) return;
        dwS0 = rd.Get(j);
        m = dwS0 == rd.History(j, nHistory) ? 1 : 0;
        ++j;
        state = State::Top;
        break;
      }
      case State::History: {
        while (j < nSymbols && rd.Get(j) == rd.History(j, nHistory)) ++j, ++m;
        coder.WriteHistoryRun(m);
        if (j == nSymbols) return;
        dwS0 = rd.Get(j);
        m = 0;
        ++j;
        state = State::Top;
        break;
      }
    }
  }
}

}  // namespace

int BitLineCodedBound(int nLength, int nSymbolBits) {
  if (nLength < 0 || nSymbolBits < kMinSymbolBits || nSymbolBits > kMaxSymbolBits) return -1;
  const int64_t nReplacement = ReplacementSize(nLength, nSymbolBits);
  const int64_t nItems = int64_t{nLength} + kReplaceSlack;
  return static_cast<int>(nReplacement > nItems ? nReplacement : nItems);
}

int CompressBitLine(const uint8_t* pSrc, uint8_t* pDst, int nLength, uint8_t* pChecksum,
                    int nSymbolBits, int nHistory) {
  if (!ValidParameters(nSymbolBits, nHistory) || nLength < 0 || pChecksum == nullptr) return -1;
  if (nLength == 0) return 0;
  if (pSrc == nullptr || pDst == nullptr) return -1;

  BitLineCoder coder{};
  coder.reader = SymbolReader{pSrc, nLength, nSymbolBits};
  coder.writer = ItemWriter{pDst, 0, nLength + kReplaceSlack, false};
  coder.nBits = nSymbolBits;
  coder.nTopBits = nSymbolBits % 8;
  coder.nCountBits = 7 - coder.nTopBits;
  coder.nSymbolBytes = (nSymbolBits - coder.nTopBits) / 8;
  CodeSymbols(coder, nHistory);

  if (coder.writer.bOverflow) {
    // The line goes out as one literal run of all its symbols: the line's
    // bytes, then zero bytes up to the packed size of the last symbol.
    const int64_t nSymbols = SymbolCount(nLength, nSymbolBits);
    const int64_t nPacked = (nSymbols * nSymbolBits + 7) / 8;
    ItemWriter& w = coder.writer;
    w.nPos = 0;
    if (nSymbols <= 64) {
      w.Byte(static_cast<uint8_t>(kLiteralBase + nSymbols - 2));
    } else {
      w.Byte(kLiteralLong);
      w.Extension(nSymbols - 65);
    }
    std::memcpy(pDst + w.nPos, pSrc, static_cast<size_t>(nLength));
    w.nPos += nLength;
    for (int64_t i = nLength; i < nPacked; ++i) w.Byte(0);
  }

  uint32_t dwSum = *pChecksum;
  for (int i = 0; i < coder.writer.nPos; ++i) dwSum += pDst[i];
  *pChecksum = static_cast<uint8_t>(dwSum);
  return coder.writer.nPos;
}
