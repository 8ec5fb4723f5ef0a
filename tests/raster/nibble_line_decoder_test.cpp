// The fine-class decoder: it gives back the level-reduced form of every line
// the coder wrote, the coder never writes more than the line, and broken or
// foreign bytes are refused without harm.
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "raster/nibble_line_coder.h"
#include "tests/common/capture_output.h"
#include "tests/raster/coder_lines.h"

namespace {

using namespace qxtest;

// What the printer gets back: 15 stays, other nibbles lose their low bit.
std::vector<uint8_t> Reduced(const std::vector<uint8_t>& line) {
  // Each byte is split into its high nibble h and low nibble l, and the two are reduced
  // separately: for example, 0x13 gives h=1 and l=3, which become 0 and 2, so the byte becomes
  // 0x02.
  std::vector<uint8_t> v(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    const int h = line[i] >> 4, l = line[i] & 15;
    // A nibble of 15 is kept as it is and every other nibble is cleared to its even value, so 0x4F
    // stays 0x4F and 0xF4 stays 0xF4. Applying this to a line that is already reduced changes
    // nothing.
    v[i] = static_cast<uint8_t>((h == 15 ? 15 : h & 14) << 4 | (l == 15 ? 15 : l & 14));
  }
  return v;
}

struct NamedLine {
  std::string sName;
  std::vector<uint8_t> line;
};

// A line of random nibbles drawn from a few levels, so that runs and
// patterns meet level bytes of every kind.
std::vector<uint8_t> MixedLevelLine(int nBytes, uint32_t dwSeed) {
  // Zero is listed three times and 0xFF twice, so these bytes are drawn more often than the
  // others. Of the thirteen entries, only 0x13 is changed by Reduced.
  static const uint8_t s_abyPick[] = {0x00, 0x00, 0x00, 0xFF, 0xFF, 0xF0, 0x0F, 0xF4, 0x4F, 0x40, 0x04, 0x24, 0x13};
  // The generator is seeded from the caller's value, so the same seed always gives the same line
  // and a failure can be repeated.
  std::mt19937 rng(dwSeed);
  std::vector<uint8_t> v(nBytes);
  for (auto& by : v) by = s_abyPick[rng() % sizeof s_abyPick];
  return v;
}

// Each of the two widths gets 19 lines: seven kinds, nine periods and three screened rows. With
// the five short lines and four long ones, that gives 47 named lines.
std::vector<NamedLine> TestLines() {
  std::vector<NamedLine> v;
  for (int nBytes : {kFineLineBytes, kFineMaxBytes}) {
    const std::string s = std::to_string(nBytes);
    v.push_back({"random" + s, RandomLine(nBytes, 1)});
    v.push_back({"sparse" + s, SparseLine(nBytes, 30, 2)});
    v.push_back({"dense" + s, DenseLine(nBytes, 30, 3)});
    v.push_back({"zero" + s, std::vector<uint8_t>(nBytes, 0)});
    v.push_back({"full" + s, std::vector<uint8_t>(nBytes, 0xFF)});
    v.push_back({"text" + s, TextLine(nBytes, 4)});
    v.push_back({"mixed" + s, MixedLevelLine(nBytes, 5)});
    for (int nPeriod = 1; nPeriod <= 9; ++nPeriod)
      v.push_back({"period" + std::to_string(nPeriod) + "_" + s, PeriodicLine(nBytes, nPeriod, 6 + nPeriod)});
    for (int y = 0; y < 8; y += 3) {
      // The screened generator is given a pixel count that matches the width it fills.
      const int nPixels = nBytes == kFineLineBytes ? 4758 : 5760;
      v.push_back({"screened" + std::to_string(y) + "_" + s, ScreenedNibbleLine(nBytes, nPixels, y)});
    }
  }
  // Each short line is seeded with its own length, so lengths of one or two bytes and lengths
  // close to twelve get lines of their own.
  for (int nBytes : {1, 2, 11, 12, 13}) v.push_back({"short" + std::to_string(nBytes), MixedLevelLine(nBytes, nBytes)});
  // Patterns that cross the 1024-code span and the 4100-byte code buffer.
  v.push_back({"period2_3000", PeriodicLine(3000, 2, 40)});
  v.push_back({"period3_4100", PeriodicLine(4100, 3, 41)});
  v.push_back({"period1_4101", PeriodicLine(4101, 1, 42)});
  v.push_back({"mixed_9000", MixedLevelLine(9000, 43)});
  return v;
}

TEST(NibbleLineDecoder, RestoresTheReducedLineOfEveryCodedLine) {
  for (const NamedLine& t : TestLines()) {
    SCOPED_TRACE(t.sName);
    const int nLength = static_cast<int>(t.line.size());
    // The buffer is exactly the line's length and no larger, so a coder that writes past the line
    // would overrun the vector's storage.
    std::vector<uint8_t> coded(nLength);  // the coder writes at most the line's length
    uint8_t byChecksum = 0x3A;
    const int n = CompressNibbleLine(t.line.data(), coded.data(), nLength, &byChecksum);
    ASSERT_GT(n, 0);
    ASSERT_LE(n, nLength);
    // The checksum starts at 0x3A and must come back as 0x3A plus the sum of the n coded bytes,
    // taken modulo 256 by the cast to uint8_t.
    EXPECT_EQ(static_cast<uint8_t>(std::accumulate(coded.begin(), coded.begin() + n, 0x3Au)), byChecksum);
    // The output is pre-filled with 0x5A, which can never appear in a reduced line because its
    // high nibble 5 is odd and not 15. Any byte the decoder fails to write therefore shows up as a
    // mismatch.
    std::vector<uint8_t> back(nLength, 0x5A);
    ASSERT_EQ(0, DecodeNibbleLine(coded.data(), n, back.data(), nLength));
    const std::vector<uint8_t> want = Reduced(t.line);
    EXPECT_EQ(Hex(std::string(want.begin(), want.end())), Hex(std::string(back.begin(), back.end())));
  }
}

TEST(NibbleLineDecoder, ScreenedAndTextLinesCompress) {
  for (int y = 0; y < 4; ++y) {
    const std::vector<uint8_t> line = ScreenedNibbleLine(kFineLineBytes, 4758, y);
    std::vector<uint8_t> coded(kFineLineBytes);
    uint8_t byChecksum = 0;
    // A screened line must code to fewer than half its bytes. The checksum starts at zero here and
    // is not checked.
    EXPECT_LT(CompressNibbleLine(line.data(), coded.data(), kFineLineBytes, &byChecksum), kFineLineBytes / 2) << y;
  }
  const std::vector<uint8_t> text = TextLine(kFineLineBytes, 8);
  std::vector<uint8_t> coded(kFineLineBytes);
  uint8_t byChecksum = 0;
  EXPECT_LT(CompressNibbleLine(text.data(), coded.data(), kFineLineBytes, &byChecksum), 150);
}

// nLength is the line length the decoder is asked to fill. pszCoded holds the coded bytes as text,
// which Bytes turns into raw bytes.
struct BadCoding {
  const char* pszName;
  int nLength;
  const char* pszCoded;
};

// The decoder must answer -1 to every entry. The names describe the damage each coded string
// carries.
const BadCoding kBadCodings[] = {
    {"Empty", 2, ""},
    {"TooFewBytes", 4, "11"},
    {"CodePastLineEnd", 2, "12"},
    {"FoldedByteAfterRunPastLineEnd", 2, "BF"},
    {"UnusedOpcode", 2, "00 10"},
    {"UnusedOddOpcode", 2, "05 10"},
    {"PatternWithOpcodeAsFixedByte", 10, "07 00 05 49"},
    {"PatternWithOpcodeAsFreeByte", 10, "09 00 49 50 51 03 52"},
    {"PatternCutShort", 12, "0F 01 20 30"},
    {"FreeBytesCutShort", 8, "09 00 49 50 51"},
    {"HugeExtension", 20, "03 FF FF FF FF FF FF FF 00 49"},
    {"PatternPastLineEnd", 5, "03 00 49"},
    {"BytesForEmptyLine", 0, "10"},
};

class NibbleBadCodingTest : public ::testing::TestWithParam<BadCoding> {};

TEST_P(NibbleBadCodingTest, IsRefused) {
  const BadCoding& b = GetParam();
  const std::string sCoded = Bytes(b.pszCoded);
  // The buffer is one byte longer than the line, so even the zero-length entry passes a pointer to
  // real storage.
  std::vector<uint8_t> dst(b.nLength + 1, 0);
  EXPECT_EQ(-1, DecodeNibbleLine(reinterpret_cast<const uint8_t*>(sCoded.data()), static_cast<int>(sCoded.size()),
                                 dst.data(), b.nLength));
}

// Each instance is named after pszName, so all names must stay valid test identifiers made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(NibbleLineDecoder, NibbleBadCodingTest, ::testing::ValuesIn(kBadCodings),
                         [](const auto& info) { return std::string(info.param.pszName); });

