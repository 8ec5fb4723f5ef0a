// The job's work buffers: sizes and the line-buffer layout the band driver,
// the converter and the screener rely on.
#include <gtest/gtest.h>

#include <cstdint>

#include "raster/band_desc.h"
#include "device/device_callbacks.h"
#include "device/device_context.h"
#include "device/job_state.h"
#include "raster/band_driver.h"

namespace {

TEST(DeviceBuffers, LineBuffersAndRunTableOfColourAndMonochromeJobs) {
  constexpr int kWidth = 100;
  for (const uint16_t bColor : {uint16_t{1}, uint16_t{0}}) {
    SCOPED_TRACE(bColor);
    JobState state {};
    DeviceContext& device = state.Device;
    device.Image.Color.bColor = bColor;
    device.Image.Color.bTableLoaded = 1;
    state.nBandWidth = kWidth;
    LineBuffers& lines = device.Image.Lines;
    lines.nRunCount = 7;

    ASSERT_EQ(AllocDeviceBuffers(&state), 0);
    const uint8_t* pColorArea = state.Buffers.abyColorArea.data();
    const uint8_t* pLineArea = state.Buffers.abyLineArea.data();
    EXPECT_EQ(device.Image.pBlockArea, state.Buffers.abyBlockArea.data());
    EXPECT_EQ(device.Image.Color.bTableLoaded, 0);
    for (int i = 0; i < kBlockAreaSize; ++i) ASSERT_EQ(device.Image.pBlockArea[i], 0) << i;
    EXPECT_EQ(device.Image.Color.pColorTable, pColorArea);
    EXPECT_EQ(device.Image.Color.pToneCurves, pColorArea + kToneCurvesOffset);
    EXPECT_EQ(lines.nRunCount, 0);
    EXPECT_EQ(lines.pLineK, pLineArea);
    const uint8_t* pRuns = reinterpret_cast<const uint8_t*>(lines.pRunTable);
    if (bColor) {
      EXPECT_EQ(lines.pLineC, pLineArea + kWidth);
      EXPECT_EQ(lines.pLineM, pLineArea + 2 * kWidth);
      EXPECT_EQ(lines.pLineY, pLineArea + 3 * kWidth);
      EXPECT_EQ(pRuns, pLineArea + 4 * kWidth);
    } else {
      EXPECT_EQ(lines.pLineC, lines.pLineK);
      EXPECT_EQ(lines.pLineM, lines.pLineK);
      EXPECT_EQ(lines.pLineY, lines.pLineK);
      EXPECT_EQ(pRuns, pLineArea + kWidth);
    }
    // The whole run table (2n + 24 bytes) is writable.
    for (int i = 0; i < kWidth + 12; ++i) lines.pRunTable[i] = 0xFFFF;

  }
}

// Page sizes of an odd pixel width (A6, JIS B6 and most envelopes of the
// sample printer): the 16-bit run table must still be aligned for its type
// and lie wholly after the K line, in both kinds of job.
TEST(DeviceBuffers, RunTableIsAlignedForOddWidths) {
  for (const int nWidth : {1, 101, 2283, 2825}) {
    for (const uint16_t bColor : {uint16_t{1}, uint16_t{0}}) {
      SCOPED_TRACE(testing::Message() << "width " << nWidth << " colour " << bColor);
      JobState state {};
      state.Device.Image.Color.bColor = bColor;
      state.nBandWidth = nWidth;

      ASSERT_EQ(AllocDeviceBuffers(&state), 0);
      const uint8_t* pLineArea = state.Buffers.abyLineArea.data();
      LineBuffers& lines = state.Device.Image.Lines;
      const uint8_t* pRuns = reinterpret_cast<const uint8_t*>(lines.pRunTable);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(pRuns) % alignof(uint16_t), 0u);
      const int nLines = bColor ? 4 : 1;
      EXPECT_GE(pRuns, pLineArea + nLines * nWidth);
      EXPECT_LE(pRuns, pLineArea + nLines * nWidth + 1);
      // The whole run table (2n + 24 bytes) is writable.
      for (int i = 0; i < nWidth + 12; ++i) lines.pRunTable[i] = 0xFFFF;
    }
  }
}

TEST(DeviceBuffers, BandOfThePageCopy) {
  JobState state {};
  const BandDesc& band = state.Band;
  state.nBandWidth = 64;
  state.nBandStride = 192;
  state.nBandLines = 100;
  state.nBandCount = 2;
  state.nLastBandLines = 30;
  const uint8_t abyData[1] = {};
  state.pBandData = abyData;
  SetupBand(&state);
  EXPECT_EQ(band.nLines, 100);
  state.nBandIndex = 1;
  SetupBand(&state);
  EXPECT_EQ(band.nWidth, 64);
  EXPECT_EQ(band.nStride, 192);
  EXPECT_EQ(band.nLines, 30);
  EXPECT_EQ(band.pData, abyData);
}

}  // namespace
