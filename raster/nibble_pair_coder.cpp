// First stage of the fine-class plane line coder: every nibble is reduced to
// one of nine levels (15 stays, any other value loses its lowest bit) and the
// line becomes one-byte codes. Runs of 0x00 and 0xFF bytes become counted
// codes, and a short run is folded into the code of the byte that ends it.
#include "raster/nibble_line_coder.h"

#include <array>
#include <cstring>

#include "raster/raster_wire.h"

namespace {

// What a reduced byte (h, l) is, for the folding rules.
enum ByteKind : uint8_t {
  kZeroByte,       // 0x00
  kFullByte,       // 0xFF
  kFullHighZero,   // (15, 0)
  kFullHighLevel,  // (15, l), l in 2 to 14
  kFullLow,        // (h, 15), h below 15
  kLevelHighZero,  // (h, 0), h in 2 to 14
  kZeroHighLevel,  // (0, l), l in 2 to 14
  kLevelPair,      // (h, l), both in 2 to 14
};

// A run of this many bytes is always flushed whole, 8 bytes per code.
constexpr int kRunCodeMax = 8;

// One input byte, reduced: its kind, its code when no run is pending, and the
// level indexes E and L of the nibble that the folding codes carry.
struct ByteCode {
  uint8_t byKind;
  uint8_t byCode;
  uint8_t byE;  // E of h for (h, 15) and (h, 0); E of l for (15, l)
  uint8_t byL;  // L of h for (h, 15) and (h, 0); L of l for (0, l)
};

constexpr int ReduceNibble(int n) { return n == 15 ? 15 : n & 0xE; }

constexpr ByteCode MakeByteCode(int nByte) {
  const int h = ReduceNibble(nByte >> 4);
  const int l = ReduceNibble(nByte & 0xF);
  ByteCode bc{};
  if (h == 0 && l == 0) {
    bc.byKind = kZeroByte;
  } else if (h == 15 && l == 15) {
    bc.byKind = kFullByte;
  } else if (h == 15 && l == 0) {
    bc.byKind = kFullHighZero;
    bc.byCode = kFullsThenFullHigh;
  } else if (h == 15) {
    bc.byKind = kFullHighLevel;
    bc.byE = static_cast<uint8_t>(IndexE(l));
    bc.byCode = static_cast<uint8_t>(kFullsThenFullHigh + IndexE(l));
  } else if (l == 15) {
    bc.byKind = kFullLow;
    bc.byE = static_cast<uint8_t>(IndexE(h));
    bc.byL = static_cast<uint8_t>(h == 0 ? 0 : IndexL(h));
    bc.byCode = static_cast<uint8_t>(kLevels + IndexE(h) * 8 + 7);
  } else if (l == 0) {
    bc.byKind = kLevelHighZero;
    bc.byE = static_cast<uint8_t>(IndexE(h));
    bc.byL = static_cast<uint8_t>(IndexL(h));
    bc.byCode = static_cast<uint8_t>(kZerosThenHighZero + IndexL(h));
  } else if (h == 0) {
    bc.byKind = kZeroHighLevel;
    bc.byL = static_cast<uint8_t>(IndexL(l));
    bc.byCode = static_cast<uint8_t>(kLevels + IndexL(l));
  } else {
    bc.byKind = kLevelPair;
    bc.byCode = static_cast<uint8_t>(kLevels + IndexE(h) * 8 + IndexL(l));
  }
  return bc;
}

constexpr std::array<ByteCode, 256> MakeByteCodes() {
  std::array<ByteCode, 256> a{};
  for (int i = 0; i < 256; ++i) a[i] = MakeByteCode(i);
  return a;
}

// The code of every byte value.
constexpr std::array<ByteCode, 256> kByteCodes = MakeByteCodes();

// The coder's steps are inlined into its loop, where its state stays in
// registers.
#define QX_STEP_INLINE inline __attribute__((always_inline))

// Writes the stage-1 codes and keeps the pending run.
struct PairCoder {
  uint8_t* pOut;
  int nOut;
  int nZeros;  // pending 0x00 bytes
  int nFulls;  // pending 0xFF bytes

  QX_STEP_INLINE void Put(int nCode) { pOut[nOut++] = static_cast<uint8_t>(nCode); }
  QX_STEP_INLINE void FlushRun(uint8_t byBase, int n) {
    while (n > kRunCodeMax) {
      Put(byBase + kRunCodeMax - 1);
      n -= kRunCodeMax;
    }
    Put(byBase + n - 1);
  }
  // Flushes all but nKeep of the pending zeros; returns how many remain.
  QX_STEP_INLINE int KeepZeros(int nKeep) {
    if (nZeros > nKeep) {
      FlushRun(kZeroRun, nZeros - nKeep);
      nZeros = nKeep;
    }
    const int n = nZeros;
    nZeros = 0;
    return n;
  }
  QX_STEP_INLINE int KeepFulls(int nKeep) {
    if (nFulls > nKeep) {
      FlushRun(kFullRun, nFulls - nKeep);
      nFulls = nKeep;
    }
    const int n = nFulls;
    nFulls = 0;
    return n;
  }