// Every code and item kind, decoded on its own.
TEST(NibbleLineDecoder, DecodesEveryCodeKind) {
  // Every expected line has nibbles that are even or 15, which is the same reduced form the
  // round-trip test expects. For example, "03 01 49" must give seven 0x24 bytes.
  const struct {
    const char* pszCoded;
    const char* pszLine;
  } kCases[] = {
      {"17 1A", "00 00 00 00 00 00 00 00 FF FF FF"},
      {"2B 3A", "00 00 8F 00 00 06"},
      {"5C", "6A"},
      {"9D", "FF FF FF FF A0"},
      {"B7", "00 00 F0"},
      {"C0 DA", "F0 FF FF FF F4"},
      {"EB", "FF FF 6F"},
      {"03 01 49", "24 24 24 24 24 24 24"},
      {"07 00 49 62", "24 86 24 86 24 86 24 86 24 86"},
      {"09 00 49 50 51 52 53", "24 42 24 44 24 46 24 48"},
      {"0B 00 49 62 63 64 65 66 67 68 69", "24 86 88 24 8A 8C 24 8E 8F 24 A2 A4"},
      {"0D 00 49 62 70 71 72", "24 86 C2 24 86 C4 24 86 C6"},
      {"0F 00 49 62 75", "24 86 CC 24 86 CC 24 86 CC"},
  };
  for (const auto& c : kCases) {
    const std::string sCoded = Bytes(c.pszCoded);
    const std::string sLine = Bytes(c.pszLine);
    // The destination is sized from the expected line, so the decoder is given exactly the length
    // it must fill.
    std::vector<uint8_t> dst(sLine.size());
    ASSERT_EQ(0, DecodeNibbleLine(reinterpret_cast<const uint8_t*>(sCoded.data()), static_cast<int>(sCoded.size()),
                                  dst.data(), static_cast<int>(dst.size())))
        << c.pszCoded;
    EXPECT_EQ(Hex(sLine), Hex(std::string(dst.begin(), dst.end()))) << c.pszCoded;
  }
}

