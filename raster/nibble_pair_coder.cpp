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

// The coder a byte at a time, with whole words of run bytes at once: bytes
// i to nEnd - 1, after the run pcIn has pending. The run pending after them
// is flushed when bFlush (the end of the line), else left pending. The
// coder works on a copy of pcIn, which the stores of codes cannot touch, so
// that its fields stay in registers.
template <bool bFlush>
void StepwiseRange(const uint8_t* pSrc, int i, int nEnd, PairCoder& pcIn) {
  const StepTable& table = Steps();
  PairCoder pc = pcIn;
  while (i < nEnd) {
    if (pc.nZeros <= kTableRun && pc.nFulls <= kTableRun && i + 1 < nEnd) {
      i = CodeThroughTable(table, pSrc, i, nEnd, pc);
      if (pc.nZeros <= kTableRun && pc.nFulls <= kTableRun) {
        Step(pc, pSrc[i++]);  // one of the range's last two bytes
        continue;
      }
    }
    const uint8_t byByte = pSrc[i];
    const ByteCode& bc = kByteCodes[byByte];
    if (bc.byKind == kZeroByte && pc.nFulls == 0) {
      // Whole words of bytes that reduce to zero join the run at once.
      ++pc.nZeros;
      ++i;
      while (i + 8 <= nEnd && (Load64(pSrc + i) & kZeroMask) == 0) {
        pc.nZeros += 8;
        i += 8;
      }
      continue;
    }
    if (byByte == 0xFF && pc.nZeros == 0) {
      ++pc.nFulls;
      ++i;
      while (i + 8 <= nEnd && Load64(pSrc + i) == ~uint64_t{0}) {
        pc.nFulls += 8;
        i += 8;
      }
      continue;
    }
    Step(pc, byByte);
    ++i;
  }
  if (bFlush) {
    if (pc.nZeros > 0) pc.FlushRun(kZeroRun, pc.nZeros);
    else if (pc.nFulls > 0) pc.FlushRun(kFullRun, pc.nFulls);
    pc.nZeros = 0;
    pc.nFulls = 0;
  }
  pcIn = pc;
}

// Kept out of line: the branchy loop is compiled best on its own.
__attribute__((noinline)) int CodeStepwise(const uint8_t* pSrc, uint8_t* pCodes, int nLength) {
  PairCoder pc{pCodes, 0, 0, 0};
  StepwiseRange<true>(pSrc, 0, nLength, pc);
  return pc.nOut;
}

// The coder as a complete state machine, a table step per byte with no
// branch, run on a few stretches of the line side by side: a stretch that
// starts after a byte that is no run byte starts with no run pending, so
// the stretches are independent and their steps overlap.
//
// States: none pending, 1 to 11 zeros, 1 to 12 FF bytes. A twelfth zero
// writes the code of 8 zeros at once and leaves 4 pending, a thirteenth FF
// byte that of 8 FF bytes and leaves 5: whatever follows, the coder writes
// those codes first (no code keeps more than 3 zeros or 4 FF bytes), and
// the rest as from 4 zeros or 5 FF bytes.
constexpr int kMaxZeroState = 11;
constexpr int kMaxFullState = 12;
constexpr int kMachineStates = 1 + kMaxZeroState + kMaxFullState;

// A step writes at most three codes (the flush of 11 zeros and a code).
// Per state times 256 plus byte: the next state times 256 in the lower
// half, so that the step to the next byte waits for no shift; the codes in
// the next three bytes and their count in the top byte.
struct alignas(64) MachineTable {
  uint64_t aqwStep[kMachineStates * 256];
};

constexpr int MachineState(int nZeros, int nFulls) {
  return nZeros > 0 ? nZeros : nFulls > 0 ? kMaxZeroState + nFulls : 0;
}

