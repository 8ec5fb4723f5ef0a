// The image band driver: image header, raster blocks, block splitting and
// the order in which blocks leave.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "raster/band_driver.h"
#include "raster/bit_line_coder.h"
#include "raster/nibble_line_coder.h"
#include "tests/common/capture_output.h"
#include "tests/raster/band_fixture.h"

namespace qxtest {
namespace {

// Plane values (K, C, M, Y) used by the fixture's colour table and black.
constexpr uint8_t kKOnly[4] = {255, 0, 0, 0};
constexpr uint8_t kCOnly[4] = {0, 255, 0, 0};
constexpr uint8_t kAllPlanes[4] = {255, 255, 255, 255};

struct BlockId {
  uint16_t wPlane, wStartLine, wBlockHeight;
  bool operator==(const BlockId& o) const {
    return wPlane == o.wPlane && wStartLine == o.wStartLine && wBlockHeight == o.wBlockHeight;
  }
};

std::ostream& operator<<(std::ostream& os, const BlockId& b) {
  return os << "{plane " << b.wPlane << ", line " << b.wStartLine << ", height " << b.wBlockHeight
            << "}";
}

std::vector<BlockId> Ids(const BandOut& out) {
  std::vector<BlockId> aIds;
  for (const BlockOut& b : out.aBlocks) aIds.push_back({b.wPlane, b.wStartLine, b.wBlockHeight});
  return aIds;
}

BandOut ParseChecked(const std::string& sBytes) {
  BandOut out = ParseBandOutput(sBytes);
  EXPECT_EQ(out.sError, "") << Hex(sBytes.substr(0, 200));
  for (const BlockOut& b : out.aBlocks) {
    std::vector<std::string> aRecords;
    EXPECT_EQ(CheckBlock(b.sData, &aRecords), "");
    EXPECT_EQ(aRecords.size(), b.wBlockHeight);
    EXPECT_EQ(b.bLongPrefix, b.sData.size() > 255);
  }
  return out;
}

TEST(BandDriver, SixteenByteKLineGivesTheTwentyFiveByteBlockWithChecksum34) {
  BandJob job(true, false, kCOnly, kKOnly);
  job.Image().bImageOpen = 1;  // a later band: blocks only
  RgbBand band(128, 1, kBlack);
  int nResult = -1;
  const std::string sOut = job.Run(band, 0x0102, &nResult);
  EXPECT_EQ(nResult, 1);
  EXPECT_EQ(Hex(sOut), Hex(Bytes("C1 02 01 F8 6D  C1 01 00 F8 63  C0 01 F8 65  C1 00 00 F8 81  B1"
                                 "FB 19"
                                 "00 04 04 08 00 10 00 01 00 00 00 19 00 00"
                                 "00 02 8F FF 00 00 00 02"
                                 "00 00 34")));
}

struct HeaderCase {
  const char* pszName;
  bool bColor;
  bool bFine;
  const char* pszHeader;
};

// Width 100 pixels, 300 source lines.
const HeaderCase kHeaderCases[] = {
    {"NormalColour", true, false,
     "C0 00 F8 64  C0 00 F8 62  C1 80 00 F8 6C  C1 2C 01 F8 6B  D1 80 00 2C 01 F8 67"
     "C9 C1 17 00  0000 0300 0100"
     "  0100 0500 0000 0400 0804  0100 0500 0100 0400 1104"
     "  0100 0500 0200 0400 1104  0100 0500 0300 0400 0A04  F8 81"
     "C1 01 00 F8 31  B0"},
    {"FineColour", true, true,
     "C0 00 F8 64  C0 01 F8 62  C1 68 00 F8 6C  C1 2C 01 F8 6B  D1 68 00 2C 01 F8 67"
     "C9 C1 17 00  0000 0300 0100"
     "  0100 0500 0000 0C00 0000  0100 0500 0100 0C00 0000"
     "  0100 0500 0200 0C00 0000  0100 0500 0300 0C00 0000  F8 81"
     "C1 01 00 F8 31  B0"},
    {"NormalMonochrome", false, false,
     "C0 00 F8 64  C0 00 F8 62  C1 80 00 F8 6C  C1 2C 01 F8 6B  D1 80 00 2C 01 F8 67"
     "C9 C1 17 00  0000 0300 0000"
     "  0100 0500 0000 0400 0804  0100 0500 0100 0400 1104"
     "  0100 0500 0200 0400 1104  0100 0500 0300 0400 0A04  F8 81"
     "C1 01 00 F8 31  B0"},
    {"FineMonochrome", false, true,
     "C0 00 F8 64  C0 01 F8 62  C1 68 00 F8 6C  C1 2C 01 F8 6B  D1 68 00 2C 01 F8 67"
     "C9 C1 17 00  0000 0300 0000"
     "  0100 0500 0000 0C00 0000  0100 0500 0100 0C00 0000"
     "  0100 0500 0200 0C00 0000  0100 0500 0300 0C00 0000  F8 81"
     "C1 01 00 F8 31  B0"},
};

void PrintTo(const HeaderCase& c, std::ostream* pOut) { *pOut << c.pszName; }

class ImageHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ImageHeader, WhiteFirstBandWritesTheHeaderAndNoReadImage) {
  const HeaderCase& c = GetParam();
  BandJob job(c.bColor, c.bFine, kCOnly, kKOnly);
  job.Image().nSourceLines = 300;
  RgbBand band(100, 5, kWhite);
  const std::string sOut = job.Run(band, 0);
  EXPECT_EQ(Hex(sOut), Hex(Bytes(c.pszHeader)));
  EXPECT_EQ(job.Image().bImageOpen, 1u);
}

INSTANTIATE_TEST_SUITE_P(BandDriver, ImageHeader, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST(BandDriver, SecondBandOfAPageWritesBlocksOnly) {
  BandJob job(true, false, kCOnly, kKOnly);
  RgbBand band(64, 2, kBlack);
  const BandOut first = ParseChecked(job.Run(band, 0));
  const BandOut second = ParseChecked(job.Run(band, 2));
  EXPECT_FALSE(first.sHeader.empty());
  EXPECT_TRUE(second.sHeader.empty());
  // Blocks never outlive a band: the ink run across the boundary is two blocks.
  EXPECT_EQ(Ids(first), (std::vector<BlockId>{{0, 0, 2}}));
  EXPECT_EQ(Ids(second), (std::vector<BlockId>{{0, 2, 2}}));
}

TEST(BandDriver, InkOnLinesTenToTwelveAndTwentyGivesTwoBlocks) {
  BandJob job(true, false, kCOnly, kKOnly);
  job.Image().bImageOpen = 1;
  RgbBand band(96, 30, kWhite);
  for (int y : {10, 11, 12, 20}) band.FillLine(y, kBlack);
  const BandOut out = ParseChecked(job.Run(band, 0));
  EXPECT_EQ(Ids(out), (std::vector<BlockId>{{0, 10, 3}, {0, 20, 1}}));
}

TEST(BandDriver, BlocksClosingOnOneLineLeaveInTheOrderCMYK) {
  // Line 0 inks all four planes; line 1 inks K only (C, M, Y close for lack
  // of ink); line 2 is white (K closes); line 3 inks all four again, and the
  // end of the band closes them.
  BandJob job(true, false, kAllPlanes, kKOnly);
  job.Image().bImageOpen = 1;
  RgbBand band(40, 4, kWhite);
  band.FillLine(0, kTinted);
  band.FillLine(1, kBlack);
  band.FillLine(3, kTinted);
  const BandOut out = ParseChecked(job.Run(band, 7));
  EXPECT_EQ(Ids(out), (std::vector<BlockId>{{1, 7, 1},
                                            {2, 7, 1},
                                            {3, 7, 1},
                                            {0, 7, 2},
                                            {1, 10, 1},
                                            {2, 10, 1},
                                            {3, 10, 1},
                                            {0, 10, 1}}));
}

// A K line of 5760 pixels with random dots (none at x = 1): bit set where
// the pixel is black.
std::vector<uint8_t> RandomKLine(std::mt19937& rng, RgbBand* pBand, int y) {
  std::vector<uint8_t> abyLine(kMaxBandWidth / 8, 0);
  for (int x = 0; x < kMaxBandWidth; ++x) {
    if (rng() % 3 == 0 && x != 1) {
      pBand->Set(x, y, kBlack);
      abyLine[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  return abyLine;
}

TEST(BandDriver, FullBlockIsWrittenAtOnceAfterABlockClosedForLackOfInkOnTheSameLine) {
  BandJob job(true, false, kCOnly, kKOnly);
  job.Image().bImageOpen = 1;
  std::mt19937 rng(7);

  // Find the line on which the K block reaches the free limit.
  RgbBand band(kMaxBandWidth, 80, kWhite);
  int nFree = 32754;
  int nFullLine = -1;
  std::vector<uint8_t> abyCoded(2 * kMaxBandWidth);
  for (int y = 0; y < band.nLines && nFullLine < 0; ++y) {
    std::vector<uint8_t> abyLine = RandomKLine(rng, &band, y);
    uint8_t bySum = 0;
    const int n = CompressBitLine(abyLine.data(), abyCoded.data(), kMaxBandWidth / 8, &bySum, 8, 4);
    nFree -= (n + 3) / 4 * 4 + 4;
    if (nFree <= 5767) nFullLine = y;
  }
  ASSERT_GT(nFullLine, 2);
  ASSERT_LE(nFullLine + 4, band.nLines);
  // C gets one dot on every line before it, none on it; K goes on after it.
  for (int y = 0; y < nFullLine; ++y) band.Set(1, y, kTinted);
  for (int y = nFullLine + 1; y < nFullLine + 4; ++y) RandomKLine(rng, &band, y);
  band.nLines = nFullLine + 4;
  band.abyPixels.resize(static_cast<size_t>(band.nLines) * kMaxBandWidth * 3);

  const BandOut out = ParseChecked(job.Run(band, 0));
  ASSERT_EQ(Ids(out), (std::vector<BlockId>{{1, 0, static_cast<uint16_t>(nFullLine)},
                                            {0, 0, static_cast<uint16_t>(nFullLine + 1)},
                                            {0, static_cast<uint16_t>(nFullLine + 1), 3}}));
  EXPECT_EQ(out.aBlocks[1].sData.size(), static_cast<size_t>(32771 - nFree));
  EXPECT_TRUE(out.aBlocks[1].bLongPrefix);
}

// Size of the LineRecord of a K line (W 8, D 4).
int KRecordSize(const std::vector<uint8_t>& abyLine) {
  std::vector<uint8_t> abyCoded(BitLineCodedBound(static_cast<int>(abyLine.size()), 8));
  uint8_t bySum = 0;
  const int n = CompressBitLine(abyLine.data(), abyCoded.data(), static_cast<int>(abyLine.size()),
                                &bySum, 8, 4);
  return (n + 3) / 4 * 4 + 4;
}

// Sets the band's pixels of line y black where the K line has its bits.
void PaintKLine(RgbBand* pBand, int y, const std::vector<uint8_t>& abyLine) {
  for (int x = 0; x < pBand->nWidth; ++x) {
    const bool bInk = (abyLine[x / 8] >> (7 - x % 8)) & 1;
    pBand->Set(x, y, bInk ? kBlack : kWhite);
  }
}

TEST(BandDriver, BlockIsWrittenWhenFreeDropsTo5766AndNotAt5770) {
  // Free starts at 32754 and drops by multiples of 4, so 5766 is the first
  // value at or below the limit of 5767 and 5770 the last above it. Lines of
  // random bytes bring the K block near the target; one line with a random
  // start and white after it lands free exactly on 5766 or 5770.
  for (const int nTargetFree : {5766, 5770}) {
    SCOPED_TRACE(nTargetFree);
    std::mt19937 rng(static_cast<uint32_t>(nTargetFree));
    const int nLineBytes = kMaxBandWidth / 8;
    std::vector<std::vector<uint8_t>> aabyLines;
    int nFree = 32754;
    while (nFree - nTargetFree > 1200) {
      std::vector<uint8_t> abyLine(nLineBytes);
      for (auto& by : abyLine) by = static_cast<uint8_t>(rng() | 0x01);
      nFree -= KRecordSize(abyLine);
      aabyLines.push_back(abyLine);
    }
    // Two lines of a random start each: the first takes free to within reach
    // of one such line, the second lands it exactly.
    for (int nStep = 0; nStep < 2; ++nStep) {
      const int nWant = nStep == 0 ? (nFree - nTargetFree) / 2 / 4 * 4 : nFree - nTargetFree;
      bool bFound = false;
      for (int k = 1; k <= nLineBytes && !bFound; ++k) {
        std::vector<uint8_t> abyLine(nLineBytes, 0);
        for (int i = 0; i < k; ++i) abyLine[i] = static_cast<uint8_t>((i * 53 + 7) | 0x01);
        if (KRecordSize(abyLine) == nWant) {
          nFree -= nWant;
          aabyLines.push_back(abyLine);
          bFound = true;
        }
      }
      ASSERT_TRUE(bFound) << "no line with a record of " << nWant << " bytes";
    }
    ASSERT_EQ(nFree, nTargetFree);
    const int nLandingLine = static_cast<int>(aabyLines.size()) - 1;
    // Two more inked lines.
    for (int i = 0; i < 2; ++i) aabyLines.push_back(std::vector<uint8_t>(nLineBytes, 0xF0));

    BandJob job(true, false, kCOnly, kKOnly);
    job.Image().bImageOpen = 1;
    RgbBand band(kMaxBandWidth, static_cast<int>(aabyLines.size()), kWhite);
    for (int y = 0; y < band.nLines; ++y) PaintKLine(&band, y, aabyLines[y]);
    const BandOut out = ParseChecked(job.Run(band, 0));
    ASSERT_FALSE(out.aBlocks.empty());
    const uint16_t wFirstHeight =
        static_cast<uint16_t>(nTargetFree <= 5767 ? nLandingLine + 1 : nLandingLine + 2);
    EXPECT_EQ(out.aBlocks[0].wStartLine, 0);
    EXPECT_EQ(out.aBlocks[0].wBlockHeight, wFirstHeight);
    if (nTargetFree <= 5767) {
      EXPECT_EQ(out.aBlocks[0].sData.size(), static_cast<size_t>(32771 - nTargetFree));
    }
    ASSERT_EQ(out.aBlocks.size(), 2u);
    EXPECT_EQ(out.aBlocks[1].wStartLine, wFirstHeight);
  }
}

TEST(BandDriver, SourceColumnsStartAtTheSourceRectangle) {
  // The buffer is 64 pixels wide; the band takes columns 16 to 47. Columns
  // 0 to 15 are black and must not be read; column 16 is the line's first
  // pixel and columns 40 to 47 its last byte.
  BandJob job(true, false, kCOnly, kKOnly);
  job.Image().bImageOpen = 1;
  RgbBand band(64, 1, kWhite);
  for (int x = 0; x < 16; ++x) band.Set(x, 0, kBlack);
  band.Set(16, 0, kBlack);
  for (int x = 40; x < 48; ++x) band.Set(x, 0, kBlack);
  const BandOut out = ParseChecked(job.RunRect(band, BandRect{0, 9, 32, 10}, BandRect{16, 0, 48, 1}));
  ASSERT_EQ(out.aBlocks.size(), 1u);
  std::vector<std::string> aRecords;
  ASSERT_EQ(CheckBlock(out.aBlocks[0].sData, &aRecords), "");
  ASSERT_EQ(aRecords.size(), 1u);
  std::vector<uint8_t> abyLine(4, 0xEE);
  ASSERT_EQ(DecodeBitLine(reinterpret_cast<const uint8_t*>(aRecords[0].data()),
                          static_cast<int>(aRecords[0].size()), abyLine.data(), 4, 8, 4),
            0);
  EXPECT_EQ(Hex(std::string(abyLine.begin(), abyLine.end())), Hex(Bytes("80 00 00 FF")));
  EXPECT_EQ(out.aBlocks[0].wStartLine, 9);
}

TEST(BandDriver, BlockOf253BytesUsesTheShortPrefixAndOf257TheLongOne) {
  // Block lengths are 17 plus whole 4-byte multiples, so 253 and 257 are the
  // lengths next to the 255-byte limit. An all-black 128-pixel K line codes
  // to 8F FF (8-byte record); eight black pixels and white codes to five
  // bytes (12-byte record).
  struct Case {
    int nEightDotLines;
    int nBlackLines;
    size_t nLength;
    const char* pszPrefix;
  };
  for (const Case& c : {Case{1, 28, 253, "FB FD"}, Case{0, 30, 257, "FA 01 01 00 00"}}) {
    BandJob job(true, false, kCOnly, kKOnly);
    job.Image().bImageOpen = 1;
    RgbBand band(128, c.nEightDotLines + c.nBlackLines, kBlack);
    for (int y = 0; y < c.nEightDotLines; ++y) {
      band.FillLine(y, kWhite);
      for (int x = 0; x < 8; ++x) band.Set(x, y, kBlack);
    }
    const std::string sOut = job.Run(band, 0);
    const BandOut out = ParseChecked(sOut);
    ASSERT_EQ(out.aBlocks.size(), 1u);
    EXPECT_EQ(out.aBlocks[0].sData.size(), c.nLength);
    const std::string sPrefix = Bytes(c.pszPrefix);
    EXPECT_EQ(Hex(sOut.substr(20, sPrefix.size())), Hex(sPrefix));
  }
}

TEST(BandDriver, ReversedBandSendsTheLastBufferLineAsTheFirstPageLine) {
  // Buffer line 0 inks C, buffer line 3 inks K.
  struct Case {
    uint8_t byPageFlip;
    std::vector<BlockId> aExpected;
  };
  const Case aCases[] = {
      {0x00, {{1, 50, 1}, {0, 53, 1}}},
      {0x02, {{0, 50, 1}, {1, 53, 1}}},
      {0x01, {{1, 50, 1}, {0, 53, 1}}},  // bit 0 alone turns the page, not the lines
  };
  for (const Case& c : aCases) {
    BandJob job(true, false, kCOnly, kKOnly);
    job.Image().bImageOpen = 1;
    job.Image().byPageFlip = c.byPageFlip;
    RgbBand band(32, 4, kWhite);
    band.FillLine(0, kTinted);
    band.FillLine(3, kBlack);
    EXPECT_EQ(Ids(ParseChecked(job.Run(band, 50))), c.aExpected) << int(c.byPageFlip);
  }
}

TEST(BandDriver, MonochromeJobWritesPlaneZeroBlocksOnly) {
  BandJob job(false, false, kCOnly, kKOnly);
  job.Image().bImageOpen = 1;
  RgbBand band(64, 3, kTinted);
  band.FillLine(1, kBlack);
  const BandOut out = ParseChecked(job.Run(band, 0));
  EXPECT_EQ(Ids(out), (std::vector<BlockId>{{0, 0, 3}}));
}

TEST(BandDriver, BandWiderThan5760PixelsIsRefusedWithoutOutput) {
  BandJob job(true, true, kAllPlanes, kKOnly);
  RgbBand band(kMaxBandWidth + 1, 2, kBlack);
  int nResult = -1;
  const std::string sOut = job.Run(band, 0, &nResult);
  EXPECT_EQ(Hex(sOut), "");
  EXPECT_EQ(nResult, 0);
  EXPECT_EQ(job.Image().bImageOpen, 0u);
}

TEST(BandDriver, ResultIsTheSourceLineCount) {
  BandJob job(true, false, kCOnly, kKOnly);
  RgbBand band(16, 6, kWhite);
  int nResult = -1;
  job.RunRect(band, BandRect{0, 40, 16, 46}, BandRect{0, 1, 16, 5}, &nResult);
  EXPECT_EQ(nResult, 4);
}

// Every record of every block decodes to the plane line the pixels call for,
// and exactly the inked lines of each plane are sent.
struct DecodeCase {
  const char* pszName;
  bool bColor;
  bool bFine;
};

void PrintTo(const DecodeCase& c, std::ostream* pOut) { *pOut << c.pszName; }

class BlockContent : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(BlockContent, RecordsDecodeToTheScreenedPlaneLines) {
  const DecodeCase& c = GetParam();
  // Colour: tinted pixels ink C and Y, black pixels ink K and M, at level 255.
  // Monochrome: K = 255 - gray; normal class dots from level 128 on.
  const uint8_t abyNode[4] = {0, 255, 0, 255};
  const uint8_t abyBlack[4] = {255, 0, 255, 0};
  BandJob job(c.bColor, c.bFine, abyNode, abyBlack, c.bColor);
  const int nWidth = 203;
  const int nLines = 60;
  RgbBand band(nWidth, nLines, kWhite);
  std::mt19937 rng(11);
  // aaLevel[plane][y][x]
  std::vector<std::vector<std::vector<uint8_t>>> aaLevel(
      4, std::vector<std::vector<uint8_t>>(nLines, std::vector<uint8_t>(nWidth, 0)));
  for (int y = 0; y < nLines; ++y) {
    if (y % 7 == 3) continue;  // white lines
    const int nKind = y % 5;   // some lines ink only some planes
    for (int x = 0; x < nWidth; ++x) {
      const unsigned r = rng() % 4;
      if (r == 0) continue;
      if (c.bColor) {
        const bool bBlack = nKind == 1 ? false : nKind == 2 ? true : (r & 1);
        band.Set(x, y, bBlack ? kBlack : kTinted);
        const int p0 = bBlack ? 0 : 1, p1 = bBlack ? 2 : 3;
        aaLevel[p0][y][x] = aaLevel[p1][y][x] = 255;
      } else {
        const uint8_t g = static_cast<uint8_t>(rng() % 255);
        band.Set(x, y, Rgb{g, g, g});
        aaLevel[0][y][x] = static_cast<uint8_t>(255 - g);
      }
    }
  }

  const int nPadded = c.bFine ? (nWidth + 7) / 8 * 8 : (nWidth + 31) / 32 * 32;
  const int nA = c.bFine ? nPadded / 2 : nPadded / 8;
  auto Expected = [&](int p, int y) {
    std::vector<uint8_t> abyLine(nA, 0);
    for (int x = 0; x < nWidth; ++x) {
      const int v = aaLevel[p][y][x];
      if (c.bFine) {
        int nLevel = v / 16;
        if (nLevel != 15) nLevel &= ~1;  // level-reduced
        abyLine[x / 2] |= static_cast<uint8_t>(x % 2 ? nLevel : nLevel << 4);
      } else if (v >= (c.bColor ? 1 : 128)) {
        abyLine[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
    return abyLine;
  };
  constexpr uint8_t kW[4] = {8, 17, 17, 10};

  const BandOut out = ParseChecked(job.Run(band, 100));
  std::map<int, std::vector<int>> mapSentLines;  // plane -> page lines
  for (const BlockOut& b : out.aBlocks) {
    const std::string& s = b.sData;
    ASSERT_LT(b.wPlane, 4);
    EXPECT_EQ(static_cast<uint8_t>(s[1]), c.bFine ? 12 : 4);
    EXPECT_EQ(static_cast<uint8_t>(s[2]), c.bFine ? 0 : 4);
    EXPECT_EQ(static_cast<uint8_t>(s[3]), c.bFine ? 0 : kW[b.wPlane]);
    EXPECT_EQ((static_cast<uint8_t>(s[4]) << 8) | static_cast<uint8_t>(s[5]), nA);
    std::vector<std::string> aRecords;
    ASSERT_EQ(CheckBlock(s, &aRecords), "");
    for (size_t r = 0; r < aRecords.size(); ++r) {
      const int y = b.wStartLine + static_cast<int>(r) - 100;
      ASSERT_GE(y, 0);
      ASSERT_LT(y, nLines);
      std::vector<uint8_t> abyDecoded(nA, 0xEE);
      const uint8_t* pCoded = reinterpret_cast<const uint8_t*>(aRecords[r].data());
      const int nCoded = static_cast<int>(aRecords[r].size());
      const int nRet = c.bFine ? DecodeNibbleLine(pCoded, nCoded, abyDecoded.data(), nA)
                               : DecodeBitLine(pCoded, nCoded, abyDecoded.data(), nA,
                                               kW[b.wPlane], 4);
      ASSERT_EQ(nRet, 0) << "plane " << b.wPlane << " line " << y;
      const std::vector<uint8_t> abyWant = Expected(b.wPlane, y);
      EXPECT_EQ(Hex(std::string(abyDecoded.begin(), abyDecoded.end())),
                Hex(std::string(abyWant.begin(), abyWant.end())))
          << "plane " << b.wPlane << " line " << y;
      mapSentLines[b.wPlane].push_back(y);
    }
  }
  for (int p = 0; p < 4; ++p) {
    std::vector<int> aInked;
    for (int y = 0; y < nLines; ++y) {
      const std::vector<uint8_t> abyLine = Expected(p, y);
      for (uint8_t by : abyLine) {
        if (by != 0) {
          aInked.push_back(y);
          break;
        }
      }
    }
    EXPECT_EQ(mapSentLines[p], aInked) << "plane " << p;
  }
}

INSTANTIATE_TEST_SUITE_P(BandDriver, BlockContent,
                         ::testing::Values(DecodeCase{"NormalColour", true, false},
                                           DecodeCase{"FineColour", true, true},
                                           DecodeCase{"NormalMonochrome", false, false},
                                           DecodeCase{"FineMonochrome", false, true}),
                         [](const auto& info) { return std::string(info.param.pszName); });

}  // namespace
}  // namespace qxtest
