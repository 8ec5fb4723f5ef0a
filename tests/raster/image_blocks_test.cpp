// The image of a page as the image stream sends it: image header, raster
// blocks, block splitting, the order in which blocks leave, and the lines of
// a page kept and sent bottom to top.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "raster/bit_line_coder.h"
#include "raster/nibble_line_coder.h"
#include "tests/common/capture_output.h"
#include "raster/raster_limits.h"
#include "tests/raster/image_fixture.h"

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

std::vector<BlockId> Ids(const ImageOut& out) {
  std::vector<BlockId> aIds;
  for (const BlockOut& b : out.aBlocks) aIds.push_back({b.wPlane, b.wStartLine, b.wBlockHeight});
  return aIds;
}

ImageOut ParseChecked(const std::string& sBytes) {
  ImageOut out = ParseImageOutput(sBytes);
  EXPECT_EQ(out.sError, "") << Hex(sBytes.substr(0, 200));
  for (const BlockOut& b : out.aBlocks) {
    std::vector<std::string> aRecords;
    EXPECT_EQ(CheckBlock(b.sData, &aRecords), "");
    EXPECT_EQ(aRecords.size(), b.wBlockHeight);
    EXPECT_EQ(b.bLongPrefix, b.sData.size() > 255);
  }
  return out;
}