  // A byte after pending zeros.
  QX_STEP_INLINE void AfterZeros(uint8_t byByte) {
    const ByteCode& bc = kByteCodes[byByte];
    switch (bc.byKind) {
      case kZeroByte:
        ++nZeros;
        break;
      case kFullByte:
        if (nZeros <= 2) {
          Put(kZerosThenFullLow + 7 + (nZeros - 1) * 8);
          nZeros = 0;
        } else {
          FlushRun(kZeroRun, nZeros);
          nZeros = 0;
          nFulls = 1;
        }
        break;
      case kFullHighZero:
        Put(kZerosThenHighZero + 7 + KeepZeros(3) * 8);
        break;
      case kFullHighLevel:
        KeepZeros(0);
        Put(bc.byCode);
        break;
      case kFullLow: {
        const bool bZeroHigh = bc.byE == 0;
        const int z = KeepZeros(2);
        Put(bZeroHigh ? kZerosThenZeroHigh + 7 + (z - 1) * 8 : kZerosThenFullLow + (z - 1) * 8 + bc.byL);
        break;
      }
      case kLevelHighZero:
        Put(kZerosThenHighZero + KeepZeros(3) * 8 + bc.byL);
        break;
      case kZeroHighLevel:
        Put(kZerosThenZeroHigh + (KeepZeros(2) - 1) * 8 + bc.byL);
        break;
      default:
        KeepZeros(0);
        Put(bc.byCode);
        break;
    }
  }

  // A byte after pending FF bytes.
  QX_STEP_INLINE void AfterFulls(uint8_t byByte) {
    const ByteCode& bc = kByteCodes[byByte];
    switch (bc.byKind) {
      case kZeroByte:
        if (nFulls <= 4) {
          Put(kFullsThenHighZero + (nFulls - 1) * 8);
          nFulls = 0;
        } else {
          FlushRun(kFullRun, nFulls);
          nFulls = 0;
          nZeros = 1;
        }
        break;
      case kFullByte:
        ++nFulls;
        break;
      case kFullHighZero:
        Put(kFullsThenFullHigh + KeepFulls(3) * 8);
        break;
      case kFullHighLevel:
        Put(kFullsThenFullHigh + KeepFulls(3) * 8 + bc.byE);
        break;
      case kFullLow:
        Put(kFullsThenFullLow + (KeepFulls(4) - 1) * 8 + bc.byE);
        break;
      case kLevelHighZero:
        Put(kFullsThenHighZero + (KeepFulls(4) - 1) * 8 + bc.byE);
        break;
      default:  // (0, l) and level pairs take no run along
        KeepFulls(0);
        Put(bc.byCode);
        break;
    }
  }
};

// One input byte, as the coder takes it.
QX_STEP_INLINE void Step(PairCoder& pc, uint8_t byByte) {
  const ByteCode& bc = kByteCodes[byByte];
  if (bc.byKind == kZeroByte && pc.nFulls == 0) ++pc.nZeros;
  else if (byByte == 0xFF && pc.nZeros == 0) ++pc.nFulls;
  else if (pc.nZeros > 0) pc.AfterZeros(byByte);
  else if (pc.nFulls > 0) pc.AfterFulls(byByte);
  else pc.Put(bc.byCode);
}

// The coder's steps as a table while at most kTableRun bytes are pending:
// state 0 has no run pending, 1 + k (k < kTableRun) has k + 1 zeros
// pending, 1 + kTableRun + k as many FF bytes. A step from such a state
// writes at most two codes and pends at most one byte more.
constexpr int kTableRun = 4;
constexpr int kTableStates = 1 + 2 * kTableRun;

// A step: its codes (the low two bytes), their count and the next state;
// states from kTableStates on have kTableRun + 1 bytes pending (zeros at
// kTableStates, FF bytes at kTableStates + 1), where the table ends.
struct StepEntry {
  uint8_t abyCode[2];
  uint8_t byCount;
  uint8_t byNext;
};
static_assert(sizeof(StepEntry) == 4, "a step is read as one 32-bit word");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "steps are read as little-endian words");

QX_STEP_INLINE int StateOf(int nZeros, int nFulls) {
  if (nZeros > 0) return nZeros <= kTableRun ? nZeros : kTableStates;
  if (nFulls > 0) return nFulls <= kTableRun ? kTableRun + nFulls : kTableStates + 1;
  return 0;
}

QX_STEP_INLINE void SetState(PairCoder& pc, int nState) {
  pc.nZeros = nState == kTableStates ? kTableRun + 1 : nState >= 1 && nState <= kTableRun ? nState : 0;
  pc.nFulls = nState == kTableStates + 1 ? kTableRun + 1 : nState > kTableRun && nState < kTableStates ? nState - kTableRun : 0;
}

struct StepTable {
  StepEntry aEntry[kTableStates][256];
};

