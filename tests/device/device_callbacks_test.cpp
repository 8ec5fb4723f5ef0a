// The job's work buffers: sizes and the line-buffer layout the band driver,
// the converter and the screener rely on.
#include <gtest/gtest.h>

#include <cstdint>

#include "device/band_desc.h"
#include "device/device_callbacks.h"
#include "device/device_context.h"
#include "filter/filter_job.h"
#include "raster/band_driver.h"

namespace {

TEST(DeviceBuffers, LineBuffersAndRunTableOfColourAndMonochromeJobs) {
  constexpr int kWidth = 100;
  for (const uint16_t bColor : {uint16_t{1}, uint16_t{0}}) {
    SCOPED_TRACE(bColor);
    DeviceContext device {};
    device.Color.bColor = bColor;
    device.bTableLoaded = 1;
    JobState state {};
    state.pDevice = &device;
    state.nBandWidth = kWidth;
    g_nRunCount = 7;

    ASSERT_EQ(AllocDeviceBuffers(&state), 0);
    EXPECT_EQ(device.pBlockArea, g_pBlockAreaMem);
    for (int i = 0; i < kBlockAreaSize; ++i) ASSERT_EQ(device.pBlockArea[i], 0) << i;
    EXPECT_EQ(device.Color.pColorTable, g_pColorAreaMem);
    EXPECT_EQ(device.Color.pToneCurves, g_pColorAreaMem + kToneCurvesOffset);
    EXPECT_EQ(device.bTableLoaded, 0);
    EXPECT_EQ(g_nRunCount, 0);
    EXPECT_EQ(g_pLineK, g_pLineAreaMem);
    const uint8_t* pRuns = reinterpret_cast<const uint8_t*>(g_pRunTable);
    if (bColor) {
      EXPECT_EQ(g_pLineC, g_pLineAreaMem + kWidth);
      EXPECT_EQ(g_pLineM, g_pLineAreaMem + 2 * kWidth);
      EXPECT_EQ(g_pLineY, g_pLineAreaMem + 3 * kWidth);
      EXPECT_EQ(pRuns, g_pLineAreaMem + 4 * kWidth);
    } else {
      EXPECT_EQ(g_pLineC, g_pLineK);
      EXPECT_EQ(g_pLineM, g_pLineK);
      EXPECT_EQ(g_pLineY, g_pLineK);
      EXPECT_EQ(pRuns, g_pLineAreaMem + kWidth);
    }
    // The whole run table (2n + 24 bytes) is writable.
    for (int i = 0; i < kWidth + 12; ++i) g_pRunTable[i] = 0xFFFF;

    FreeDeviceBuffers();
    EXPECT_EQ(g_pBlockAreaMem, nullptr);
    EXPECT_EQ(g_pColorAreaMem, nullptr);
    EXPECT_EQ(g_pLineAreaMem, nullptr);
  }
}

// Page sizes of an odd pixel width (A6, JIS B6 and most envelopes of the
// sample printer): the 16-bit run table must still be aligned for its type
// and lie wholly after the K line, in both kinds of job.
TEST(DeviceBuffers, RunTableIsAlignedForOddWidths) {
  for (const int nWidth : {1, 101, 2283, 2825}) {
    for (const uint16_t bColor : {uint16_t{1}, uint16_t{0}}) {
      SCOPED_TRACE(testing::Message() << "width " << nWidth << " colour " << bColor);
      DeviceContext device {};
      device.Color.bColor = bColor;
      JobState state {};
      state.pDevice = &device;
      state.nBandWidth = nWidth;

      ASSERT_EQ(AllocDeviceBuffers(&state), 0);
      const uint8_t* pRuns = reinterpret_cast<const uint8_t*>(g_pRunTable);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(pRuns) % alignof(uint16_t), 0u);
      const int nLines = bColor ? 4 : 1;
      EXPECT_GE(pRuns, g_pLineAreaMem + nLines * nWidth);
      EXPECT_LE(pRuns, g_pLineAreaMem + nLines * nWidth + 1);
      // The whole run table (2n + 24 bytes) is writable.
      for (int i = 0; i < nWidth + 12; ++i) g_pRunTable[i] = 0xFFFF;
      FreeDeviceBuffers();
    }
  }
}

TEST(DeviceBuffers, BandOfThePageCopy) {
  BandDesc band {};
  JobState state {};
  state.pBandDesc = &band;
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
