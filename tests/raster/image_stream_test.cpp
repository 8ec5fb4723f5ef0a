// The image stream: the same bytes whatever the thread count and however
// the lines are handed in, and a cancelled image that is a clean prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "pclxl/pclxl_sink.h"
#include "raster/image_stream.h"
#include "raster/raster_limits.h"
#include "tests/common/capture_output.h"
#include "tests/raster/image_fixture.h"

namespace qxtest {
namespace {

const uint8_t kNode[4] = {0, 255, 0, 255};
const uint8_t kBlackValues[4] = {255, 0, 255, 0};

// Enough lines to fill many groups and several blocks per plane: random
// inked lines, white lines, and stretches of one plane only.
RgbImage RandomImage(int nWidth, int nLines, uint32_t nSeed) {
  RgbImage image(nWidth, nLines, kWhite);
  std::mt19937 rng(nSeed);
  for (int y = 0; y < nLines; ++y) {
    if (y % 9 == 4 || (y / 40) % 5 == 2) continue;
    for (int x = 0; x < nWidth; ++x) {
      const unsigned r = rng() % 8;
      if (r < 2) continue;
      if (y % 13 < 4) {
        image.Set(x, y, kBlack);
      } else if (r < 5) {
        image.Set(x, y, kTinted);
      } else {
        const uint8_t g = static_cast<uint8_t>(rng());
        image.Set(x, y, Rgb{g, static_cast<uint8_t>(255 - g), g});
      }
    }
  }
  return image;
}

struct StreamCase {
  const char* pszName;
  bool bColor;
  bool bFine;
};

class ImageStreamBytes : public ::testing::TestWithParam<StreamCase> {};

// Hands the image in as a caller's groups of lines of uneven sizes.
std::string RunInGroups(StreamJob& job, const RgbImage& image) {
  std::vector<uint8_t> abyOut;
  PclSink sink;
  InitMemorySink(&sink, &abyOut);
  job.Image().pSink = &sink;
  job.Image().bImageOpen = 0;
  ImageStream& stream = job.Stream();
  EXPECT_EQ(BeginStreamImage(&stream, &job.Image(), image.nWidth), 0);
  const size_t nRowBytes = static_cast<size_t>(image.nWidth) * 3;
  int nSize = 1;
  for (int y = 0; y < image.nLines;) {
    const int nLines = std::min({nSize, image.nLines - y, kStreamGroupLines});
    uint8_t* pLines = nullptr;
    size_t nStride = 0;
    NextStreamLines(&stream, &pLines, &nStride);
    for (int i = 0; i < nLines; ++i) {
      memcpy(pLines + nStride * i, &image.abyPixels[nRowBytes * (y + i)], nRowBytes);
    }
    EXPECT_EQ(SendStreamLines(&stream, nLines), 0);
    y += nLines;
    nSize = nSize % kStreamGroupLines + 5;
  }
  EXPECT_EQ(EndStreamImage(&stream), 0);
  job.Image().pSink = nullptr;
  return std::string(abyOut.begin(), abyOut.end());
}

TEST_P(ImageStreamBytes, EveryThreadCountAndGroupingGivesTheBytesOfOneThread) {
  const StreamCase& c = GetParam();
  const RgbImage image = RandomImage(331, 700, 5);
  StreamJob reference(c.bColor, c.bFine, kNode, kBlackValues, c.bColor, 1);
  reference.Image().nSourceLines = 700;
  const std::string sOne = reference.Run(image, 0);
  const ImageOut parsed = ParseImageOutput(sOne);
  ASSERT_EQ(parsed.sError, "");
  ASSERT_GT(parsed.aBlocks.size(), 20u);
  for (const int nThreads : {1, 2, 3, 8}) {
    SCOPED_TRACE(nThreads);
    StreamJob job(c.bColor, c.bFine, kNode, kBlackValues, c.bColor, nThreads);
    job.Image().nSourceLines = 700;
    // Twice on one stream: a second page reuses the ring.
    for (int nPage = 0; nPage < 2; ++nPage) {
      job.Image().bImageOpen = 0;
      EXPECT_TRUE(job.Run(image, 0) == sOne) << "groups of 16 lines, page " << nPage;
    }
    EXPECT_TRUE(RunInGroups(job, image) == sOne) << "groups of 1 to 16 lines";
  }
}

INSTANTIATE_TEST_SUITE_P(ImageStream, ImageStreamBytes,
                         ::testing::Values(StreamCase{"NormalColour", true, false},
                                           StreamCase{"FineColour", true, true},
                                           StreamCase{"NormalMonochrome", false, false},
                                           StreamCase{"FineMonochrome", false, true}),
                         [](const auto& info) { return std::string(info.param.pszName); });

// Grey noise in every pixel: the densest coded lines there are, far more
// bytes a group than a group's coded lines start with.
RgbImage NoiseImage(int nWidth, int nLines, uint32_t nSeed) {
  RgbImage image(nWidth, nLines, kWhite);
  std::mt19937 rng(nSeed);
  for (int y = 0; y < nLines; ++y) {
    if (y % 50 == 7) continue;  // a white line now and then
    for (int x = 0; x < nWidth; ++x) {
      const uint32_t v = rng();
      image.Set(x, y, Rgb{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                         static_cast<uint8_t>(v >> 16)});
    }
  }
  return image;
}

RgbImage FlippedImage(const RgbImage& image) {
  RgbImage flipped(image.nWidth, image.nLines, kWhite);
  const size_t nRowBytes = static_cast<size_t>(image.nWidth) * 3;
  for (int y = 0; y < image.nLines; ++y) {
    memcpy(&flipped.abyPixels[nRowBytes * static_cast<size_t>(y)],
           &image.abyPixels[nRowBytes * static_cast<size_t>(image.nLines - 1 - y)], nRowBytes);
  }
  return flipped;
}

// The image coded and kept (top down, and for the page sent the other way),
// then each kept image sent: the same bytes as the image, and the image
// turned upside down, streamed directly.
TEST(ImageStream, KeptImagesSendTheBytesOfTheStreamedImage) {
  const int nLines = 300;
  const RgbImage image = NoiseImage(kMaxRasterWidth, nLines, 11);
  const RgbImage flipped = FlippedImage(image);
  for (const bool bFine : {false, true}) {
    StreamJob reference(true, bFine, kNode, kBlackValues, true, 1);
    reference.Image().nSourceLines = nLines;
    const std::string sDown = reference.Run(image, 0);
    reference.Image().bImageOpen = 0;
    const std::string sUp = reference.Run(flipped, 0);
    ASSERT_EQ(ParseImageOutput(sDown).sError, "");
    for (const int nThreads : {1, 3, 8}) {
      SCOPED_TRACE(testing::Message() << (bFine ? "fine, " : "normal, ") << nThreads << " threads");
      StreamJob job(true, bFine, kNode, kBlackValues, true, nThreads);
      job.Image().nSourceLines = nLines;
      ImageStream& stream = job.Stream();
      CodedImage kept;
      CodedImage other;
      ASSERT_TRUE(ResetCodedImage(&kept, nLines));
      ASSERT_TRUE(ResetCodedImage(&other, nLines));
      ASSERT_EQ(BeginStreamKeep(&stream, &job.Image(), image.nWidth, 0, 1, &kept, &other), 0);
      const size_t nRowBytes = static_cast<size_t>(image.nWidth) * 3;
      for (int y = 0; y < nLines; y += kStreamGroupLines) {
        const int nCount = std::min(kStreamGroupLines, nLines - y);
        uint8_t* pLines = nullptr;
        size_t nStride = 0;
        NextStreamLines(&stream, &pLines, &nStride);
        for (int i = 0; i < nCount; ++i) {
          memcpy(pLines + nStride * static_cast<size_t>(i),
                 &image.abyPixels[nRowBytes * static_cast<size_t>(y + i)], nRowBytes);
        }
        SendStreamLines(&stream, nCount);
      }
      ASSERT_EQ(EndStreamImage(&stream), 0);
      // Larger runs than one group: fewer runs than groups.
      EXPECT_LT(kept.aRuns.size(), static_cast<size_t>(nLines / kStreamGroupLines));
      for (const auto& sent : {std::make_pair(&kept, &sDown), std::make_pair(&other, &sUp)}) {
        std::vector<uint8_t> abyOut;
        PclSink sink;
        InitMemorySink(&sink, &abyOut);
        job.Image().pSink = &sink;
        job.Image().bImageOpen = 0;
        EXPECT_EQ(SendCodedImage(&stream, &job.Image(), image.nWidth, *sent.first), 0);
        job.Image().pSink = nullptr;
        EXPECT_TRUE(std::string(abyOut.begin(), abyOut.end()) == *sent.second)
            << (sent.first == &kept ? "top down" : "the other way");
      }
    }
  }
}

// Cancelled after the n-th line: only the caller's thread asks, once a line
// packed, so the bytes are the first blocks of the whole image, cut at a
// block's end.
struct CountDown {
  int nLeft;
};

bool CancelWhenCounted(void* pContext) {
  CountDown* pCount = static_cast<CountDown*>(pContext);
  return --pCount->nLeft < 0;
}

TEST(ImageStream, CancelledImageIsTheWholeImageCutAtABlockEnd) {
  const RgbImage image = RandomImage(257, 500, 9);
  StreamJob reference(true, false, kNode, kBlackValues, true, 1);
  const std::string sWhole = reference.Run(image, 0);
  for (const int nThreads : {1, 3}) {
    for (const int nLines : {0, 17, 250}) {
      SCOPED_TRACE(testing::Message() << nThreads << " threads, cancelled after line " << nLines);
      StreamJob job(true, false, kNode, kBlackValues, true, nThreads);
      CountDown count{nLines};
      job.Image().Cancel = CancelCheck{CancelWhenCounted, &count};
      const std::string sCut = job.Run(image, 0);
      EXPECT_LT(sCut.size(), sWhole.size());
      EXPECT_EQ(sWhole.compare(0, sCut.size(), sCut), 0) << "not a prefix of the whole image";
      const ImageOut parsed = ParseImageOutput(sCut);
      EXPECT_EQ(parsed.sError, "");
      EXPECT_EQ(count.nLeft, -1) << "asked again after the cut";
    }
  }
}

TEST(ImageStream, CancelRequestStopsTheImageAfterTheCurrentLine) {
  const uint8_t abyKOnly[4] = {255, 0, 0, 0};
  StreamJob job(true, false, abyKOnly, abyKOnly);
  RgbImage image(64, 6, kBlack);
  image.FillLine(1, kWhite);  // line 1 would close the block of line 0

  // Without a request the image sends two blocks: line 0, and lines 2 to 5.
  job.Image().bImageOpen = 1;
  const ImageOut whole = ParseImageOutput(job.Run(image, 0));
  ASSERT_EQ(whole.sError, "");
  ASSERT_EQ(whole.aBlocks.size(), 2u);

  bool bCancelled = true;
  job.Image().Cancel.pContext = &bCancelled;
  job.Image().Cancel.pfnIsCancelled = [](void* pContext) { return *static_cast<bool*>(pContext); };
  job.Image().bImageOpen = 0;
  StreamStatus status;
  const std::string sOut = job.Run(image, 0, &status);
  const ImageOut cut = ParseImageOutput(sOut);
  EXPECT_EQ(cut.sError, "") << Hex(sOut);
  EXPECT_FALSE(cut.sHeader.empty());
  EXPECT_TRUE(cut.aBlocks.empty()) << "the open block of line 0 is dropped";
  EXPECT_EQ(status.nEnd, 0);
}

}  // namespace
}  // namespace qxtest
