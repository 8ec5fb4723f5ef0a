// Both plane line coders against straightforward models that follow the
// coding rules one symbol (or one code) at a time, with no shortcuts: the
// normal-class state machine with its pending literals, the stage-1 table
// and the stage-2 look-ahead analysis with its rule order. The coders must
// write the same bytes and leave the same checksum on lines built to reach
// every state change, rule and limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "raster/bit_line_coder.h"
#include "raster/nibble_line_coder.h"
#include "tests/common/capture_output.h"

namespace {

using ByteVec = std::vector<uint8_t>;

// Compares byte vectors through their hex text, so an assertion failure prints both codings
// legibly.
std::string HexOf(const ByteVec& v) { return qxtest::Hex(std::string(v.begin(), v.end())); }

// Writes e as 0xFF bytes worth 255 each, then a final byte of 0 to 254, so the last byte is never
// 0xFF. For example, 300 gives FF 2D, 255 gives FF 00 and 254 gives FE.
void PutExtension(ByteVec* pOut, int64_t e) {
  while (e > 254) {
    pOut->push_back(0xFF);
    e -= 255;
  }
  pOut->push_back(static_cast<uint8_t>(e));
}

// ---- Normal class -------------------------------------------------------

struct BitModel {
  int nBits;
  int nHistory;
  std::vector<uint32_t> adwSymbols;
  ByteVec abyOut;
};

// A history run of 1 to 63 symbols is one byte holding count - 1 (00 to 3E). From 64 on it is 3F
// followed by an extension of count - 64, so 64 gives 3F 00.
void ModelHistoryRun(BitModel* pm, int64_t nCount) {
  if (nCount <= 63) {
    pm->abyOut.push_back(static_cast<uint8_t>(nCount - 1));
  } else {
    pm->abyOut.push_back(0x3F);
    PutExtension(&pm->abyOut, nCount - 64);
  }
}

// The first byte carries the flag 0x80, a c = 7 - h bit count field and the h = W mod 8 high
// symbol bits. The remaining W - h bits follow as whole bytes, high first. W 10 gives h 2, a field
// maximum of 31 and one more byte. W 8 gives a field maximum of 127. A full field adds an
// extension of count - 2^c. With W mod 8 = 7, c is 0, and the model test skips those widths.
void ModelRepeatRun(BitModel* pm, uint32_t dwSymbol, int64_t nCount) {
  const int h = pm->nBits % 8;
  const int c = 7 - h;
  const int64_t nFieldMax = (int64_t{1} << c) - 1;
  const int64_t f = nCount - 1 < nFieldMax ? nCount - 1 : nFieldMax;
  pm->abyOut.push_back(static_cast<uint8_t>(0x80 | (f << h) | (dwSymbol >> (pm->nBits - h))));
  for (int i = (pm->nBits - h) / 8 - 1; i >= 0; --i) {
    pm->abyOut.push_back(static_cast<uint8_t>(dwSymbol >> (8 * i)));
  }
  if (f == nFieldMax) PutExtension(&pm->abyOut, nCount - (int64_t{1} << c));
}

// A single pending symbol is written as a one-symbol repeat. Two to 64 symbols are 40 to 7E (count
// - 2). More are 7F followed by an extension of count - 65. The symbols are then packed high bit
// first and zero-padded to a whole byte, so three 10-bit symbols take four bytes.
void ModelLiteralRun(BitModel* pm, const std::vector<uint32_t>& adwPending, size_t nCount) {
  if (nCount == 1) {
    ModelRepeatRun(pm, adwPending[0], 1);
    return;
  }
  if (nCount <= 64) {
    pm->abyOut.push_back(static_cast<uint8_t>(0x40 + nCount - 2));
  } else {
    pm->abyOut.push_back(0x7F);
    PutExtension(&pm->abyOut, static_cast<int64_t>(nCount) - 65);
  }
  std::vector<int> anBits;
  for (size_t k = 0; k < nCount; ++k) {
    for (int b = pm->nBits - 1; b >= 0; --b) anBits.push_back((adwPending[k] >> b) & 1);
  }
  while (anBits.size() % 8 != 0) anBits.push_back(0);
  for (size_t i = 0; i < anBits.size(); i += 8) {
    int v = 0;
    for (int b = 0; b < 8; ++b) v = v << 1 | anBits[i + b];
    pm->abyOut.push_back(static_cast<uint8_t>(v));
  }
}

// The coder's rules, state by state, over a plain list of symbols.
ByteVec ModelBitLine(const ByteVec& line, int nBits, int nHistory) {
  BitModel m{nBits, nHistory, {}, {}};
  const int64_t nLength = static_cast<int64_t>(line.size());
  // The count rounds up, and bits past the line read as 0. An 8-byte line with W 10 gives (64 + 9)
  // / 10 = 7 symbols.
  const int64_t nSymbols = (8 * nLength + nBits - 1) / nBits;
  for (int64_t j = 0; j < nSymbols; ++j) {
    uint32_t dw = 0;
    for (int b = 0; b < nBits; ++b) {
      const int64_t nBit = j * nBits + b;
      const int nValue = nBit / 8 < nLength ? (line[nBit / 8] >> (7 - nBit % 8)) & 1 : 0;
      dw = dw << 1 | static_cast<uint32_t>(nValue);
    }
    m.adwSymbols.push_back(dw);
  }
  if (nSymbols == 0) return {};
  // Pending-literal capacity: 4096 symbols up to 16 bits, 2048 above.
  const size_t nCapacity = nBits <= 16 ? 4096 : 2048;
  // Symbols before the first D compare with 0, so a leading zero symbol already counts as a
  // history match.
  auto History = [&](int64_t j) { return j >= nHistory ? m.adwSymbols[j - nHistory] : 0u; };

  enum { kTop, kLiteral, kRepeat, kHistoryRun, kEnd, kDone } state = kTop;
  int64_t j = 0;    // next symbol
  // Length of the streak of consecutive symbols equal to their history symbol, ending at the last
  // symbol read.
  int64_t nMatch = 0;
  // Reads the next symbol and updates the match count; false at the end.
  auto Read = [&](uint32_t* pdw) {
    if (j == nSymbols) return false;
    *pdw = m.adwSymbols[j];
    nMatch = *pdw == History(j) ? nMatch + 1 : 0;
    ++j;
    return true;
  };
  std::vector<uint32_t> adwPending;
  uint32_t dwS0 = 0;
  int64_t nRepeat = 0;
  Read(&dwS0);
  // The first symbol is pending alone, and its streak is 1 only when it equals its history value
  // 0.
  nMatch = dwS0 == 0 ? 1 : 0;
  adwPending = {dwS0};
  while (state != kDone) {
    uint32_t s = 0;
    switch (state) {
      // With one symbol pending, an equal next symbol starts a repeat of two. This is tested
      // before the streak, so equal neighbours that also match history still code as a repeat. A
      // streak of 2 means the pending symbol and this one both match history, so both go to a
      // history run. Otherwise the literal grows.
      case kTop:
        if (!Read(&s)) {
          state = kEnd;
        } else if (s == adwPending[0]) {
          dwS0 = s;
          nRepeat = 2;
          state = kRepeat;
        } else if (nMatch == 2) {
          adwPending.clear();
          state = kHistoryRun;
        } else {
          adwPending.push_back(s);
          state = kLiteral;
        }
        break;
      // Both breaks end the literal one symbol short. On a second history match the last pending
      // symbol becomes the start of the history run, with its count carried in nMatch. On an equal
      // neighbour it becomes the first of a two-symbol repeat.
      case kLiteral:
        if (!Read(&s)) {
          state = kEnd;
        } else if (nMatch == 2) {
          ModelLiteralRun(&m, adwPending, adwPending.size() - 1);
          adwPending.clear();
          state = kHistoryRun;
        } else if (s == adwPending.back()) {
          ModelLiteralRun(&m, adwPending, adwPending.size() - 1);
          adwPending.clear();
          dwS0 = s;
          nRepeat = 2;
          state = kRepeat;
        } else {
          adwPending.push_back(s);
          // At capacity, all but the last two pending symbols are written, and the two kept can
          // still start a repeat or a history streak. With 4096 pending that writes 4094 symbols:
          // 7F, then an extension of 4029, which is fifteen FF bytes and CC.
          if (adwPending.size() == nCapacity) {
            ModelLiteralRun(&m, adwPending, nCapacity - 2);
            adwPending.erase(adwPending.begin(), adwPending.end() - 2);
          }
        }
        break;
      // The repeat absorbs equal symbols. On a different symbol the streak restarts from that
      // symbol's own history test, because the repeat has consumed its predecessors.
      case kRepeat:
        if (!Read(&s)) {
          ModelRepeatRun(&m, dwS0, nRepeat);
          state = kDone;
        } else if (s == dwS0) {
          ++nRepeat;
        } else {
          ModelRepeatRun(&m, dwS0, nRepeat);
          nMatch = s == History(j - 1) ? 1 : 0;
          adwPending = {s};
          state = kTop;
        }
        break;
      // Scans without Read, so nMatch keeps counting the whole run. The first mismatching symbol
      // becomes the single pending symbol for kTop.
      case kHistoryRun:
        if (j == nSymbols) {
          // At the line end the pending list is made exactly nMatch long, so kEnd writes only the
          // history run.
          adwPending.assign(static_cast<size_t>(nMatch), 0);  // all match
          state = kEnd;
        } else if (m.adwSymbols[j] == History(j)) {
          ++j;
          ++nMatch;
        } else {
          ModelHistoryRun(&m, nMatch);
          adwPending = {m.adwSymbols[j]};
          ++j;
          nMatch = 0;
          state = kTop;
        }
        break;
      // Pending symbols before the trailing streak go out as a literal, and the streak goes out as
      // a history run. Five pending symbols with a streak of 2 give a literal of 3 and a history
      // run of 2.
      case kEnd: {
        const int64_t nPending = static_cast<int64_t>(adwPending.size());
        if (nPending > nMatch) ModelLiteralRun(&m, adwPending, static_cast<size_t>(nPending - nMatch));
        if (nMatch > 0) ModelHistoryRun(&m, nMatch);
        state = kDone;
        break;
      }
      case kDone:
        break;
    }
  }
  // If the items exceed the line by more than 20 bytes, they are replaced by one literal header
  // over every symbol, the raw line bytes, and zero bytes up to the symbols' whole bit length. An
  // 8-byte line with W 10 has 70 bits, which is 9 bytes, so one zero byte is appended.
  if (static_cast<int64_t>(m.abyOut.size()) > nLength + 20) {
    m.abyOut.clear();
    if (nSymbols <= 64) {
      m.abyOut.push_back(static_cast<uint8_t>(0x40 + nSymbols - 2));
    } else {
      m.abyOut.push_back(0x7F);
      PutExtension(&m.abyOut, nSymbols - 65);
    }
    m.abyOut.insert(m.abyOut.end(), line.begin(), line.end());
    m.abyOut.resize(m.abyOut.size() + (nSymbols * nBits + 7) / 8 - nLength, 0);
  }
  return m.abyOut;
}

// Lines of nBytes bytes in one of several kinds, each aimed at some rule:
// repeats next to history matches, literals broken by either, long runs.
ByteVec BitModelLine(std::mt19937& rng, int nBytes, int nKind) {
  ByteVec v(nBytes);
  const int nPeriod = 1 + static_cast<int>(rng() % 9);
  ByteVec block(nPeriod);
  for (auto& by : block) by = static_cast<uint8_t>(rng());
  // Zero, FF and two random bytes. Kinds 1, 3 and 4 draw from these, so equal neighbours and
  // matches with the byte four back are frequent.
  const uint8_t abyPalette[4] = {0x00, 0xFF, static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
  for (int i = 0; i < nBytes; ++i) {
    switch (nKind) {
      case 0:  // random
        v[i] = static_cast<uint8_t>(rng());
        break;
      case 1:  // mostly white and solid
        v[i] = abyPalette[rng() % 2 + (rng() % 8 == 0 ? 2 : 0)];
        break;
      case 2:  // a period with the odd disturbance
        v[i] = static_cast<uint8_t>(block[i % nPeriod] ^ (rng() % 20 == 0 ? rng() : 0));
        break;
      case 3:  // copies of the byte four back
        // With W 8 and D 4 a byte four back is the symbol four back, so this kind mostly feeds
        // history runs.
        v[i] = rng() % 3 == 0 ? abyPalette[rng() % 4] : (i >= 4 ? v[i - 4] : 0);
        break;
      case 4:  // four values in any order
        v[i] = abyPalette[rng() % 4];
        break;
      case 5:  // runs of random bytes
        v[i] = rng() % 4 == 0 || i == 0 ? static_cast<uint8_t>(rng()) : v[i - 1];
        break;
      default:  // sparse
        v[i] = rng() % 16 == 0 ? static_cast<uint8_t>(rng()) : 0;
        break;
    }
  }
  return v;
}

// Both the coded bytes and the checksum must match the model. Each starts from bySeed, and the
// model's sum is taken over its own bytes.
void ExpectBitCoderMatchesModel(const ByteVec& line, int nBits, int nHistory, uint8_t bySeed) {
  const int nLength = static_cast<int>(line.size());
  ByteVec abyCoded(BitLineCodedBound(nLength, nBits));
  uint8_t byChecksum = bySeed;
  const int n = CompressBitLine(line.data(), abyCoded.data(), nLength, &byChecksum, nBits, nHistory);
  ASSERT_GE(n, 0);
  abyCoded.resize(n);
  const ByteVec abyModel = ModelBitLine(line, nBits, nHistory);
  uint8_t byModelSum = bySeed;
  for (uint8_t by : abyModel) byModelSum = static_cast<uint8_t>(byModelSum + by);
  ASSERT_EQ(HexOf(abyCoded), HexOf(abyModel))
      << "W " << nBits << " D " << nHistory << " line " << HexOf(line);
  ASSERT_EQ(byChecksum, byModelSum);
}

TEST(CoderModel, BitCoderWritesTheItemsOfTheStateMachine) {
  std::mt19937 rng(2024);
  const int anBits[] = {8, 10, 17};
  for (int i = 0; i < 6000; ++i) {
    // Every fourth round tries any width from 1 to 24, apart from W mod 8 = 7, where the repeat
    // byte would have no count field.
    const int nBits = i % 4 == 3 ? 1 + static_cast<int>(rng() % 24) : anBits[i % 3];
    if (nBits % 8 == 7) continue;
    const int nHistory = i % 5 == 0 ? 1 + static_cast<int>(rng() % 8) : 4;
    // Every fourth line is a multiple of 4 bytes of up to 720; the rest are 1 to 60 bytes.
    const int nBytes = i % 4 == 0 ? 4 * (1 + static_cast<int>(rng() % 180))
                                  : 1 + static_cast<int>(rng() % 60);
    const ByteVec line = BitModelLine(rng, nBytes, static_cast<int>(rng() % 7));
    ExpectBitCoderMatchesModel(line, nBits, nHistory, static_cast<uint8_t>(i));
  }
}

TEST(CoderModel, BitCoderKeepsTheLastTwoLiteralsAtTheBufferLimit) {
  // Random symbols (literals only, by and large) with white stretches far
  // apart, so that literals fill the buffer and the items stay short of the
  // replacement.
  std::mt19937 rng(77);
  for (int nBits : {17, 24, 16, 12}) {
    const int nCapacity = nBits <= 16 ? 4096 : 2048;
    for (int i = 0; i < 4; ++i) {
      // Long enough for a stretch of random symbols to pass capacity: with W 17, 2048 x 17 / 8 is
      // 4352 bytes, to which at least 500 more are added.
      const int nBytes = nCapacity * nBits / 8 + 500 + static_cast<int>(rng() % 12000);
      ByteVec line(nBytes);
      for (auto& by : line) by = static_cast<uint8_t>(rng());
      // 80-byte zero stretches, spaced 3000 to 15000 bytes apart, break the literals with history
      // matches and repeats, yet leave the random stretches long enough to fill the buffer.
      for (int k = 3000 + static_cast<int>(rng() % 3000); k < nBytes; k += 3000 + static_cast<int>(rng() % 12000)) {
        for (int z = 0; z < 80 && k + z < nBytes; ++z) line[k + z] = 0;
      }
      ExpectBitCoderMatchesModel(line, nBits, 4, 0);
    }
  }
}

// ---- Fine class ---------------------------------------------------------

int Reduce(int n) { return n == 15 ? 15 : n & 14; }
// Defined for reduced values, which are 15 or even. 15 maps to 7 and 2 to 14 map to 0 to 6. Zero
// is handled by the callers' own branches.
int IndexL(int v) { return v == 15 ? 7 : v / 2 - 1; }
// Halves the value, so 0 maps to 0 and both 14 and 15 map to 7.
int IndexE(int v) { return v / 2; }

// Stage 1, one table row per byte kind.
ByteVec ModelPairCodes(const ByteVec& line) {
  ByteVec o;
  // Z counts pending zero bytes and F pending FF bytes, after reduction. The branches reset one
  // before they set the other, so at most one is nonzero.
  int Z = 0, F = 0;
  // Zero runs are codes 10 to 17 holding count - 1, and each 17 stands for eight bytes. 19 zero
  // bytes give 17 17 12.
  auto FlushZ = [&](int n) {
    while (n > 8) {
      o.push_back(0x17);
      n -= 8;
    }
    o.push_back(static_cast<uint8_t>(0x10 + n - 1));
  };
  // FF runs are the same scheme on codes 18 to 1F.
  auto FlushF = [&](int n) {
    while (n > 8) {
      o.push_back(0x1F);
      n -= 8;
    }
    o.push_back(static_cast<uint8_t>(0x18 + n - 1));
  };
  auto Put = [&](int n) { o.push_back(static_cast<uint8_t>(n)); };
  for (uint8_t by : line) {
    // Both nibbles are reduced first, so 0x11 counts as a zero byte and 0xFE as an FF byte.
    const int h = Reduce(by >> 4), l = Reduce(by & 15);
    if (h == 0 && l == 0) {
      if (Z > 0) {
        ++Z;
      } else if (F > 0) {
        // A zero byte after one to four FF bytes folds them into one code, 80 + (F - 1) x 8. A
        // longer FF run is flushed, and the zero byte starts a new run.
        if (F <= 4) {
          Put(0x80 + (F - 1) * 8);
          F = 0;
        } else {
          FlushF(F);
          F = 0;
          Z = 1;
        }
      } else {
        Z = 1;
      }
    } else if (h == 15 && l == 15) {
      if (Z > 0) {
        // An FF byte after one or two zeros folds into 27 or 2F. A longer zero run is flushed, and
        // the FF byte starts a new run.
        if (Z <= 2) {
          Put(0x27 + (Z - 1) * 8);
          Z = 0;
        } else {
          FlushZ(Z);
          Z = 0;
          F = 1;
        }
      } else if (F > 0) {
        ++F;
      } else {
        F = 1;
      }
    } else if (h == 15 && l == 0) {
      if (Z > 0) {
        // An F0 byte folds up to three pending run bytes. Any excess is flushed first, so a zero
        // run of 5 gives 11 and then A7 + 3 x 8.
        if (Z > 3) FlushZ(Z - 3), Z = 3;
        Put(0xA7 + Z * 8);
        Z = 0;
      } else if (F > 0) {
        if (F > 3) FlushF(F - 3), F = 3;
        Put(0xC0 + F * 8);
        F = 0;
      } else {
        Put(0xC0);
      }
    } else if (h == 15) {
      if (Z > 0) {
        FlushZ(Z);
        Z = 0;
        Put(0xC0 + IndexE(l));
      } else if (F > 0) {
        if (F > 3) FlushF(F - 3), F = 3;
        Put(0xC0 + F * 8 + IndexE(l));
        F = 0;
      } else {
        Put(0xC0 + IndexE(l));
      }
    } else if (l == 15) {
      if (Z > 0) {
        if (Z > 2) FlushZ(Z - 2), Z = 2;
        // The 0F byte has its own codes, 37 or 3F, apart from the other h,F bytes after zeros.
        Put(h == 0 ? 0x37 + (Z - 1) * 8 : 0x20 + (Z - 1) * 8 + IndexL(h));
        Z = 0;
      } else if (F > 0) {
        if (F > 4) FlushF(F - 4), F = 4;
        Put(0xE0 + (F - 1) * 8 + IndexE(h));
        F = 0;
      } else {
        Put(0x47 + IndexE(h) * 8);
      }
    } else if (l == 0) {
      if (Z > 0) {
        if (Z > 3) FlushZ(Z - 3), Z = 3;
        Put(0xA0 + Z * 8 + IndexL(h));
        Z = 0;
      } else if (F > 0) {
        if (F > 4) FlushF(F - 4), F = 4;
        Put(0x80 + (F - 1) * 8 + IndexE(h));
        F = 0;
      } else {
        Put(0xA0 + IndexL(h));
      }
    } else if (h == 0) {
      if (Z > 0) {
        if (Z > 2) FlushZ(Z - 2), Z = 2;
        Put(0x30 + (Z - 1) * 8 + IndexL(l));
        Z = 0;
      } else {
        // A pending FF run is never folded into a 0,l byte: it is flushed before the code.
        if (F > 0) FlushF(F), F = 0;
        Put(0x40 + IndexL(l));
      }
    } else {
      // A byte with two middle nibbles takes no run. Both runs are flushed, and its code is 40 +
      // IndexE(h) x 8 + IndexL(l).
      if (Z > 0) FlushZ(Z), Z = 0;
      if (F > 0) FlushF(F), F = 0;
      Put(0x40 + IndexE(h) * 8 + IndexL(l));
    }
  }
  // A run still pending at the line end is flushed as run codes.
  if (Z > 0) {
    FlushZ(Z);
  } else if (F > 0) {
    FlushF(F);
  }
  return o;
}

// nPeriod is the pattern's length in codes. Its first nFixed codes are written once, and the rest
// of every period is written in turn. The period count goes out as an extension of count - nBase.
struct PatternRule {
  uint8_t byOpcode;
  int nPeriod;
  int nFixed;
  int nBase;
};
constexpr PatternRule kModelX{0x03, 1, 1, 6};
constexpr PatternRule kModelXY{0x07, 2, 2, 5};
constexpr PatternRule kModelXAny{0x09, 2, 1, 4};
constexpr PatternRule kModelXAnyAny{0x0B, 3, 1, 4};
constexpr PatternRule kModelXYAny{0x0D, 3, 2, 3};
constexpr PatternRule kModelXYZ{0x0F, 3, 3, 3};

// Stage 2, fed one code at a time: searching with the 12-code analysis, or
// inside a pattern checking each code against its phase.
ByteVec ModelBytePatterns(const ByteVec& codes) {
  ByteVec o;
  ByteVec P;  // pending codes
  bool bInPattern = false;
  PatternRule rule{};
  int64_t n = 0;
  int nPhase = 0;
  auto Copy = [&](size_t m) {
    o.insert(o.end(), P.begin(), P.begin() + static_cast<std::ptrdiff_t>(m));
    P.erase(P.begin(), P.begin() + static_cast<std::ptrdiff_t>(m));
  };
  // Writes the opcode, the extension, the fixed codes, then the free codes period by period, and
  // drops the covered codes from P. Twelve equal codes X as kModelX give 03 06 X.
  auto Item = [&](const PatternRule& r, int64_t nPeriods) {
    o.push_back(r.byOpcode);
    PutExtension(&o, nPeriods - r.nBase);
    for (int i = 0; i < r.nFixed; ++i) o.push_back(P[i]);
    for (int64_t k = 0; k < nPeriods; ++k) {
      for (int i = r.nFixed; i < r.nPeriod; ++i) o.push_back(P[k * r.nPeriod + i]);
    }
    P.erase(P.begin(), P.begin() + nPeriods * r.nPeriod);
  };
  // Enters pattern mode counting the periods that the 12 pending codes already fill, and starts at
  // phase 0 of the next period.
  auto Enter = [&](const PatternRule& r, int64_t nPeriods) {
    bInPattern = true;
    rule = r;
    n = nPeriods;
    nPhase = 0;
  };
  for (uint8_t by : codes) {
    P.push_back(by);
    if (bInPattern) {
      // A code that breaks a fixed phase ends the pattern. Item removes only whole periods, so
      // that code and any partial period stay pending for the next search.
      if (nPhase < rule.nFixed && by != P[nPhase]) {
        Item(rule, n);
        bInPattern = false;
        continue;
      }
      if (++nPhase == rule.nPeriod) {
        nPhase = 0;
        ++n;
      }
      // Caps a pattern's span: once more than 1023 codes are pending, the whole periods are
      // written and searching resumes.
      if (P.size() > 1023) {
        Item(rule, n);
        bInPattern = false;
      }
      continue;
    }
    // The analysis runs only when exactly 12 codes are pending; fewer are left waiting.
    if (P.size() != 12) continue;
    const uint8_t X = P[0], Y = P[1], Z = P[2];
    // k1 is the leading run of X. G counts X at even positions, l3 counts X at positions 0, 3, 6
    // and 9, each up to the first miss. v counts Y at odd positions, o3 counts Y at positions 1,
    // 4, 7 and 10, and c3 counts Z at positions 2, 5, 8 and 11, each capped by its X count. t is
    // the shorter of o3 and c3.
    int k1 = 0;
    while (k1 < 12 && P[k1] == X) ++k1;
    int G = 0;
    for (int i = 0; i < 12 && P[i] == X; i += 2) ++G;
    int l3 = 0;
    for (int i = 0; i < 12 && P[i] == X; i += 3) ++l3;
    int v = 1;
    if (G > 1) {
      v = 0;
      for (int i = 1; i < 12 && P[i] == Y; i += 2) ++v;
      if (v > G) v = G;
    }
    int o3 = 1;
    if (l3 > 1) {
      o3 = 0;
      for (int i = 1; i < 12 && P[i] == Y; i += 3) ++o3;
      if (o3 > l3) o3 = l3;
    }
    int c3 = 0;
    if (l3 > 1) {
      for (int i = 2; i < 12 && P[i] == Z; i += 3) ++c3;
      if (c3 > l3) c3 = l3;
    }
    const int t = o3 > 1 ? (o3 < c3 ? o3 : c3) : 1;
    // The first true test decides. Only counts that fill all 12 codes enter a pattern, and shorter
    // matches write an item or copy codes at once. For A B A B A B A B A B A C, v is 5 and G is 6,
    // so the kModelXAny test enters that pattern with 6 periods.
    if (k1 == 12) {
      Enter(kModelX, 12);
    } else if (v == 6) {
      Enter(kModelXY, 6);
    } else if (G == 6) {
      Enter(kModelXAny, 6);
    } else if (t == 4) {
      Enter(kModelXYZ, 4);
    } else if (o3 == 4) {
      Enter(kModelXYAny, 4);
    } else if (c3 == 4) {
      // Copying only two codes shifts the window, so the run at the third phase can lead the next
      // analysis.
      Copy(2);
    } else if (l3 == 4) {
      Enter(kModelXAnyAny, 4);
    } else if (t == 3) {
      Item(kModelXYZ, 3);
    } else if (t == 2) {
      Copy(6);
    } else if (o3 == 3) {
      Item(kModelXYAny, 3);
    } else if (o3 == 2) {
      Copy(6);
    } else if (c3 == 2 || c3 == 3) {
      Copy(2);
    } else if (l3 == 3) {
      Copy(9);
    } else if (v == 5) {
      Item(kModelXY, 5);
    } else if (v >= 2 && v <= 4) {
      Copy(2 * static_cast<size_t>(v));
    } else if (G == 4 || G == 5) {
      Item(kModelXAny, G);
    } else if (G == 3) {
      Copy(6);
    } else if (k1 <= 2) {
      // With no longer pattern, a leading run of one or two codes moves out one code at a time.
      Copy(1);
    } else if (k1 >= 6) {
      Item(kModelX, k1);
    } else {
      Copy(static_cast<size_t>(k1));
    }
  }
  // At the end an open pattern writes its whole periods, and every code still pending is copied
  // out as it is.
  if (bInPattern) Item(rule, n);
  Copy(P.size());
  return o;
}

// Fine-class lines: a few byte values mixed so that every folding row and
// every pattern shape turns up.
ByteVec NibbleModelLine(std::mt19937& rng, int nBytes, int nKind) {
  // Period of 1 to 4 bytes for kinds 2 and 5, which feed the pattern stage.
  ByteVec v(nBytes);
  const int nPeriod = 1 + static_cast<int>(rng() % 4);
  ByteVec block(nPeriod);
  for (auto& by : block) by = static_cast<uint8_t>(rng());
  // Zero, FF, F0, 0F and two random bytes cover the byte kinds that the folding rows tell apart.
  const uint8_t abyPalette[6] = {0x00, 0xFF, 0xF0, 0x0F, static_cast<uint8_t>(rng()),
                                 static_cast<uint8_t>(rng())};
  for (int i = 0; i < nBytes; ++i) {
    switch (nKind) {
      case 0:
        v[i] = static_cast<uint8_t>(rng());
        break;
      case 1:
        v[i] = abyPalette[rng() % 6];
        break;
      case 2:
        v[i] = static_cast<uint8_t>(block[i % nPeriod] ^ (rng() % 30 == 0 ? rng() : 0));
        break;
      case 3:
        v[i] = abyPalette[rng() % 2];
        break;
      case 4:
        v[i] = rng() % 5 == 0 || i == 0 ? abyPalette[rng() % 6] : v[i - 1];
        break;
      case 5:
        v[i] = rng() % 50 == 0 ? abyPalette[rng() % 6] : block[i % nPeriod];
        break;
      default:
        v[i] = rng() % 10 == 0 ? abyPalette[rng() % 6] : 0;
        break;
    }
  }
  return v;
}

TEST(CoderModel, NibbleCoderWritesTheCodesOfTheTableAndThePatternRules) {
  std::mt19937 rng(99);
  for (int i = 0; i < 4000; ++i) {
    const int nBytes = i % 3 == 0 ? 4 * (1 + static_cast<int>(rng() % 720))
                                  : 1 + static_cast<int>(rng() % 80);
    const ByteVec line = NibbleModelLine(rng, nBytes, static_cast<int>(rng() % 7));
    // Stage 1 is checked first, then stage 2: the model's pattern output over the model's codes
    // must match the coder's full output, with its checksum seeded from i.
    const ByteVec abyModelCodes = ModelPairCodes(line);
    ByteVec codes(line.size());
    codes.resize(CodeNibblePairs(line.data(), codes.data(), nBytes));
    ASSERT_EQ(HexOf(codes), HexOf(abyModelCodes)) << "line " << HexOf(line);

    const ByteVec abyModel = ModelBytePatterns(abyModelCodes);
    ByteVec out(line.size());
    uint8_t byChecksum = static_cast<uint8_t>(i);
    out.resize(CompressNibbleLine(line.data(), out.data(), nBytes, &byChecksum));
    ASSERT_EQ(HexOf(out), HexOf(abyModel)) << "line " << HexOf(line);
    uint8_t byModelSum = static_cast<uint8_t>(i);
    for (uint8_t by : abyModel) byModelSum = static_cast<uint8_t>(byModelSum + by);
    ASSERT_EQ(byChecksum, byModelSum);
  }
}

// Stage 1 each way it can go against the table.
void ExpectEveryWayCodesAsTheModel(const ByteVec& line) {
  const ByteVec abyModel = ModelPairCodes(line);
  // Every stage-one way must give the model's codes.
  for (NibblePairWay eWay : {NibblePairWay::kAuto, NibblePairWay::kStepwise, NibblePairWay::kMachine}) {
    ByteVec codes(line.size());
    codes.resize(CodeNibblePairsBy(eWay, line.data(), codes.data(), static_cast<int>(line.size())));
    ASSERT_EQ(HexOf(codes), HexOf(abyModel)) << "way " << static_cast<int>(eWay) << ", line " << HexOf(line);
  }
}

TEST(CoderModel, EveryStageOneWayWritesTheCodesOfTheTable) {
  // Mixed lines of every length class: short ones, the ones split into
  // stretches, and the longest the machine takes and past it.
  std::mt19937 rng(41);
  for (int i = 0; i < 1500; ++i) {
    const int nBytes = i % 4 == 0 ? 1 + static_cast<int>(rng() % 300) : 200 + static_cast<int>(rng() % 4000);
    ExpectEveryWayCodesAsTheModel(NibbleModelLine(rng, nBytes, static_cast<int>(rng() % 7)));
  }
  // Uniform and two- to five-byte periodic lines, at lengths on either side of 16, 64, 256, 1024
  // and 4100.
  for (int nBytes : {1, 2, 3, 4, 5, 15, 16, 17, 63, 64, 65, 255, 256, 257, 1024, 1025, 4099, 4100, 4101, 5000}) {
    for (uint8_t by : {0x00, 0x11, 0xFF, 0x44, 0xF0, 0x0F}) ExpectEveryWayCodesAsTheModel(ByteVec(nBytes, by));
    for (const ByteVec& pair : {ByteVec{0x00, 0xFF}, ByteVec{0xFF, 0x00}, ByteVec{0xFF, 0x0F}, ByteVec{0x10, 0x44},
                                ByteVec{0x00, 0x00, 0xFF}, ByteVec{0xFF, 0xFF, 0xFF, 0xFF, 0x00}}) {
      ByteVec line(nBytes);
      for (int k = 0; k < nBytes; ++k) line[k] = pair[k % pair.size()];
      ExpectEveryWayCodesAsTheModel(line);
    }
  }
}

TEST(CoderModel, EveryStageOneWayFoldsRunsOfEveryLengthIntoEveryByteKind) {
  // A run of 1 to 40 zeros or FF bytes, a byte of each kind after it, and
  // runs of the other kind or a run to the line's end, in lines whose other
  // bytes are varied, at every place around the stretches' boundaries.
  const uint8_t abyEnds[] = {0x00, 0xFF, 0xF0, 0xF1, 0xF6, 0xFE, 0x0F, 0x1F, 0x6F, 0x60, 0x61, 0x06, 0x16, 0x66, 0xEE};
  std::mt19937 rng(8);
  for (uint8_t byRun : {0x00, 0x01, 0x10, 0x11, 0xFF}) {
    for (int nRun = 1; nRun <= 40; ++nRun) {
      for (uint8_t byEnd : abyEnds) {
        const int nBytes = 256 + static_cast<int>(rng() % 1200);
        ByteVec line(nBytes);
        for (auto& by : line) by = static_cast<uint8_t>(0x22 + rng() % 0xCC);
        const int nShare = nBytes / 4 * (1 + static_cast<int>(rng() % 3));
        // Places the run anywhere from nRun + 2 bytes before the quarter boundary nShare to 3
        // bytes after it. The modulo wraps positions past the line end.
        const int nAt = nShare - nRun - 2 + static_cast<int>(rng() % (nRun + 6));
        for (int k = 0; k < nRun; ++k) line[(nAt + k) % nBytes] = byRun;
        line[(nAt + nRun) % nBytes] = byEnd;
        if (rng() % 2 == 0) {
          const uint8_t byOther = byRun == 0xFF ? 0x00 : 0xFF;
          for (int k = 1; k <= 1 + static_cast<int>(rng() % 6); ++k) line[(nAt + nRun + k) % nBytes] = byOther;
        }
        ExpectEveryWayCodesAsTheModel(line);
        // The second variant ends the line with a run, so a run is still pending when the line
        // ends.
        for (int k = nBytes - nRun; k < nBytes; ++k) line[k] = byRun;
        ExpectEveryWayCodesAsTheModel(line);
      }
    }
  }
}

TEST(CoderModel, EveryStageOneWayCarriesRunsBetweenMixedStretchesAndLongRuns) {
  // Mixed stretches of 1 to 1500 bytes between long runs of zeros or FF
  // bytes of 1 to 300, starting anywhere, so that runs pending at the end of
  // a stretch or a run pass to the next one, whichever way each is coded.
  std::mt19937 rng(17);
  for (int i = 0; i < 3000; ++i) {
    const int nBytes = 256 + static_cast<int>(rng() % 3900);
    ByteVec line;
    while (static_cast<int>(line.size()) < nBytes) {
      const int nMixed = 1 + static_cast<int>(rng() % 1500);
      const int nKind = static_cast<int>(rng() % 3);
      for (int k = 0; k < nMixed; ++k) {
        const uint32_t r = rng();
        line.push_back(nKind == 0 ? static_cast<uint8_t>(0x22 + r % 0xCC)
                       : r % 4 == 0 ? static_cast<uint8_t>(r >> 8) : r % 4 == 1 ? 0x00 : r % 4 == 2 ? 0xFF : 0x4F);
      }
      // 0x11 masked from a random value gives 00, 01, 10 or 11, each of which reduces to a zero
      // byte.
      const uint8_t byRun = rng() % 2 == 0 ? 0xFF : static_cast<uint8_t>(0x11 & rng());
      const int nRun = 1 + static_cast<int>(rng() % 300);
      line.insert(line.end(), static_cast<size_t>(nRun), byRun);
    }
    line.resize(nBytes);
    ExpectEveryWayCodesAsTheModel(line);
  }
  // A long run ending at every place in its 16-byte block, so that every
  // count of run bytes is pending where a long mixed stretch starts.
  for (uint8_t byRun : {0x00, 0xFF}) {
    // nLead from 0 to 15 starts the run at every offset in its 16-byte block.
    for (int nLead = 0; nLead < 16; ++nLead) {
      for (int nRun = 1; nRun <= 60; ++nRun) {
        ByteVec line;
        for (int k = 0; k < nLead + 1300; ++k) line.push_back(static_cast<uint8_t>(0x22 + rng() % 0xCC));
        line.insert(line.begin() + nLead, static_cast<size_t>(nRun), byRun);
        ExpectEveryWayCodesAsTheModel(line);
      }
    }
  }
}

TEST(CoderModel, PatternStageFollowsTheRuleOrderOnCodeStreams) {
  // Code streams from small alphabets and near-periodic streams reach every
  // analysis rule and patterns up to the 1024-code span.
  std::mt19937 rng(5);
  for (int i = 0; i < 6000; ++i) {
    // Every 50th stream is up to 4000 codes long, enough to cross the 1023-code span.
    const int nCount = 1 + static_cast<int>(rng() % (i % 50 == 0 ? 4000 : 200));
    const int nAlphabet = 1 + static_cast<int>(rng() % 4);
    const int nPeriod = 1 + static_cast<int>(rng() % 3);
    ByteVec block(nPeriod);
    for (auto& by : block) by = static_cast<uint8_t>(0x10 + rng() % nAlphabet);
    const int nMode = static_cast<int>(rng() % 3);
    ByteVec codes(nCount);
    for (int k = 0; k < nCount; ++k) {
      if (nMode == 0) {
        codes[k] = static_cast<uint8_t>(0x10 + rng() % nAlphabet);
      } else {
        // Mode 1 disturbs about one code in 40 and mode 2 about one in 400. A disturbing code
        // comes from 10 to 17, so it may equal the code it replaces.
        const bool bOdd = rng() % (nMode == 1 ? 40 : 400) == 0;
        codes[k] = bOdd ? static_cast<uint8_t>(0x10 + rng() % 8) : block[k % nPeriod];
      }
    }
    ByteVec out(codes.size());
    out.resize(CodeBytePatterns(codes.data(), out.data(), nCount, nullptr));
    ASSERT_EQ(HexOf(out), HexOf(ModelBytePatterns(codes))) << "codes " << HexOf(codes);
  }
}

}  // namespace
