// The normal-class line coder: exact item bytes for known lines, the count
// encodings at their limits, the literal buffer limit and the replacement.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "raster/bit_line_coder.h"
#include "tests/common/capture_output.h"
#include "tests/raster/coder_lines.h"

namespace {

using qxtest::Bytes;
using qxtest::Hex;
using qxtest::LiteralSymbols;
using qxtest::PackSymbols;

std::string ToString(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

std::vector<uint8_t> ToVector(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

uint8_t Sum(const std::vector<uint8_t>& v, uint8_t bySeed) {
  return static_cast<uint8_t>(std::accumulate(v.begin(), v.end(), unsigned{bySeed}));
}

// Codes a line into a destination of exactly the documented size, so that
// the sanitizer build sees any write past it.
std::vector<uint8_t> Code(const std::vector<uint8_t>& line, int nBits, uint8_t* pChecksum,
                          int nHistory = 4) {
  const int nLength = static_cast<int>(line.size());
  std::vector<uint8_t> dst(BitLineCodedBound(nLength, nBits));
  const int n = CompressBitLine(line.data(), dst.data(), nLength, pChecksum, nBits, nHistory);
  EXPECT_GE(n, 0);
  dst.resize(n < 0 ? 0 : n);
  return dst;
}

struct KnownLine {
  const char* pszName;
  int nBits;
  const char* pszLine;
  const char* pszCoded;
};

// Lines whose item bytes are known.
const KnownLine kKnownLines[] = {
    {"RepeatsHistoryAndLiteral", 8, "12 34 12 34 12 34 56 56 56 00 00 00 9A 9A 9A 9A",
     "42 12 34 12 34 01 82 56 82 00 83 9A"},
    {"ZeroLineIsRepeatNotHistory", 17, "00 00 00 00 00 00 00 00", "86 00 00"},
    {"PaddedLastSymbolIsRepeatOfOne", 17, "FF FF FF FF FF FF FF FF", "85 FF FF 81 FF F0"},
    {"TenBitSymbolsCarryTwoTopBits", 10, "FF FF FF FF FF FF FF FF", "97 FF 83 C0"},
    {"KLineOfFF", 8, "FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF", "8F FF"},
    {"SeventeenBitLiteral", 17, "01 23 45 67 89 AB CD EF FE DC BA 98 76 54 32 10",
     "46 01 23 45 67 89 AB CD EF FE DC BA 98 76 54 32 10 00"},
    // One zero symbol equals its implicit zero history: a history run of 1.
    {"SingleZeroSymbolIsHistory", 8, "00", "00"},
    {"SingleSymbolIsRepeatOfOne", 8, "5A", "80 5A"},
    // A literal ended by a history match of its last symbol.
    {"LiteralThenOneHistoryMatch", 8, "11 22 33 44 11", "42 11 22 33 44 00"},
    // History beats repeat inside a literal: 07 07 at positions 4 and 5
    // equal both each other and their history.
    {"HistoryBeatsRepeatInLiteral", 8, "07 07 01 02 07 07", "81 07 40 01 02 01"},
};

class KnownLineTest : public ::testing::TestWithParam<KnownLine> {};

TEST_P(KnownLineTest, WritesTheExpectedItemsAndAddsThemToTheChecksum) {
  const KnownLine& k = GetParam();
  const std::vector<uint8_t> line = ToVector(Bytes(k.pszLine));
  uint8_t byChecksum = 0x33;
  const std::vector<uint8_t> coded = Code(line, k.nBits, &byChecksum);
  EXPECT_EQ(Hex(Bytes(k.pszCoded)), Hex(ToString(coded)));
  EXPECT_EQ(Sum(coded, 0x33), byChecksum);
}

INSTANTIATE_TEST_SUITE_P(BitLineCoder, KnownLineTest, ::testing::ValuesIn(kKnownLines),
                         [](const auto& info) { return std::string(info.param.pszName); });

// Long white and solid stretches, broken by one ink bit at and off a byte
// boundary of the symbols.
TEST(BitLineCoder, RepeatRunsStopAtTheFirstSymbolThatDiffers) {
  std::string sWhite17(64, '\0');
  sWhite17[40] = 0x10;  // bit 323: the top bit of symbol 19
  std::string sSolid10(20, '\xFF');
  sSolid10[10] = '\xFE';  // bit 87: symbol 8 becomes 3FB
  const struct {
    int nBits;
    std::string sLine;
    const char* pszCoded;
  } kCases[] = {
      {8, std::string(40, '\0') + Bytes("AB") + std::string(60, '\0'), "A7 00 80 AB 02 B8 00"},
      {17, sWhite17, "A4 00 00 81 00 00 02 8E 00 00"},
      {10, sSolid10, "9F FF 83 FB 02 8F FF"},
  };
  for (const auto& c : kCases) {
    uint8_t byChecksum = 0;
    EXPECT_EQ(Hex(Bytes(c.pszCoded)), Hex(ToString(Code(ToVector(c.sLine), c.nBits, &byChecksum)))) << c.nBits;
  }
}

TEST(BitLineCoder, WorkedKLineLeavesChecksum46) {
  const std::vector<uint8_t> line = ToVector(Bytes("12 34 12 34 12 34 56 56 56 00 00 00 9A 9A 9A 9A"));
  uint8_t byChecksum = 0;
  Code(line, 8, &byChecksum);
  EXPECT_EQ(0x46, byChecksum);
}

TEST(BitLineCoder, EmptyLineWritesNothing) {
  uint8_t byChecksum = 0x12;
  uint8_t byDst = 0xEE;
  EXPECT_EQ(0, CompressBitLine(nullptr, &byDst, 0, &byChecksum, 8, 4));
  EXPECT_EQ(0x12, byChecksum);
  EXPECT_EQ(0xEE, byDst);
}

TEST(BitLineCoder, RejectsParametersTheOpcodesCannotCarry) {
  const uint8_t abyLine[4] = {1, 2, 3, 4};
  uint8_t abyDst[64];
  uint8_t byChecksum = 0;
  EXPECT_EQ(-1, CompressBitLine(abyLine, abyDst, 4, &byChecksum, 7, 4));   // no count bit
  EXPECT_EQ(-1, CompressBitLine(abyLine, abyDst, 4, &byChecksum, 25, 4));  // wider than 24
  EXPECT_EQ(-1, CompressBitLine(abyLine, abyDst, 4, &byChecksum, 8, 0));
  EXPECT_EQ(-1, CompressBitLine(abyLine, abyDst, -4, &byChecksum, 8, 4));
  EXPECT_EQ(0, byChecksum);
}

// Repeat counts around the end of the count field and of the extension
// bytes, for a K line of one byte value (W = 8: 7 count bits).
TEST(BitLineCoder, RepeatCountsUseTheExtensionPastTheCountField) {
  const struct {
    int nCount;
    const char* pszCoded;
  } kCases[] = {
      {127, "FE AA"},
      {128, "FF AA 00"},
      {129, "FF AA 01"},
      {382, "FF AA FE"},
      {383, "FF AA FF 00"},
      {428, "FF AA FF 2D"},  // e = 300
  };
  for (const auto& c : kCases) {
    uint8_t byChecksum = 0;
    const std::vector<uint8_t> coded = Code(std::vector<uint8_t>(c.nCount, 0xAA), 8, &byChecksum);
    EXPECT_EQ(Hex(Bytes(c.pszCoded)), Hex(ToString(coded))) << "count " << c.nCount;
  }
}

TEST(BitLineCoder, RepeatOf64SeventeenBitSymbolsCarriesTopBitInOpcode) {
  // 136 bytes are exactly 64 symbols of 17 bits.
  uint8_t byChecksum = 0;
  EXPECT_EQ(Hex(Bytes("FE 00 00 00")), Hex(ToString(Code(std::vector<uint8_t>(136, 0x00), 17, &byChecksum))));
  EXPECT_EQ(Hex(Bytes("FF FF FF 00")), Hex(ToString(Code(std::vector<uint8_t>(136, 0xFF), 17, &byChecksum))));
}

// A K line 11 22 33 44 repeated: a literal of four, then a history run of
// all other symbols.
TEST(BitLineCoder, HistoryRunCountsUseTheExtensionFrom64) {
  const struct {
    int nHistory;
    const char* pszRun;
  } kCases[] = {{63, "3E"}, {64, "3F 00"}, {65, "3F 01"}, {364, "3F FF 2D"}};
  for (const auto& c : kCases) {
    std::vector<uint8_t> line(4 + c.nHistory);
    for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<uint8_t>(0x11 * (i % 4 + 1));
    uint8_t byChecksum = 0;
    const std::string sCoded = ToString(Code(line, 8, &byChecksum));
    EXPECT_EQ(Hex(Bytes("42 11 22 33 44") + Bytes(c.pszRun)), Hex(sCoded)) << "run " << c.nHistory;
  }
}

TEST(BitLineCoder, LiteralOf65SymbolsUsesTheLongOpcode) {
  for (int nCount : {64, 65}) {
    const std::vector<uint8_t> line = PackSymbols(LiteralSymbols(nCount, 8), 8);
    uint8_t byChecksum = 0;
    const std::vector<uint8_t> coded = Code(line, 8, &byChecksum);
    const std::string sHeader = nCount == 64 ? Bytes("7E") : Bytes("7F 00");
    EXPECT_EQ(Hex(sHeader + ToString(line)), Hex(ToString(coded))) << nCount;
  }
}

// A literal may hold 4096 symbols of up to 16 bits, 2048 wider ones. When
// the buffer is full, all pending symbols but the last two are written.
TEST(BitLineCoder, FullLiteralBufferWritesAllButTheLastTwoSymbols) {
  const struct {
    int nBits;
    int nCapacity;
  } kCases[] = {{8, 4096}, {10, 4096}, {17, 2048}};
  for (const auto& c : kCases) {
    const int nSymbols = c.nCapacity + 56;  // a whole number of bytes for all three widths
    const std::vector<uint32_t> symbols = LiteralSymbols(nSymbols, c.nBits);
    const std::vector<uint8_t> line = PackSymbols(symbols, c.nBits);
    ASSERT_EQ(0u, nSymbols * c.nBits % 8u);
    uint8_t byChecksum = 0;
    const std::vector<uint8_t> coded = Code(line, c.nBits, &byChecksum);

    // First item: 7F, the extension of count - 65, the packed symbols.
    ASSERT_GT(coded.size(), 2u);
    ASSERT_EQ(0x7F, coded[0]);
    size_t nPos = 1;
    int e = 0;
    while (nPos < coded.size() && coded[nPos] == 0xFF) e += 255, ++nPos;
    ASSERT_LT(nPos, coded.size());
    e += coded[nPos++];
    EXPECT_EQ(c.nCapacity - 2, 65 + e) << "W " << c.nBits;
    const size_t nFirstBytes = (static_cast<size_t>(c.nCapacity - 2) * c.nBits + 7) / 8;
    std::vector<uint8_t> first = PackSymbols(
        std::vector<uint32_t>(symbols.begin(), symbols.begin() + (c.nCapacity - 2)), c.nBits);
    ASSERT_GE(coded.size(), nPos + nFirstBytes);
    EXPECT_EQ(Hex(ToString(first)), Hex(std::string(coded.begin() + nPos, coded.begin() + nPos + nFirstBytes)));

    // Second item: the 58 symbols left, as one short literal.
    nPos += nFirstBytes;
    ASSERT_LT(nPos, coded.size());
    EXPECT_EQ(0x40 + 58 - 2, coded[nPos]);
    const std::vector<uint8_t> rest =
        PackSymbols(std::vector<uint32_t>(symbols.begin() + (c.nCapacity - 2), symbols.end()), c.nBits);
    EXPECT_EQ(Hex(ToString(rest)), Hex(std::string(coded.begin() + nPos + 1, coded.end())));
  }
}

// 01 02 02 03 04 04 ..: every item is a repeat of two bytes, 128 bytes for
// 96, so the line goes out as one literal of its 96 bytes.
TEST(BitLineCoder, ItemsLongerThanLinePlus20AreReplacedByOneLiteral) {
  std::vector<uint8_t> line;
  for (int nValue = 1; line.size() < 96; ++nValue) {
    line.push_back(static_cast<uint8_t>(nValue));
    if (nValue % 2 == 0) line.push_back(static_cast<uint8_t>(nValue));
  }
  ASSERT_EQ(96u, line.size());
  uint8_t byChecksum = 0x77;
  const std::vector<uint8_t> coded = Code(line, 8, &byChecksum);
  EXPECT_EQ(Hex(Bytes("7F 1F") + ToString(line)), Hex(ToString(coded)));
  // The checksum restarts from its value on entry.
  EXPECT_EQ(Sum(coded, 0x77), byChecksum);
}

TEST(BitLineCoder, ReplacementPadsTheLastSymbolWithZeroBytes) {
  // W = 10 over 404 bytes: 324 symbols, 3240 bits, so one zero byte follows
  // the line in the replacement. Symbols 1 2 2 3 4 4 .. give two-byte
  // repeats for every 30 bits, more than 404 + 20 bytes.
  std::vector<uint32_t> symbols;
  for (uint32_t dw = 1; symbols.size() < 324; ++dw) {
    symbols.push_back(dw);
    if (dw % 2 == 0) symbols.push_back(dw);
  }
  std::vector<uint8_t> line = PackSymbols(symbols, 10);
  line.resize(404);
  uint8_t byChecksum = 0;
  const std::vector<uint8_t> coded = Code(line, 10, &byChecksum);
  EXPECT_EQ(Hex(Bytes("7F FF 04") + ToString(line) + Bytes("00")), Hex(ToString(coded)));
}

}  // namespace
