// The job's work buffers, and the band of a page copy.
#include <gtest/gtest.h>

#include <cstdint>

#include "raster/band_desc.h"
#include "device/device_callbacks.h"
#include "device/device_context.h"
#include "device/job_state.h"
#include "raster/band_driver.h"

namespace {

// AllocDeviceBuffers must return 0, point pBlockArea at the job's own zero-filled block area of
// kBlockAreaSize bytes, and aim the colour table at the start of the colour area and the tone
// curves kToneCurvesOffset bytes into it.
TEST(DeviceBuffers, BlockAreaAndColourAreaOfTheJob) {
  JobState state {};
  DeviceContext& device = state.Device;
  // Set beforehand so the test shows the allocation clearing it back to 0.
  device.Image.Color.bTableLoaded = 1;
  state.nBandWidth = 100;

  ASSERT_EQ(AllocDeviceBuffers(&state), 0);
  const uint8_t* pColorArea = state.Buffers.abyColorArea.data();
  EXPECT_EQ(device.Image.pBlockArea, state.Buffers.abyBlockArea.data());
  EXPECT_EQ(state.Buffers.abyBlockArea.size(), static_cast<size_t>(kBlockAreaSize));
  for (int i = 0; i < kBlockAreaSize; ++i) ASSERT_EQ(device.Image.pBlockArea[i], 0) << i;
  EXPECT_EQ(device.Image.Color.bTableLoaded, 0);
  EXPECT_EQ(device.Image.Color.pColorTable, pColorArea);
  EXPECT_EQ(device.Image.Color.pToneCurves, pColorArea + kToneCurvesOffset);
}

TEST(DeviceBuffers, BandOfThePageCopy) {
  JobState state {};
  const BandDesc& band = state.Band;
  state.nBandWidth = 64;
  state.nBandStride = 192;
  state.nBandLines = 100;
  // With two bands, index 1 is the last one, so SetupBand gives it nLastBandLines, 30, rather than
  // the 100 lines of index 0.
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