// Built once from Step itself, so that both ways give the same codes.
const MachineTable& Machine() {
  static const MachineTable s_table = [] {
    MachineTable table{};
    for (int nState = 0; nState < kMachineStates; ++nState) {
      for (int nByte = 0; nByte < 256; ++nByte) {
        uint8_t abyOut[16] = {};
        PairCoder pc{abyOut, 0, 0, 0};
        if (nState > kMaxZeroState) pc.nFulls = nState - kMaxZeroState;
        else pc.nZeros = nState;
        Step(pc, static_cast<uint8_t>(nByte));
        if (pc.nZeros > kMaxZeroState) {
          pc.Put(kZeroRun + kRunCodeMax - 1);
          pc.nZeros -= kRunCodeMax;
        } else if (pc.nFulls > kMaxFullState) {
          pc.Put(kFullRun + kRunCodeMax - 1);
          pc.nFulls -= kRunCodeMax;
        }
        const int nIndex = nState * 256 + nByte;
        const uint32_t dwCodes = static_cast<uint32_t>(abyOut[0]) | static_cast<uint32_t>(abyOut[1]) << 8 |
                                 static_cast<uint32_t>(abyOut[2]) << 16 | static_cast<uint32_t>(pc.nOut) << 24;
        const uint32_t dwNext = static_cast<uint32_t>(MachineState(pc.nZeros, pc.nFulls) * 256);
        table.aqwStep[nIndex] = static_cast<uint64_t>(dwCodes) << 32 | dwNext;
      }
    }
    return table;
  }();
  return s_table;
}

// Stretches side by side, and the longest line they take (longer lines go
// the stepwise way).
constexpr int kMaxStreams = 4;  // the ones whose steps overlap best
constexpr int kMaxMachineLine = 4100;
// A stretch boundary is looked for this far past its even share of the line.
constexpr int kBoundarySearch = 64;

// One stretch: its bytes, where its codes go, and its state times 256.
struct MachineStream {
  const uint8_t* pSrc;
  uint8_t* pOut;
  int nLength;
  int nState;
};

// A step from state nState (times 256) on byte by: all four code bytes are
// stored, the count says how many hold. Returns the next state.
QX_STEP_INLINE size_t MachineStep(const MachineTable& table, size_t nState, uint8_t by, uint8_t*& pOut) {
  const uint64_t qwStep = table.aqwStep[nState + by];
  const uint32_t dwCodes = static_cast<uint32_t>(qwStep >> 32);
  std::memcpy(pOut, &dwCodes, sizeof dwCodes);
  pOut += dwCodes >> 24;
  return static_cast<uint32_t>(qwStep);
}

// Runs one stretch from byte j to its end.
void RunStream(const MachineTable& table, MachineStream& s, int j) {
  const uint8_t* pSrc = s.pSrc;
  uint8_t* pOut = s.pOut;
  size_t nState = static_cast<size_t>(s.nState);
  for (; j < s.nLength; ++j) nState = MachineStep(table, nState, pSrc[j], pOut);
  s.pOut = pOut;
  s.nState = static_cast<int>(nState);
}

// The longest stretch of four: a quarter of the longest line, the search
// past it, and the byte that ends it.
constexpr int kMaxStretch = kMaxMachineLine / kMaxStreams + 1 + kBoundarySearch + 1;
// A stretch's codes start this many bytes before its first byte in its
// lane (see MachineRange), in a gap left before each lane.
constexpr int kCodeLead = 64;
constexpr int kLaneGap = 80;
static_assert(kLaneGap >= kCodeLead, "the codes start in the gap before the lane");
// Four stretches copied kLaneStride bytes apart, so that one index reaches
// the bytes of all four; a lane holds a stretch and its padding, and the
// gap before the next lane.
constexpr int kLaneStride = (kMaxStretch + kLaneGap + 15) / 16 * 16;
static_assert(kLaneStride - kCodeLead >= kMaxStretch, "a lane's codes start past the bytes of the lane before");

// Zero bytes that a stretch which ends with no run pending may be padded
// with, so that the stretches step side by side for longer.
constexpr int kMaxPadding = 64;

// The codes that nPadding zero bytes write after no run pending: the code of
// 8 zeros when a twelfth comes, then after every 8 more.
constexpr int PaddingCodes(int nPadding) { return nPadding >= 12 ? (nPadding - 4) / 8 : 0; }
static_assert(PaddingCodes(11) == 0 && PaddingCodes(12) == 1 && PaddingCodes(19) == 1 && PaddingCodes(20) == 2,
              "a twelfth zero writes the code of 8, leaving 4 pending");

