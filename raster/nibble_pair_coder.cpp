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

// The coder a byte at a time, with whole words of run bytes at once.
int CodeStepwise(const uint8_t* pSrc, uint8_t* pCodes, int nLength) {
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
// Per state times 256 plus byte: the codes in the low three bytes, their
// count in the fourth, the next state times 256 in the upper half.
struct MachineTable {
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
        table.aqwStep[nIndex] = static_cast<uint64_t>(abyOut[0]) | static_cast<uint64_t>(abyOut[1]) << 8 |
                                static_cast<uint64_t>(abyOut[2]) << 16 | static_cast<uint64_t>(pc.nOut) << 24 |
                                static_cast<uint64_t>(MachineState(pc.nZeros, pc.nFulls) * 256) << 32;
      }
    }
    return table;
  }();
  return s_table;
}

// Stretches side by side, and the longest line they take (longer lines go
// the stepwise way).
constexpr int kMaxStreams = 4;  // as RunFourStreams takes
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
  const uint32_t dwCodes = static_cast<uint32_t>(qwStep);
  std::memcpy(pOut, &dwCodes, sizeof dwCodes);
  pOut += dwCodes >> 24;
  return static_cast<size_t>(qwStep >> 32);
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

// Runs four stretches a step each in turn over their common length, then
// each to its end. The states and outputs stay in locals, apart from the
// stored codes.
void RunFourStreams(const MachineTable& table, MachineStream* aStreams) {
  const uint8_t* pSrc0 = aStreams[0].pSrc;
  const uint8_t* pSrc1 = aStreams[1].pSrc;
  const uint8_t* pSrc2 = aStreams[2].pSrc;
  const uint8_t* pSrc3 = aStreams[3].pSrc;
  uint8_t* pOut0 = aStreams[0].pOut;
  uint8_t* pOut1 = aStreams[1].pOut;
  uint8_t* pOut2 = aStreams[2].pOut;
  uint8_t* pOut3 = aStreams[3].pOut;
  size_t nState0 = 0, nState1 = 0, nState2 = 0, nState3 = 0;
  int nCommon = aStreams[0].nLength;
  for (int k = 1; k < 4; ++k) nCommon = aStreams[k].nLength < nCommon ? aStreams[k].nLength : nCommon;
  for (int j = 0; j < nCommon; ++j) {
    nState0 = MachineStep(table, nState0, pSrc0[j], pOut0);
    nState1 = MachineStep(table, nState1, pSrc1[j], pOut1);
    nState2 = MachineStep(table, nState2, pSrc2[j], pOut2);
    nState3 = MachineStep(table, nState3, pSrc3[j], pOut3);
  }
  aStreams[0].pOut = pOut0;
  aStreams[1].pOut = pOut1;
  aStreams[2].pOut = pOut2;
  aStreams[3].pOut = pOut3;
  aStreams[0].nState = static_cast<int>(nState0);
  aStreams[1].nState = static_cast<int>(nState1);
  aStreams[2].nState = static_cast<int>(nState2);
  aStreams[3].nState = static_cast<int>(nState3);
  for (int k = 0; k < 4; ++k) RunStream(table, aStreams[k], nCommon);
}

// The machine's way: the line in up to kMaxStreams stretches, each coded
// into its own part of a buffer (with room for the three code bytes a step
// stores past its codes), then the parts one after another into pCodes.
int CodeByMachine(const uint8_t* pSrc, uint8_t* pCodes, int nLength, bool bStepwiseUnlessFour) {
  const MachineTable& table = Machine();
  // Each stretch after the first starts after a byte that is no run byte,
  // at or a little past its even share; one that finds none is dropped.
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
  if (nStreams < kMaxStreams && bStepwiseUnlessFour) return CodeStepwise(pSrc, pCodes, nLength);
  anStart[nStreams] = nLength;

  constexpr int kStepSlack = 4;
  std::array<uint8_t, kMaxMachineLine + kMaxStreams * kStepSlack> abyParts;
  MachineStream aStreams[kMaxStreams];
  for (int k = 0; k < nStreams; ++k) {
    aStreams[k] = {pSrc + anStart[k], abyParts.data() + anStart[k] + k * kStepSlack, anStart[k + 1] - anStart[k], 0};
  }
  if (nStreams == kMaxStreams) {
    RunFourStreams(table, aStreams);
  } else {
    for (int k = 0; k < nStreams; ++k) RunStream(table, aStreams[k], 0);
  }
  // Every stretch but the last ends after a byte that is no run byte, so
  // only the last can end with a run pending.
  MachineStream& last = aStreams[nStreams - 1];
  const int nPending = last.nState / 256;
  if (nPending > 0) {
    PairCoder pc{last.pOut, 0, 0, 0};
    if (nPending > kMaxZeroState) pc.FlushRun(kFullRun, nPending - kMaxZeroState);
    else pc.FlushRun(kZeroRun, nPending);
    last.pOut += pc.nOut;
  }
  int nOut = 0;
  for (int k = 0; k < nStreams; ++k) {
    const uint8_t* pPart = abyParts.data() + anStart[k] + k * kStepSlack;
    const int nCodes = static_cast<int>(aStreams[k].pOut - pPart);
    std::memcpy(pCodes + nOut, pPart, static_cast<size_t>(nCodes));
    nOut += nCodes;
  }
  return nOut;
}

// Lines shorter than this go the stepwise way.
constexpr int kMinMachineLine = 256;

// Whether a line has long runs, which the stepwise way takes a word at a
// time: one 16-byte block in every 64 is looked at, and when half or more
// of those are all zeros or all FF, the line is taken stepwise.
bool HasLongRuns(const uint8_t* pSrc, int nLength) {
  int nBlocks = 0;
  int nRunBlocks = 0;
  for (int i = 0; i + 16 <= nLength; i += 64) {
    const uint64_t q0 = Load64(pSrc + i);
    const uint64_t q1 = Load64(pSrc + i + 8);
    ++nBlocks;
    if (((q0 | q1) & kZeroMask) == 0 || (q0 & q1) == ~uint64_t{0}) ++nRunBlocks;
  }
  return 2 * nRunBlocks >= nBlocks;
}

}  // namespace

int CodeNibblePairsBy(NibblePairWay eWay, const uint8_t* pSrc, uint8_t* pCodes, int nLength) {
  if (pSrc == nullptr || pCodes == nullptr || nLength <= 0) return 0;
  switch (eWay) {
    case NibblePairWay::kStepwise:
      return CodeStepwise(pSrc, pCodes, nLength);
    case NibblePairWay::kMachine:
      return nLength <= kMaxMachineLine ? CodeByMachine(pSrc, pCodes, nLength, false) : CodeStepwise(pSrc, pCodes, nLength);
    default:
      break;
  }
  if (nLength < kMinMachineLine || nLength > kMaxMachineLine || HasLongRuns(pSrc, nLength)) {
    return CodeStepwise(pSrc, pCodes, nLength);
  }
  return CodeByMachine(pSrc, pCodes, nLength, true);
}

int CodeNibblePairs(const uint8_t* pSrc, uint8_t* pCodes, int nLength) {
  return CodeNibblePairsBy(NibblePairWay::kAuto, pSrc, pCodes, nLength);
}
