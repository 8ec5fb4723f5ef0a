// The fine-class line coder: the stage-1 codes with their folded runs, the
// stage-2 pattern rules in their order, and whole lines byte for byte.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "raster/nibble_line_coder.h"
#include "tests/common/capture_output.h"

namespace {

using qxtest::Bytes;
using qxtest::Hex;

// A hex text repeated n times.
std::string Repeat(const char* pszHex, int n) {
  // An n of zero or less gives an empty string.
  std::string s;
  for (int i = 0; i < n; ++i) s += Bytes(pszHex);
  return s;
}

// Views the string's bytes as the coder's uint8_t input without copying.
const uint8_t* Data(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Byte sum mod 256 starting from bySeed: seed 0xC3 plus 10 and 40 gives 0x113, kept as 0x13.
uint8_t Sum(const std::string& s, uint8_t bySeed) {
  unsigned n = bySeed;
  for (char c : s) n += static_cast<uint8_t>(c);
  return static_cast<uint8_t>(n);
}

// The code buffer holds one more byte than the line; only the first n codes, as counted by the
// coder, are returned.
std::string PairCodes(const std::string& sLine) {
  std::vector<uint8_t> codes(sLine.size() + 1, 0);
  const int n = CodeNibblePairs(Data(sLine), codes.data(), static_cast<int>(sLine.size()));
  return std::string(codes.begin(), codes.begin() + n);
}

std::string Patterns(const std::string& sCodes) {
  std::vector<uint8_t> out(sCodes.size(), 0);
  uint8_t byChecksum = 0;
  const int n = CodeBytePatterns(Data(sCodes), out.data(), static_cast<int>(sCodes.size()), &byChecksum);
  // This checks that the checksum the coder reports is the byte sum of its output starting from 0.
  // It uses EXPECT, so the items are still returned and compared after a mismatch.
  EXPECT_EQ(Sum(std::string(out.begin(), out.begin() + n), 0), byChecksum);
  return std::string(out.begin(), out.begin() + n);
}

std::string CompressLine(const std::string& sLine, uint8_t* pChecksum) {
  // Exactly the line's length: the coder never writes more.
  std::vector<uint8_t> out(sLine.size());
  const int n = CompressNibbleLine(Data(sLine), out.data(), static_cast<int>(sLine.size()), pChecksum);
  return std::string(out.begin(), out.begin() + n);
}

// A named vector: sIn is raw bytes and pszOut is the expected output as hex text.
struct Case {
  const char* pszName;
  std::string sIn;
  const char* pszOut;
};

// Makes gtest print only the case name instead of the bytes.
void PrintTo(const Case& c, std::ostream* pOut) { *pOut << c.pszName; }

// Stage 1: every folding rule at its capacity and one past it.
const Case kPairCases[] = {
    {"LoneBytes", Bytes("F0 0F 2F 20 02 22 FE EF E2 DD"), "C0 47 4F A0 40 48 C7 7F 78 75"},
    {"LoneRuns", Bytes("00"), "10"},
    {"LoneFF", Bytes("FF"), "18"},
    {"OddLevelsLoseTheirLowBit", Bytes("13 11"), "40 10"},
    {"LongZeroRunFlushesByEight", Repeat("00", 20), "17 17 13"},
    {"LongFFRunFlushesByEight", Repeat("FF", 9), "1F 18"},
    {"ZeroRunOfLowBitBytes", Repeat("00 01 10 11", 6), "17 17 17"},
    {"OneZeroFoldsIntoFF", Bytes("00 FF"), "27"},
    {"TwoZerosFoldIntoFF", Bytes("00 00 FF"), "2F"},
    {"ThreeZerosBeforeFFFlush", Bytes("00 00 00 FF"), "12 18"},
    {"TenZerosBeforeFFFlush", Repeat("00", 10) + Bytes("FF"), "17 11 18"},
    {"OneFFFoldsIntoZero", Bytes("FF 00"), "80"},
    {"FourFFFoldIntoZero", Bytes("FF FF FF FF 00"), "98"},
    {"FiveFFBeforeZeroFlush", Repeat("FF", 5) + Bytes("00"), "1C 10"},
    {"ThreeZerosFoldIntoF0", Bytes("00 00 00 F0"), "BF"},
    {"FourZerosBeforeF0", Bytes("00 00 00 00 F0"), "10 BF"},
    {"TwelveZerosBeforeF0", Repeat("00", 12) + Bytes("F0"), "17 10 BF"},
    {"ThreeFFFoldIntoF0", Bytes("FF FF FF F0"), "D8"},
    {"FourFFBeforeF0", Bytes("FF FF FF FF F0"), "18 D8"},
    {"ZerosNeverFoldIntoF4", Bytes("00 F4"), "10 C2"},
    {"OneFFFoldsIntoF4", Bytes("FF F4"), "CA"},
    {"ThreeFFFoldIntoF4", Bytes("FF FF FF F4"), "DA"},
    {"FiveFFBeforeF4", Repeat("FF", 5) + Bytes("F4"), "19 DA"},
    {"TwoZerosFoldInto2F", Bytes("00 00 2F"), "28"},
    {"ThreeZerosBefore2F", Bytes("00 00 00 2F"), "10 28"},
    {"OneZeroFoldsInto0F", Bytes("00 0F"), "37"},
    {"TwoZerosFoldInto0F", Bytes("00 00 0F"), "3F"},
    {"FourFFFoldInto2F", Bytes("FF FF FF FF 2F"), "F9"},
    {"FiveFFBefore2F", Repeat("FF", 5) + Bytes("2F"), "18 F9"},
    {"ThreeZerosFoldInto20", Bytes("00 00 00 20"), "B8"},
    {"FourZerosBefore20", Bytes("00 00 00 00 20"), "10 B8"},
    {"FourFFFoldInto20", Bytes("FF FF FF FF 20"), "99"},
    {"FiveFFBefore20", Repeat("FF", 5) + Bytes("20"), "18 99"},
    {"TwoZerosFoldInto02", Bytes("00 00 02"), "38"},
    {"ThreeZerosBefore02", Bytes("00 00 00 02"), "10 38"},
    {"FFNeverFoldsInto02", Bytes("FF 02"), "18 40"},
    {"NoRunFoldsIntoLevelPair", Bytes("00 22 FF 22"), "10 48 18 48"},
    {"RunsAroundF0AndFF", Bytes("00 00 00 00 00 F0 FF FF 7F 00 00 00 00 00 00 00"), "11 BF EB 16"},
};

// Run codes count up from the lone-byte code: one zero gives 10 and eight give 17, so twenty zeros
// give 17 17 13, that is eight, eight and four.
class PairCodeTest : public ::testing::TestWithParam<Case> {};

// Hex text on both sides makes a mismatch print as readable bytes.
TEST_P(PairCodeTest, GivesTheExpectedCodes) {
  EXPECT_EQ(Hex(Bytes(GetParam().pszOut)), Hex(PairCodes(GetParam().sIn)));
}

// Test names come from pszName, which must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(NibblePairCoder, PairCodeTest, ::testing::ValuesIn(kPairCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

// Stage 2 over stage-1 codes: each rule of the look-ahead analysis, and the
// rules that win over later ones.
const Case kPatternCases[] = {
    {"ElevenCodesStayAsTheyAre", Repeat("49", 11), "49 49 49 49 49 49 49 49 49 49 49"},
    {"RunOfFortyIsOneItem", Repeat("49", 40), "03 22 49"},
    {"BreakingCodeStaysPending", Repeat("49", 40) + Bytes("50"), "03 22 49 50"},
    {"PairPatternGrowsToTheEnd", Repeat("49 62", 8), "07 03 49 62"},
    {"PairWithFreeSecondBytes", Bytes("20 31 20 32 20 33 20 34 20 35 20 36 20 37"),
     "09 03 20 31 32 33 34 35 36 37"},
    {"TriplePattern", Repeat("20 30 40", 5), "0F 02 20 30 40"},
    {"TripleWithFreeThirdBytes", Bytes("20 30 41 20 30 42 20 30 43 20 30 44 20 30 45"),
     "0D 02 20 30 41 42 43 44 45"},
    {"TripleWithTwoFreeBytes", Bytes("20 31 32 20 33 34 20 35 36 20 37 38"), "0B 00 20 31 32 33 34 35 36 37 38"},
    {"ThreeTriplesAreOneItem", Repeat("20 30 40", 3) + Bytes("50 51 52"), "0F 00 20 30 40 50 51 52"},
    {"ThreeTriplesWithFreeThirdBytes", Bytes("20 30 41 20 30 42 20 30 43 50 51 52"),
     "0D 00 20 30 41 42 43 50 51 52"},
    {"FivePairsAreOneItem", Repeat("20 30", 5) + Bytes("50 51"), "07 00 20 30 50 51"},
    {"FourPairsWithFreeBytes", Bytes("20 31 20 32 20 33 20 34 50 51 52 53"), "09 00 20 31 32 33 34 50 51 52 53"},
    {"FivePairsWithFreeBytes", Bytes("20 31 20 32 20 33 20 34 20 35 50 51"), "09 01 20 31 32 33 34 35 50 51"},
    // A fixed third byte in every period copies two codes, before the X ? ?
    // pattern is considered; the last ten codes then stay pending.
    {"FixedThirdByteCopiesTwo", Bytes("20 41 30 20 42 30 20 43 30 20 44 30"),
     "20 41 30 20 42 30 20 43 30 20 44 30"},
    {"ThreePairsAreCopied", Repeat("20 30", 3) + Bytes("50 51 52 53 54 55"), "20 30 20 30 20 30 50 51 52 53 54 55"},
    {"ShortRunIsCopied", Bytes("20 20 20 31 32 33 34 35 36 37 38 39"), "20 20 20 31 32 33 34 35 36 37 38 39"},
    // 1023 codes of a triple fill the 1024-code span with 341 periods; the
    // next period starts the next pattern.
    {"PatternStopsAtTheSpanLimit", Repeat("20 30 40", 366) + Bytes("20 30"),
     "0F FF 53 20 30 40 0F 16 20 30 40 20 30"},
};

// Forty equal codes become the single item 03 22 49, while eleven are copied unchanged.
class PatternTest : public ::testing::TestWithParam<Case> {};

TEST_P(PatternTest, GivesTheExpectedItems) {
  EXPECT_EQ(Hex(Bytes(GetParam().pszOut)), Hex(Patterns(GetParam().sIn)));
}

INSTANTIATE_TEST_SUITE_P(BytePatternCoder, PatternTest, ::testing::ValuesIn(kPatternCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

// Whole lines through both stages.
const Case kLineCases[] = {
    {"LevelsAndPairPattern", Repeat("25 87", 8), "07 03 49 62"},
    {"FoldedRuns", Bytes("00 00 00 00 00 F0 FF FF 7F 00 00 00 00 00 00 00"), "11 BF EB 16"},
    {"SixteenZeros", Repeat("00", 16), "17 17"},
    {"FortyBytes24", Repeat("24", 40), "03 22 49"},
    {"OddNibbles", Bytes("13 11"), "40 10"},
    {"AlternatingLineSpansThreePatterns", Repeat("22 44", 1440),
     "07 FF FC 48 51 07 FF FC 48 51 07 FF 9C 48 51"},
};

// Each output equals stage 2 applied to the stage-1 codes: 25 87 codes to 49 62, so eight repeats
// give the same 07 03 49 62 as PairPatternGrowsToTheEnd.
class NibbleLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(NibbleLineTest, GivesTheExpectedBytesAndAddsThemToTheChecksum) {
  // The checksum is seeded with 0xC3 rather than 0, so the test shows that the coder adds its
  // output to the checksum instead of overwriting it.
  uint8_t byChecksum = 0xC3;
  const std::string sOut = CompressLine(GetParam().sIn, &byChecksum);
  EXPECT_EQ(Hex(Bytes(GetParam().pszOut)), Hex(sOut));
  EXPECT_EQ(Sum(sOut, 0xC3), byChecksum);
}

INSTANTIATE_TEST_SUITE_P(NibbleLineCoder, NibbleLineTest, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

// Worked sums: 07 + 03 + 49 + 62 is 0xB5, and 11 + BF + EB + 16 is 0x1D1, which wraps to 0xD1.
TEST(NibbleLineCoder, WorkedLinesLeaveTheirChecksums) {
  uint8_t byChecksum = 0;
  CompressLine(Repeat("25 87", 8), &byChecksum);
  EXPECT_EQ(0xB5, byChecksum);
  byChecksum = 0;
  CompressLine(Bytes("00 00 00 00 00 F0 FF FF 7F 00 00 00 00 00 00 00"), &byChecksum);
  EXPECT_EQ(0xD1, byChecksum);
}

TEST(NibbleLineCoder, EmptyLineWritesNothing) {
  uint8_t byChecksum = 0x21;
  uint8_t byDst = 0;
  // With length 0 nothing is read or written, so one byte can serve as both source and
  // destination, and the checksum keeps its 0x21.
  EXPECT_EQ(0, CompressNibbleLine(&byDst, &byDst, 0, &byChecksum));
  EXPECT_EQ(0x21, byChecksum);
}

// Lines longer than the 4100-byte code buffer are coded in pieces; the coder
// must neither overrun its buffer nor lose the rest of the line.
TEST(NibbleLineCoder, LineLongerThanTheCodeBufferIsCodedInPieces) {
  // 8,201 bytes of 24: two pieces of 4,100 and a single byte left over.
  const std::string sLine = Repeat("24", 4100) + Repeat("24", 4100) + Bytes("24");
  uint8_t byChecksum = 0;
  const std::string sOut = CompressLine(sLine, &byChecksum);
  // Each piece: four full 1024-code runs and one of 4 codes (copied), then
  // the last byte on its own.
  std::string sPiece = Repeat("03 FF FF FF FD 49", 4) + Repeat("49", 4);
  // The last byte is coded as its own piece, giving the final 49; only the bytes are compared
  // here, not the checksum.
  EXPECT_EQ(Hex(sPiece + sPiece + Bytes("49")), Hex(sOut));
}

}  // namespace