// Runs kMaxStreams stretches, copied kLaneStride bytes apart to pLanes, a
// step each in turn, then each to its end. The steps side by side go on
// through the last stretch, or kMaxPadding bytes past the end of the
// shortest: the others, which end with no run pending, are padded with
// zeros in pLanes, and the codes of the padding are taken back. The states
// and outputs stay in locals, apart from the stored codes.
void RunAllStreams(const MachineTable& table, uint8_t* pLanes, MachineStream* aStreams) {
  uint8_t* apOut[kMaxStreams];
  size_t anState[kMaxStreams];
  int nCommon = aStreams[kMaxStreams - 1].nLength;
  for (int k = 0; k < kMaxStreams - 1; ++k) {
    const int nReach = aStreams[k].nLength + kMaxPadding;
    nCommon = nReach < nCommon ? nReach : nCommon;
  }
  for (int k = 0; k < kMaxStreams; ++k) {
    apOut[k] = aStreams[k].pOut;
    anState[k] = static_cast<size_t>(aStreams[k].nState);
    if (aStreams[k].nLength < nCommon) {
      std::memset(pLanes + k * kLaneStride + aStreams[k].nLength, 0,
                  static_cast<size_t>(nCommon - aStreams[k].nLength));
    }
  }
  {
    // Four streams by name: locals whose addresses are never taken stay in
    // registers, where the stores of codes cannot touch them.
    static_assert(kMaxStreams == 4, "the loop names four streams");
    uint8_t* pOut0 = apOut[0];
    uint8_t* pOut1 = apOut[1];
    uint8_t* pOut2 = apOut[2];
    uint8_t* pOut3 = apOut[3];
    size_t nState0 = anState[0], nState1 = anState[1], nState2 = anState[2], nState3 = anState[3];
    const uint8_t* const pEnd = pLanes + nCommon;
    for (const uint8_t* p = pLanes; p < pEnd; ++p) {
      nState0 = MachineStep(table, nState0, p[0], pOut0);
      nState1 = MachineStep(table, nState1, p[kLaneStride], pOut1);
      nState2 = MachineStep(table, nState2, p[2 * kLaneStride], pOut2);
      nState3 = MachineStep(table, nState3, p[3 * kLaneStride], pOut3);
    }
    apOut[0] = pOut0;
    apOut[1] = pOut1;
    apOut[2] = pOut2;
    apOut[3] = pOut3;
    anState[0] = nState0;
    anState[1] = nState1;
    anState[2] = nState2;
    anState[3] = nState3;
  }
  for (int k = 0; k < kMaxStreams; ++k) {
    if (aStreams[k].nLength < nCommon) {
      aStreams[k].pOut = apOut[k] - PaddingCodes(nCommon - aStreams[k].nLength);
      aStreams[k].nState = 0;
    } else {
      aStreams[k].pOut = apOut[k];
      aStreams[k].nState = static_cast<int>(anState[k]);
      RunStream(table, aStreams[k], nCommon);
    }
  }
}

// The machine's state for the run pc has pending, which the machine then
// takes over; a run longer than the machine's states first writes the codes
// of 8 bytes that it writes first whatever follows.
size_t TakeOverPending(PairCoder& pc) {
  while (pc.nZeros > kMaxZeroState) {
    pc.Put(kZeroRun + kRunCodeMax - 1);
    pc.nZeros -= kRunCodeMax;
  }
  while (pc.nFulls > kMaxFullState) {
    pc.Put(kFullRun + kRunCodeMax - 1);
    pc.nFulls -= kRunCodeMax;
  }
  const size_t nState = static_cast<size_t>(MachineState(pc.nZeros, pc.nFulls)) * 256;
  pc.nZeros = 0;
  pc.nFulls = 0;
  return nState;
}

// The run a machine state has pending, handed back to pc.
void HandBackPending(size_t nState, PairCoder& pc) {
  const int nPending = static_cast<int>(nState / 256);
  if (nPending > kMaxZeroState) pc.nFulls = nPending - kMaxZeroState;
  else pc.nZeros = nPending;
}