// Built once from Step itself, so that both ways give the same codes.
const StepTable& Steps() {
  static const StepTable s_table = [] {
    StepTable table{};
    for (int nState = 0; nState < kTableStates; ++nState) {
      for (int nByte = 0; nByte < 256; ++nByte) {
        uint8_t abyOut[16] = {};
        PairCoder pc{abyOut, 0, 0, 0};
        SetState(pc, nState);
        Step(pc, static_cast<uint8_t>(nByte));
        StepEntry& entry = table.aEntry[nState][nByte];
        entry.abyCode[0] = abyOut[0];
        entry.abyCode[1] = abyOut[1];
        entry.byCount = static_cast<uint8_t>(pc.nOut);
        entry.byNext = static_cast<uint8_t>(StateOf(pc.nZeros, pc.nFulls));
      }
    }
    return table;
  }();
  return s_table;
}

// A byte that starts or extends a run: it reduces to 0x00, or it is 0xFF.
QX_STEP_INLINE bool RunByte(uint8_t by) { return (by & 0xEE) == 0 || by == 0xFF; }

// Codes the bytes from i on through the table while at most kTableRun
// bytes are pending and at least two bytes follow, and returns where it
// stopped, with the coder's state set. After a byte that is no run byte
// no run is pending, whatever came before, and a run byte from no run is
// taken with the byte after it: those steps wait for no earlier table
// step; only runs of two or more bytes go a byte at a time. Both code
// bytes of a step are written whole: the codes never outnumber the bytes
// taken, and a byte remains after every step here.
QX_STEP_INLINE int CodeThroughTable(const StepTable& table, const uint8_t* pSrc, int i, int nLength, PairCoder& pc) {
  int nState = StateOf(pc.nZeros, pc.nFulls);
  int nOut = pc.nOut;
  uint8_t* pCodes = pc.pOut;
  auto Emit = [&](int nFrom, uint8_t by) {
    uint32_t nEntry;
    memcpy(&nEntry, &table.aEntry[nFrom][by], sizeof nEntry);
    memcpy(pCodes + nOut, &nEntry, 2);
    nOut += static_cast<int>((nEntry >> 16) & 0xFF);
    return static_cast<int>(nEntry >> 24);
  };
  for (;;) {
    // No run pending: a byte that is no run byte leaves none pending; a run
    // byte is taken with the byte after it, from the run of one byte it
    // starts, which mostly leaves none pending either.
    while (nState == 0 && i + 2 < nLength) {
      const uint8_t by = pSrc[i];
      if (!RunByte(by)) {
        pCodes[nOut++] = kByteCodes[by].byCode;  // its own code, as Step puts it
        ++i;
        continue;
      }
      nState = Emit(by == 0xFF ? kTableRun + 1 : 1, pSrc[i + 1]);
      i += 2;
    }
    // Longer runs a byte at a time, until none is pending again.
    while (nState < kTableStates && i + 1 < nLength) {
      nState = Emit(nState, pSrc[i++]);
      if (nState == 0) break;
    }
    if (nState != 0 || i + 2 >= nLength) break;
  }
  pc.nOut = nOut;
  SetState(pc, nState);
  return i;
}

// Bytes 0x00, 0x01, 0x10 and 0x11 all reduce to 0x00.
constexpr uint64_t kZeroMask = 0xEEEEEEEEEEEEEEEEull;

uint64_t Load64(const uint8_t* p) {
  uint64_t q;
  std::memcpy(&q, p, sizeof q);
  return q;
}

}  // namespace

int CodeNibblePairs(const uint8_t* pSrc, uint8_t* pCodes, int nLength) {
  if (pSrc == nullptr || pCodes == nullptr || nLength <= 0) return 0;
  const StepTable& table = Steps();
  PairCoder pc{pCodes, 0, 0, 0};
  int i = 0;
  while (i < nLength) {
    if (pc.nZeros <= kTableRun && pc.nFulls <= kTableRun && i + 1 < nLength) {
      i = CodeThroughTable(table, pSrc, i, nLength, pc);
      if (pc.nZeros <= kTableRun && pc.nFulls <= kTableRun) {
        Step(pc, pSrc[i++]);  // one of the line's last two bytes
        continue;
      }
    }
    const uint8_t byByte = pSrc[i];
    const ByteCode& bc = kByteCodes[byByte];
    if (bc.byKind == kZeroByte && pc.nFulls == 0) {
      // Whole words of bytes that reduce to zero join the run at once.
      ++pc.nZeros;
      ++i;
      while (i + 8 <= nLength && (Load64(pSrc + i) & kZeroMask) == 0) {
        pc.nZeros += 8;
        i += 8;
      }
      continue;
    }
    if (byByte == 0xFF && pc.nZeros == 0) {
      ++pc.nFulls;
      ++i;
      while (i + 8 <= nLength && Load64(pSrc + i) == ~uint64_t{0}) {
        pc.nFulls += 8;
        i += 8;
      }
      continue;
    }
    Step(pc, byByte);
    ++i;
  }
  if (pc.nZeros > 0) pc.FlushRun(kZeroRun, pc.nZeros);
  else if (pc.nFulls > 0) pc.FlushRun(kFullRun, pc.nFulls);
  return pc.nOut;
}
