// Jobs on one device take turns, and a close asked for while a job still
// prints waits for that job.
#include "printer_app/device_use.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

pappl_device_t* OpenNullDevice() {
  return papplDeviceOpen("file:///dev/null", "test", nullptr, nullptr);
}

TEST(DeviceUse, ASecondJobWaitsForTheFirst) {
  pappl_device_t* pDevice = OpenNullDevice();
  ASSERT_NE(nullptr, pDevice);
  std::atomic<bool> bFirstDone{false};
  std::atomic<bool> bSecondSawFirstDone{false};
  auto pFirst = std::make_unique<DeviceUse>(pDevice);
  std::thread second([&] {
    DeviceUse use(pDevice);
    bSecondSawFirstDone = bFirstDone.load();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  bFirstDone = true;
  pFirst.reset();
  second.join();
  EXPECT_TRUE(bSecondSawFirstDone);
  EXPECT_FALSE(DeferDeviceClose(pDevice));  // no job left: closed at once
  CloseDeviceNow(pDevice);
}

TEST(DeviceUse, ACloseWhileAJobPrintsWaitsForIt) {
  pappl_device_t* pDevice = OpenNullDevice();
  ASSERT_NE(nullptr, pDevice);
  {
    DeviceUse use(pDevice);
    EXPECT_TRUE(DeferDeviceClose(pDevice));
    // The job may still write: the device is open.
    EXPECT_EQ(4, papplDeviceWrite(pDevice, "test", 4));
    papplDeviceFlush(pDevice);
  }
  // The job's end closed the device (a leak check finds it otherwise); a
  // new device at the same address is not taken for the closed one.
  EXPECT_FALSE(DeferDeviceClose(pDevice));
}

}  // namespace
