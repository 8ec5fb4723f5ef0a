// One job at a time on a printer's device. PAPPL 1.3.1 may start two jobs
// of one printer at once (a job that ends and a job that arrives each look
// for the next job before either has marked it as the printer's), and the
// first to end closes the device the other still writes to. A job holds its
// device from its first raster callback to its last: a second job on the
// same device waits, and a close asked for meanwhile waits for the last job
// on the device (papplDeviceClose is taken over in the program, see
// device_close.cpp).
#pragma once

#include <pappl/pappl.h>

#include <memory>

struct DeviceEntry;

// Held by a job while it prints on pDevice: the constructor waits for the
// jobs before it on the device; the destructor lets the next one go, or
// closes the device when a close came meanwhile and no job is left.
class DeviceUse {
 public:
  explicit DeviceUse(pappl_device_t* pDevice);
  ~DeviceUse();
  DeviceUse(const DeviceUse&) = delete;
  DeviceUse& operator=(const DeviceUse&) = delete;

 private:
  pappl_device_t* m_pDevice;
  std::shared_ptr<DeviceEntry> m_pEntry;
};

// Called for papplDeviceClose: true when a job still uses the device, so the
// close is left to its DeviceUse; false when the caller closes it now.
bool DeferDeviceClose(pappl_device_t* pDevice);

// Closes a device with PAPPL's own papplDeviceClose.
void CloseDeviceNow(pappl_device_t* pDevice);