TEST(NibbleLineDecoder, RefusesEveryTruncationOfACodedLine) {
  for (const std::vector<uint8_t>& line :
       {ScreenedNibbleLine(kFineLineBytes, 4758, 1), MixedLevelLine(kFineLineBytes, 9)}) {
    std::vector<uint8_t> coded(kFineLineBytes);
    uint8_t byChecksum = 0;
    const int n = CompressNibbleLine(line.data(), coded.data(), kFineLineBytes, &byChecksum);
    ASSERT_GT(n, 0);
    std::vector<uint8_t> dst(kFineLineBytes);
    // Every proper prefix must be refused, starting with the empty one. The full length n is left
    // out because the full coding decodes.
    for (int nCut = 0; nCut < n; ++nCut) {
      // The prefix is copied into a vector of exactly nCut bytes, so any read past the cut falls
      // outside that vector's storage.
      std::vector<uint8_t> prefix(coded.begin(), coded.begin() + nCut);
      ASSERT_EQ(-1, DecodeNibbleLine(prefix.data(), nCut, dst.data(), kFineLineBytes)) << "cut at " << nCut;
    }
  }
}

// Random bytes and damaged coded lines: the answer is 0 or -1, and a line
// that was accepted codes and decodes to itself again (it is already reduced).
TEST(NibbleLineDecoder, SurvivesRandomAndDamagedInput) {
  // The fixed seed makes all 20000 rounds repeat identically from run to run.
  std::mt19937 rng(7);
  const std::vector<uint8_t> good = MixedLevelLine(96, 11);
  std::vector<uint8_t> goodCoded(good.size());
  uint8_t byChecksum = 0;
  // The vector is shrunk to the count the coder returned, so later damage only hits coded bytes.
  goodCoded.resize(CompressNibbleLine(good.data(), goodCoded.data(), 96, &byChecksum));
  for (int nRound = 0; nRound < 20000; ++nRound) {
    int nLength = static_cast<int>(rng() % 100);
    std::vector<uint8_t> input;
    // Even rounds feed up to 39 random bytes for a random line length from 0 to 99. Odd rounds
    // take the valid coding of a 96-byte line and overwrite one to three of its bytes.
    if (nRound % 2 == 0) {
      input = RandomLine(static_cast<int>(rng() % 40), rng());
    } else {
      nLength = 96;
      input = goodCoded;
      for (int nHits = 1 + rng() % 3; nHits > 0; --nHits) input[rng() % input.size()] = static_cast<uint8_t>(rng());
    }
    std::vector<uint8_t> line(nLength);
    const int nResult = DecodeNibbleLine(input.data(), static_cast<int>(input.size()), line.data(), nLength);
    ASSERT_TRUE(nResult == 0 || nResult == -1);
    // Refused input and empty lines have nothing to re-code.
    if (nResult != 0 || nLength == 0) continue;
    std::vector<uint8_t> recoded(nLength);
    uint8_t bySum = 0;
    // The recoded buffer has the line's length, which is enough because the first test holds the
    // coder to at most that many bytes.
    const int n = CompressNibbleLine(line.data(), recoded.data(), nLength, &bySum);
    std::vector<uint8_t> again(nLength);
    ASSERT_EQ(0, DecodeNibbleLine(recoded.data(), n, again.data(), nLength));
    // Re-coding must return the same line because the decoder's output is already reduced, and
    // reducing it again changes nothing.
    ASSERT_TRUE(again == line);
  }
}

}  // namespace
