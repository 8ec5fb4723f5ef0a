// The job's work buffers.
#include <gtest/gtest.h>

#include <cstdint>

#include "device/device_context.h"
#include "device/job_state.h"
#include "device/job_steps.h"

namespace {

TEST(DeviceBuffers, BlockAreaAndColourAreaOfTheJob) {
  JobState state {};
  DeviceContext& device = state.Device;
  // Set to 1 first, so the check after the call shows that AllocDeviceBuffers clears the
  // loaded-table flag and does not just leave it at zero.
  device.Image.Color.bTableLoaded = 1;

  // Zero means success. The device's block-area pointer and colour pointers must all point into
  // the JobState's own buffers after this call.
  ASSERT_EQ(AllocDeviceBuffers(&state), 0);
  const uint8_t* pColorArea = state.Buffers.abyColorArea.data();
  EXPECT_EQ(device.Image.pBlockArea, state.Buffers.abyBlockArea.data());
  EXPECT_EQ(state.Buffers.abyBlockArea.size(), static_cast<size_t>(kBlockAreaSize));
  // Every byte of the block area starts at zero, not only its size and address.
  for (int i = 0; i < kBlockAreaSize; ++i) ASSERT_EQ(device.Image.pBlockArea[i], 0) << i;
  EXPECT_EQ(device.Image.Color.bTableLoaded, 0);
  EXPECT_EQ(device.Image.Color.pColorTable, pColorArea);
  // The tone curves are not a separate allocation: they sit inside the colour area,
  // kToneCurvesOffset bytes after the colour table.
  EXPECT_EQ(device.Image.Color.pToneCurves, pColorArea + kToneCurvesOffset);
}

}  // namespace