// The machine's way for nLength bytes from pSrc (at most kMaxMachineLine),
// after the run pc has pending, with pc's codes. The bytes go in
// kMaxStreams stretches side by side: each after the first starts after a
// byte that is no run byte, at or a little past its even share of the
// bytes. Each stretch is copied to its lane and its codes are written in
// the same lane, starting kCodeLead bytes before its first byte: a code
// stands for at least one byte (the first stretch's codes for the run taken
// over for its bytes too, up to two codes more), so a step's four stored
// bytes end kCodeLead - 5 bytes or more before the byte it reads, and the
// stores never reach a byte still to be read. (With the codes in a buffer
// of their own the speed went up and down with where the two buffers lay.)
// When fewer stretches are found (or one does not fit a lane), the bytes go
// as one stretch when bFewer, else nothing is done and false is returned.
// The run pending after the bytes is left pending in pc.
bool MachineRange(const uint8_t* pSrc, int nLength, PairCoder& pc, bool bFewer) {
  int anStart[kMaxStreams + 1] = {0};
  int nStreams = 1;
  for (int k = 1; k < kMaxStreams; ++k) {
    const int nShare = static_cast<int>(int64_t{nLength} * k / kMaxStreams);
    const int nLast = nShare + kBoundarySearch < nLength ? nShare + kBoundarySearch : nLength - 1;
    for (int p = nShare > anStart[nStreams - 1] + 1 ? nShare : anStart[nStreams - 1] + 1; p <= nLast; ++p) {
      if (!RunByte(pSrc[p - 1])) {
        anStart[nStreams++] = p;
        break;
      }
    }
  }
  anStart[nStreams] = nLength;
  bool bSideBySide = nStreams == kMaxStreams;
  for (int k = 0; k < nStreams; ++k) bSideBySide = bSideBySide && anStart[k + 1] - anStart[k] <= kMaxStretch;
  if (!bSideBySide && !bFewer) return false;

  const MachineTable& table = Machine();
  const size_t nTakenOver = TakeOverPending(pc);
  if (!bSideBySide) {
    // One stretch; a step stores three bytes past its codes, and the run
    // taken over may add two codes.
    std::array<uint8_t, kMaxMachineLine + 8> abyCodes;
    MachineStream stream{pSrc, abyCodes.data(), nLength, static_cast<int>(nTakenOver)};
    RunStream(table, stream, 0);
    const int nCodes = static_cast<int>(stream.pOut - abyCodes.data());
    std::memcpy(pc.pOut + pc.nOut, abyCodes.data(), static_cast<size_t>(nCodes));
    pc.nOut += nCodes;
    HandBackPending(static_cast<size_t>(stream.nState), pc);
    return true;
  }
  std::array<uint8_t, kLaneGap + kMaxStreams * kLaneStride> abyLanes;
  uint8_t* const pLanes = abyLanes.data() + kLaneGap;
  MachineStream aStreams[kMaxStreams];
  for (int k = 0; k < kMaxStreams; ++k) {
    uint8_t* const pLane = pLanes + k * kLaneStride;
    const int nStretch = anStart[k + 1] - anStart[k];
    std::memcpy(pLane, pSrc + anStart[k], static_cast<size_t>(nStretch));
    aStreams[k] = {pLane, pLane - kCodeLead, nStretch, 0};
  }
  aStreams[0].nState = static_cast<int>(nTakenOver);
  RunAllStreams(table, pLanes, aStreams);
  for (int k = 0; k < kMaxStreams; ++k) {
    const uint8_t* const pCodes = pLanes + k * kLaneStride - kCodeLead;
    const int nCodes = static_cast<int>(aStreams[k].pOut - pCodes);
    std::memcpy(pc.pOut + pc.nOut, pCodes, static_cast<size_t>(nCodes));
    pc.nOut += nCodes;
  }
  // Every stretch but the last ends after a byte that is no run byte, so
  // only the last can end with a run pending.
  HandBackPending(static_cast<size_t>(aStreams[kMaxStreams - 1].nState), pc);
  return true;
}

