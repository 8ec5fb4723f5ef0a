// The normal-class decoder: it gives back every line the coder wrote (over
// many kinds of lines, all three symbol widths), the coder stays within its
// bounds, and the decoder refuses broken or foreign bytes without harm.
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "raster/bit_line_coder.h"
#include "tests/common/capture_output.h"
#include "tests/raster/coder_lines.h"

namespace {

using namespace qxtest;

// The symbol widths of the planes K, Y and C/M.
constexpr int kWidths[] = {8, 10, 17};
// History distance D used by every test here except OtherHistoryDistancesRoundTrip: the coder
// compares symbol j with symbol j - D.
constexpr int kHistory = 4;

// The name goes into SCOPED_TRACE, so a failed round trip reports which kind and size of line it
// was.
struct NamedLine {
  std::string sName;
  std::vector<uint8_t> line;
};

std::vector<NamedLine> TestLines() {
  std::vector<NamedLine> v;
  for (int nBytes : {kNormalLineBytes, kNormalMaxBytes}) {
    const std::string s = std::to_string(nBytes);
    v.push_back({"random" + s, RandomLine(nBytes, 1)});
    v.push_back({"sparse" + s, SparseLine(nBytes, 40, 2)});
    v.push_back({"dense" + s, DenseLine(nBytes, 40, 3)});
    v.push_back({"zero" + s, std::vector<uint8_t>(nBytes, 0)});
    v.push_back({"text" + s, TextLine(nBytes, 4)});
    for (int nPeriod = 1; nPeriod <= 9; ++nPeriod)
      v.push_back({"period" + std::to_string(nPeriod) + "_" + s, PeriodicLine(nBytes, nPeriod, 5 + nPeriod)});
    for (int y = 0; y < 8; y += 3) {
      // 4758 pixels fill 594.75 bytes, so the tail of a 596-byte line stays zero padding. 5760
      // pixels fill a 720-byte line exactly (5760 / 8 = 720).
      const int nPixels = nBytes == kNormalLineBytes ? 4758 : 5760;
      v.push_back({"ordered" + std::to_string(y) + "_" + s, ScreenedBitLine(nBytes, nPixels, y, 0)});
      v.push_back({"clustered" + std::to_string(y) + "_" + s, ScreenedBitLine(nBytes, nPixels, y, 8)});
      v.push_back({"clustered17_" + std::to_string(y) + "_" + s, ScreenedBitLine(nBytes, nPixels, y, 17)});
    }
  }
  // Short lines, and lines long enough to fill the literal buffer.
  for (int nBytes : {1, 2, 3, 4, 5, 7, 12}) v.push_back({"short" + std::to_string(nBytes), RandomLine(nBytes, 20 + nBytes)});
  // 4200 symbols are more than the model coder's 4096-symbol pending buffer for W up to 16, and
  // 2200 are more than its 2048 for W 17, so these lines reach the buffer split.
  v.push_back({"literal8", PackSymbols(LiteralSymbols(4200, 8), 8)});
  v.push_back({"literal10", PackSymbols(LiteralSymbols(4200, 10), 10)});
  v.push_back({"literal17", PackSymbols(LiteralSymbols(2200, 17), 17)});
  return v;
}

TEST(BitLineDecoder, RestoresEveryCodedLineWithinTheOutputBound) {
  for (int nBits : kWidths) {
    for (const NamedLine& t : TestLines()) {
      SCOPED_TRACE(t.sName + " W " + std::to_string(nBits));
      const int nLength = static_cast<int>(t.line.size());
      std::vector<uint8_t> coded(BitLineCodedBound(nLength, nBits));
      // A nonzero seed shows that the checksum is added onto the value passed in rather than
      // restarted from zero.
      uint8_t byChecksum = 0x5C;
      const int n = CompressBitLine(t.line.data(), coded.data(), nLength, &byChecksum, nBits, kHistory);
      ASSERT_GT(n, 0);
      ASSERT_LE(n, BitLineCodedBound(nLength, nBits));
      // Past about 4000 bytes the replacement's own extension bytes pass 20.
      if (nLength <= kNormalMaxBytes) {
        EXPECT_LE(n, nLength + 20);
      }
      // The checksum is the seed plus every coded byte, modulo 256. The sum runs in unsigned and
      // is then cut to 8 bits.
      EXPECT_EQ(static_cast<uint8_t>(std::accumulate(coded.begin(), coded.begin() + n, 0x5Cu)), byChecksum);
      // Prefilled with 0xA5, so any byte the decoder fails to write shows up as a mismatch.
      std::vector<uint8_t> back(nLength, 0xA5);
      ASSERT_EQ(0, DecodeBitLine(coded.data(), n, back.data(), nLength, nBits, kHistory));
      EXPECT_EQ(Hex(std::string(t.line.begin(), t.line.end())), Hex(std::string(back.begin(), back.end())));
    }
  }
}

// Screened lines must shrink, and to less than half when the screen's period
// suits the history distance (D x W bits), or the coder is not doing its job.
TEST(BitLineDecoder, ScreenedAndTextLinesCompress) {
  // bSuited holds where the screen period divides D x W bits. With D 4: W 8 gives 32 bits and W 10
  // gives 40 bits, both multiples of the 8-pixel ordered and cell-8 periods. W 17 gives 68 bits,
  // which only the 17-pixel cell divides.
  const struct {
    int nBits;
    int nCell;  // 0: ordered dither
    bool bSuited;
  } kCases[] = {{8, 0, true},   {8, 8, true},   {8, 17, false}, {10, 0, true},  {10, 8, true},
                {10, 17, false}, {17, 0, false}, {17, 8, false}, {17, 17, true}};
  for (const auto& c : kCases) {
    const std::vector<uint8_t> line = ScreenedBitLine(kNormalLineBytes, 4758, 1, c.nCell);
    std::vector<uint8_t> coded(BitLineCodedBound(kNormalLineBytes, c.nBits));
    uint8_t byChecksum = 0;
    const int n = CompressBitLine(line.data(), coded.data(), kNormalLineBytes, &byChecksum, c.nBits, kHistory);
    // A suited screen must code below 298 bytes, half of 596; the others only below 596.
    EXPECT_LT(n, c.bSuited ? kNormalLineBytes / 2 : kNormalLineBytes) << "W " << c.nBits << " cell " << c.nCell;
  }
  for (int nBits : kWidths) {
    const std::vector<uint8_t> text = TextLine(kNormalLineBytes, 9);
    std::vector<uint8_t> coded(BitLineCodedBound(kNormalLineBytes, nBits));
    uint8_t byChecksum = 0;
    // Text lines are mostly zero bytes, so at every width they must code below 120 bytes.
    EXPECT_LT(CompressBitLine(text.data(), coded.data(), kNormalLineBytes, &byChecksum, nBits, kHistory), 120);
  }
}

// A wider history distance is a parameter like any other.
TEST(BitLineDecoder, OtherHistoryDistancesRoundTrip) {
  // D values and widths that the other tests leave out, including 3 bits and 24 bits (three whole
  // bytes).
  for (int nHistory : {1, 2, 7, 64}) {
    for (int nBits : {3, 8, 12, 24}) {
      const std::vector<uint8_t> line = ScreenedBitLine(kNormalLineBytes, 4758, 2, 8);
      std::vector<uint8_t> coded(BitLineCodedBound(kNormalLineBytes, nBits));
      uint8_t byChecksum = 0;
      const int n = CompressBitLine(line.data(), coded.data(), kNormalLineBytes, &byChecksum, nBits, nHistory);
      ASSERT_GT(n, 0) << nHistory << " " << nBits;
      std::vector<uint8_t> back(kNormalLineBytes);
      ASSERT_EQ(0, DecodeBitLine(coded.data(), n, back.data(), kNormalLineBytes, nBits, nHistory));
      EXPECT_TRUE(back == line) << "D " << nHistory << " W " << nBits;
    }
  }
}

// pszCoded is hex text that Bytes turns into raw coded bytes. nLength is the line length the
// decoder is asked to fill.
struct BadCoding {
  const char* pszName;
  int nBits;
  int nLength;
  const char* pszCoded;
};

// Each entry must be refused with -1. AcceptsTheCodingsThatTheRefusedOnesDifferFrom holds the
// nearest valid codings. For example, with W 8, 83 AA is a repeat whose count field 3 means four
// AA bytes, while 84 AA means five, one past a 4-byte line.
const BadCoding kBadCodings[] = {
    {"Empty", 8, 4, ""},
    {"TooFewSymbols", 8, 4, "81 AA"},
    {"RepeatPastLineEnd", 8, 4, "84 AA"},
    {"HistoryPastLineEnd", 8, 4, "04"},
    {"LiteralPastLineEnd", 8, 2, "41 01 02 03"},
    {"LiteralMissingBytes", 8, 4, "42 01 02 03"},
    {"RepeatMissingSymbolBytes", 17, 8, "85 FF"},
    {"ExtensionCutShort", 8, 400, "FF AA FF"},
    {"HugeExtension", 8, 400, "FF AA FF FF FF FF FF FF FF FF FF FF FF FF 00"},
    {"TrailingBytes", 8, 4, "83 AA 00"},
    // Seven 10-bit symbols 3FF set the six padding bits after an 8-byte line.
    {"InkInPadding", 10, 8, "9B FF"},
    {"BytesForEmptyLine", 8, 0, "80 00"},
};

class BitBadCodingTest : public ::testing::TestWithParam<BadCoding> {};

TEST_P(BitBadCodingTest, IsRefused) {
  const BadCoding& b = GetParam();
  const std::string sCoded = Bytes(b.pszCoded);
  // One byte more than the line, so a decoder writing one byte too many stays inside the vector.
  std::vector<uint8_t> dst(b.nLength + 1, 0);
  EXPECT_EQ(-1, DecodeBitLine(reinterpret_cast<const uint8_t*>(sCoded.data()), static_cast<int>(sCoded.size()),
                              dst.data(), b.nLength, b.nBits, kHistory));
}

// Each instance is named after pszName, so a failure names the broken coding.
INSTANTIATE_TEST_SUITE_P(BitLineDecoder, BitBadCodingTest, ::testing::ValuesIn(kBadCodings),
                         [](const auto& info) { return std::string(info.param.pszName); });

// Per ModelRepeatRun, 97 FF with W 10 is count field 5 and high bits 3, so six 3FF symbols make 60
// set bits. 83 C0 adds one symbol 3C0, which sets four more bits and leaves the six padding bits
// clear. An empty line codes to no bytes at all.
TEST(BitLineDecoder, AcceptsTheCodingsThatTheRefusedOnesDifferFrom) {
  const struct {
    int nBits;
    int nLength;
    const char* pszCoded;
    const char* pszLine;
  } kCases[] = {
      {8, 4, "83 AA", "AA AA AA AA"},
      {10, 8, "97 FF 83 C0", "FF FF FF FF FF FF FF FF"},
      {17, 8, "85 FF FF 81 FF F0", "FF FF FF FF FF FF FF FF"},
      {8, 0, "", ""},
  };
  for (const auto& c : kCases) {
    const std::string sCoded = Bytes(c.pszCoded);
    std::vector<uint8_t> dst(c.nLength);
    ASSERT_EQ(0, DecodeBitLine(reinterpret_cast<const uint8_t*>(sCoded.data()), static_cast<int>(sCoded.size()),
                               dst.data(), c.nLength, c.nBits, kHistory))
        << c.pszCoded;
    EXPECT_EQ(Hex(Bytes(c.pszLine)), Hex(std::string(dst.begin(), dst.end())));
  }
}

// Every strict prefix of a valid coding, the empty one included, must be refused.
TEST(BitLineDecoder, RefusesEveryTruncationOfACodedLine) {
  for (int nBits : kWidths) {
    for (const std::vector<uint8_t>& line :
         {ScreenedBitLine(kNormalLineBytes, 4758, 0, 8), RandomLine(kNormalLineBytes, 77)}) {
      std::vector<uint8_t> coded(BitLineCodedBound(kNormalLineBytes, nBits));
      uint8_t byChecksum = 0;
      const int n = CompressBitLine(line.data(), coded.data(), kNormalLineBytes, &byChecksum, nBits, kHistory);
      ASSERT_GT(n, 0);
      std::vector<uint8_t> dst(kNormalLineBytes);
      // nCut stops below n, so the complete coding is never tried here.
      for (int nCut = 0; nCut < n; ++nCut) {
        // A private copy of the prefix, so that a read past it is caught.
        std::vector<uint8_t> prefix(coded.begin(), coded.begin() + nCut);
        ASSERT_EQ(-1, DecodeBitLine(prefix.data(), nCut, dst.data(), kNormalLineBytes, nBits, kHistory))
            << "W " << nBits << " cut at " << nCut << " of " << n;
      }
    }
  }
}

// Random bytes, and coded lines with random damage: the decoder must only
// ever answer 0 or -1, and whatever it accepts must code and decode again
// to the same line.
TEST(BitLineDecoder, SurvivesRandomAndDamagedInput) {
  // A fixed seed makes the 20000 rounds repeat exactly.
  std::mt19937 rng(2024);
  // 512 pixels fill the 64-byte line exactly, so it has no padding.
  const std::vector<uint8_t> good = ScreenedBitLine(64, 512, 3, 0);
  for (int nRound = 0; nRound < 20000; ++nRound) {
    const int nBits = kWidths[rng() % 3];
    // For random input the line length (0 to 69) is chosen independently of the input, so
    // mismatched lengths are tried too.
    int nLength = static_cast<int>(rng() % 70);
    std::vector<uint8_t> input;
    // Even rounds feed up to 47 random bytes. Odd rounds overwrite 1 to 3 bytes of a valid 64-byte
    // coding, and an overwrite may write the old value back.
    if (nRound % 2 == 0) {
      input = RandomLine(static_cast<int>(rng() % 48), rng());
    } else {
      nLength = 64;
      input.resize(BitLineCodedBound(64, nBits));
      uint8_t byChecksum = 0;
      input.resize(CompressBitLine(good.data(), input.data(), 64, &byChecksum, nBits, kHistory));
      for (int nHits = 1 + rng() % 3; nHits > 0 && !input.empty(); --nHits)
        input[rng() % input.size()] = static_cast<uint8_t>(rng());
    }
    std::vector<uint8_t> line(nLength);
    const int nResult = DecodeBitLine(input.data(), static_cast<int>(input.size()), line.data(), nLength, nBits,
                                      kHistory);
    ASSERT_TRUE(nResult == 0 || nResult == -1);
    // Refused input ends the round. Only accepted lines go on to be recoded.
    if (nResult != 0) continue;
    // An accepted line need not equal the good line. It must only be one that the coder and
    // decoder carry through unchanged.
    std::vector<uint8_t> recoded(BitLineCodedBound(nLength, nBits));
    uint8_t byChecksum = 0;
    const int n = CompressBitLine(line.data(), recoded.data(), nLength, &byChecksum, nBits, kHistory);
    std::vector<uint8_t> again(nLength);
    ASSERT_EQ(0, DecodeBitLine(recoded.data(), n, again.data(), nLength, nBits, kHistory));
    ASSERT_TRUE(again == line);
  }
}

}  // namespace