TEST(ImageBlocks, SixteenByteKLineGivesTheTwentyFiveByteBlockWithChecksum34) {
  StreamJob job(true, false, kCOnly, kKOnly);
  job.Image().bImageOpen = 1;  // header written: blocks only
  RgbImage image(128, 1, kBlack);
  StreamStatus status;
  const std::string sOut = job.Run(image, 0x0102, &status);
  EXPECT_EQ(status.nBegin, 0);
  EXPECT_EQ(status.nEnd, 0);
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

TEST_P(ImageHeader, WhiteImageWritesTheHeaderAndNoReadImage) {
  const HeaderCase& c = GetParam();
  StreamJob job(c.bColor, c.bFine, kCOnly, kKOnly);
  job.Image().nSourceLines = 300;
  RgbImage image(100, 5, kWhite);
  const std::string sOut = job.Run(image, 0);
  EXPECT_EQ(Hex(sOut), Hex(Bytes(c.pszHeader)));
  EXPECT_EQ(job.Image().bImageOpen, 1u);
}

INSTANTIATE_TEST_SUITE_P(ImageBlocks, ImageHeader, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST(ImageBlocks, InkOnLinesTenToTwelveAndTwentyGivesTwoBlocks) {
  StreamJob job(true, false, kCOnly, kKOnly);
  job.Image().bImageOpen = 1;
  RgbImage image(96, 30, kWhite);
  for (int y : {10, 11, 12, 20}) image.FillLine(y, kBlack);
  const ImageOut out = ParseChecked(job.Run(image, 0));
  EXPECT_EQ(Ids(out), (std::vector<BlockId>{{0, 10, 3}, {0, 20, 1}}));
}

TEST(ImageBlocks, BlocksClosingOnOneLineLeaveInTheOrderCMYK) {
  // Line 0 inks all four planes; line 1 inks K only (C, M, Y close for lack
  // of ink); line 2 is white (K closes); line 3 inks all four again, and the
  // end of the image closes them.
  StreamJob job(true, false, kAllPlanes, kKOnly);
  job.Image().bImageOpen = 1;
  RgbImage image(40, 4, kWhite);
  image.FillLine(0, kTinted);
  image.FillLine(1, kBlack);
  image.FillLine(3, kTinted);
  const ImageOut out = ParseChecked(job.Run(image, 7));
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
std::vector<uint8_t> RandomKLine(std::mt19937& rng, RgbImage* pImage, int y) {
  std::vector<uint8_t> abyLine(kMaxRasterWidth / 8, 0);
  for (int x = 0; x < kMaxRasterWidth; ++x) {
    if (rng() % 3 == 0 && x != 1) {
      pImage->Set(x, y, kBlack);
      abyLine[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  return abyLine;
}

TEST(ImageBlocks, FullBlockIsWrittenAtOnceAfterABlockClosedForLackOfInkOnTheSameLine) {
  StreamJob job(true, false, kCOnly, kKOnly);
  job.Image().bImageOpen = 1;
  std::mt19937 rng(7);

  // Find the line on which the K block reaches the free limit.
  RgbImage image(kMaxRasterWidth, 80, kWhite);
  int nFree = 32754;
  int nFullLine = -1;
  std::vector<uint8_t> abyCoded(2 * kMaxRasterWidth);
  for (int y = 0; y < image.nLines && nFullLine < 0; ++y) {
    std::vector<uint8_t> abyLine = RandomKLine(rng, &image, y);
    uint8_t bySum = 0;
    const int n = CompressBitLine(abyLine.data(), abyCoded.data(), kMaxRasterWidth / 8, &bySum, 8, 4);
    nFree -= (n + 3) / 4 * 4 + 4;
    if (nFree <= 5767) nFullLine = y;
  }
  ASSERT_GT(nFullLine, 2);
  ASSERT_LE(nFullLine + 4, image.nLines);
  // C gets one dot on every line before it, none on it; K goes on after it.
  for (int y = 0; y < nFullLine; ++y) image.Set(1, y, kTinted);
  for (int y = nFullLine + 1; y < nFullLine + 4; ++y) RandomKLine(rng, &image, y);
  image.nLines = nFullLine + 4;
  image.abyPixels.resize(static_cast<size_t>(image.nLines) * kMaxRasterWidth * 3);

  const ImageOut out = ParseChecked(job.Run(image, 0));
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

// Sets the image's pixels of line y black where the K line has its bits.
void PaintKLine(RgbImage* pImage, int y, const std::vector<uint8_t>& abyLine) {
  for (int x = 0; x < pImage->nWidth; ++x) {
    const bool bInk = (abyLine[x / 8] >> (7 - x % 8)) & 1;
    pImage->Set(x, y, bInk ? kBlack : kWhite);
  }
}

TEST(ImageBlocks, BlockIsWrittenWhenFreeDropsTo5766AndNotAt5770) {
  // Free starts at 32754 and drops by multiples of 4, so 5766 is the first
  // value at or below the limit of 5767 and 5770 the last above it. Lines of
  // random bytes bring the K block near the target; one line with a random
  // start and white after it lands free exactly on 5766 or 5770.
  for (const int nTargetFree : {5766, 5770}) {
    SCOPED_TRACE(nTargetFree);
    std::mt19937 rng(static_cast<uint32_t>(nTargetFree));
    const int nLineBytes = kMaxRasterWidth / 8;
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

    StreamJob job(true, false, kCOnly, kKOnly);
    job.Image().bImageOpen = 1;
    RgbImage image(kMaxRasterWidth, static_cast<int>(aabyLines.size()), kWhite);
    for (int y = 0; y < image.nLines; ++y) PaintKLine(&image, y, aabyLines[y]);
    const ImageOut out = ParseChecked(job.Run(image, 0));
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

TEST(ImageBlocks, BlockOf253BytesUsesTheShortPrefixAndOf257TheLongOne) {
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
    StreamJob job(true, false, kCOnly, kKOnly);
    job.Image().bImageOpen = 1;
    RgbImage image(128, c.nEightDotLines + c.nBlackLines, kBlack);
    for (int y = 0; y < c.nEightDotLines; ++y) {
      image.FillLine(y, kWhite);
      for (int x = 0; x < 8; ++x) image.Set(x, y, kBlack);
    }
    const std::string sOut = job.Run(image, 0);
    const ImageOut out = ParseChecked(sOut);
    ASSERT_EQ(out.aBlocks.size(), 1u);
    EXPECT_EQ(out.aBlocks[0].sData.size(), c.nLength);
    const std::string sPrefix = Bytes(c.pszPrefix);
    EXPECT_EQ(Hex(sOut.substr(20, sPrefix.size())), Hex(sPrefix));
  }
}

TEST(ImageBlocks, PageKeptBottomUpSendsTheRastersLastLineAsPageLineZero) {
  // Raster line 0 inks C, raster line 3 inks K. Kept top to bottom the page
  // is sent as streamed; kept bottom to top the raster's last line is the
  // page's first.
  struct Case {
    bool bBottomUp;
    std::vector<BlockId> aExpected;
  };
  const Case aCases[] = {
      {false, {{1, 0, 1}, {0, 3, 1}}},
      {true, {{0, 0, 1}, {1, 3, 1}}},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.bBottomUp ? "bottom up" : "top down");
    StreamJob job(true, false, kCOnly, kKOnly);
    job.Image().nSourceLines = 4;
    RgbImage image(32, 4, kWhite);
    image.FillLine(0, kTinted);
    image.FillLine(3, kBlack);
    StreamStatus status;
    const std::string sKept = job.RunKept(image, c.bBottomUp, &status);
    EXPECT_EQ(status.nBegin, 0);
    EXPECT_EQ(status.nEnd, 0);
    const ImageOut out = ParseChecked(sKept);
    EXPECT_FALSE(out.sHeader.empty());
    EXPECT_EQ(Ids(out), c.aExpected);
    if (!c.bBottomUp) {
      StreamJob streamed(true, false, kCOnly, kKOnly);
      streamed.Image().nSourceLines = 4;
      EXPECT_TRUE(streamed.Run(image, 0) == sKept) << "kept top to bottom differs from streamed";
    }
  }
}

TEST(ImageBlocks, MonochromeJobWritesPlaneZeroBlocksOnly) {
  StreamJob job(false, false, kCOnly, kKOnly);
  job.Image().bImageOpen = 1;
  RgbImage image(64, 3, kTinted);
  image.FillLine(1, kBlack);
  const ImageOut out = ParseChecked(job.Run(image, 0));
  EXPECT_EQ(Ids(out), (std::vector<BlockId>{{0, 0, 3}}));
}

TEST(ImageBlocks, ImageWiderThan5760PixelsIsRefusedWithoutOutput) {
  StreamJob job(true, true, kAllPlanes, kKOnly);
  RgbImage image(kMaxRasterWidth + 1, 2, kBlack);
  StreamStatus status;
  const std::string sOut = job.Run(image, 0, &status);
  EXPECT_EQ(Hex(sOut), "");
  EXPECT_EQ(status.nBegin, 1);
  EXPECT_EQ(status.nEnd, 0);
  EXPECT_EQ(job.Image().bImageOpen, 0u);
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
  StreamJob job(c.bColor, c.bFine, abyNode, abyBlack, c.bColor);
  const int nWidth = 203;
  const int nLines = 60;
  RgbImage image(nWidth, nLines, kWhite);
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
        image.Set(x, y, bBlack ? kBlack : kTinted);
        const int p0 = bBlack ? 0 : 1, p1 = bBlack ? 2 : 3;
        aaLevel[p0][y][x] = aaLevel[p1][y][x] = 255;
      } else {
        const uint8_t g = static_cast<uint8_t>(rng() % 255);
        image.Set(x, y, Rgb{g, g, g});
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

  const ImageOut out = ParseChecked(job.Run(image, 100));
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

INSTANTIATE_TEST_SUITE_P(ImageBlocks, BlockContent,
                         ::testing::Values(DecodeCase{"NormalColour", true, false},
                                           DecodeCase{"FineColour", true, true},
                                           DecodeCase{"NormalMonochrome", false, false},
                                           DecodeCase{"FineMonochrome", false, true}),
                         [](const auto& info) { return std::string(info.param.pszName); });

}  // namespace
}  // namespace qxtest