// Whether the 16 bytes at p all reduce to zero or are all FF: the inside of
// a long run, which the stepwise way takes a word at a time.
bool RunBlock(const uint8_t* p) {
  const uint64_t q0 = Load64(p);
  const uint64_t q1 = Load64(p + 8);
  return ((q0 | q1) & kZeroMask) == 0 || (q0 & q1) == ~uint64_t{0};
}

// The run still pending at the end of the line.
void FlushPending(PairCoder& pc) {
  if (pc.nZeros > 0) pc.FlushRun(kZeroRun, pc.nZeros);
  else if (pc.nFulls > 0) pc.FlushRun(kFullRun, pc.nFulls);
  pc.nZeros = 0;
  pc.nFulls = 0;
}

// The fewest mixed bytes that the machine takes.
constexpr int kMinMachineRange = 1024;
// Blocks looked at for long runs: one 16-byte block in every 64 bytes, so
// that every run of 79 bytes or more has one.
constexpr int kProbeStride = 64;

// The first stretch of mixed bytes from i on, at least kMinMachineRange
// long: from i or from the end of a probed block inside a long run, to the
// next such block or the end of the line; the blocks are probed every
// kProbeStride bytes from the stretch's start. Returns false when there is
// none. The probes of a candidate are looked at from its far end, so that a
// block inside a long run rules out all the candidates before it at once:
// a line of long runs costs a few probes.
bool FindMixed(const uint8_t* pSrc, int i, int nLength, int* pnStart, int* pnEnd) {
  int nStart = i;
  for (;;) {
    const int nNeed = nStart + kMinMachineRange;
    if (nNeed > nLength) return false;
    int p = nStart + (nNeed - 16 - nStart) / kProbeStride * kProbeStride;
    while (p >= nStart && !RunBlock(pSrc + p)) p -= kProbeStride;
    if (p >= nStart) {
      nStart = p + 16;
      continue;
    }
    p = nStart + ((nNeed - 16 - nStart) / kProbeStride + 1) * kProbeStride;
    while (p + 16 <= nLength && !RunBlock(pSrc + p)) p += kProbeStride;
    *pnStart = nStart;
    *pnEnd = p + 16 <= nLength ? p : nLength;
    return true;
  }
}

// The line in ranges: the long stretches of mixed bytes go to the machine
// (when they split into four stretches), the bytes between them stepwise,
// the pending run passing from one way to the other. A line without such a
// stretch goes stepwise whole.
int CodeByRanges(const uint8_t* pSrc, uint8_t* pCodes, int nLength) {
  int nStart = 0;
  int nEnd = 0;
  if (!FindMixed(pSrc, 0, nLength, &nStart, &nEnd)) return CodeStepwise(pSrc, pCodes, nLength);
  PairCoder pc{pCodes, 0, 0, 0};
  int i = 0;
  do {
    StepwiseRange<false>(pSrc, i, nStart, pc);
    if (nEnd - nStart > kMaxMachineLine || !MachineRange(pSrc + nStart, nEnd - nStart, pc, false)) {
      StepwiseRange<false>(pSrc, nStart, nEnd, pc);
    }
    i = nEnd;
  } while (FindMixed(pSrc, i, nLength, &nStart, &nEnd));
  StepwiseRange<true>(pSrc, i, nLength, pc);
  return pc.nOut;
}

}  // namespace

int CodeNibblePairsBy(NibblePairWay eWay, const uint8_t* pSrc, uint8_t* pCodes, int nLength) {
  if (pSrc == nullptr || pCodes == nullptr || nLength <= 0) return 0;
  if (eWay == NibblePairWay::kStepwise) return CodeStepwise(pSrc, pCodes, nLength);
  if (eWay == NibblePairWay::kMachine && nLength <= kMaxMachineLine) {
    PairCoder pc{pCodes, 0, 0, 0};
    MachineRange(pSrc, nLength, pc, true);
    FlushPending(pc);
    return pc.nOut;
  }
  return CodeByRanges(pSrc, pCodes, nLength);
}

int CodeNibblePairs(const uint8_t* pSrc, uint8_t* pCodes, int nLength) {
  return CodeNibblePairsBy(NibblePairWay::kAuto, pSrc, pCodes, nLength);
}
