// Jobs on a device one at a time, and a device closed after its last job.
#include "printer_app/device_use.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

struct DeviceEntry {
  std::mutex mJob;            // held by the job that prints on the device
  int nUsers = 0;             // jobs holding or waiting for it
  bool bClosePending = false;
};

namespace {

// The devices jobs use now; the device is what the jobs share, so the
// table is the process's.
std::mutex g_mDevices;
std::map<pappl_device_t*, std::shared_ptr<DeviceEntry>> g_mapDevices;

}  // namespace

DeviceUse::DeviceUse(pappl_device_t* pDevice) : m_pDevice(pDevice) {
  if (pDevice == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(g_mDevices);
    std::shared_ptr<DeviceEntry>& pEntry = g_mapDevices[pDevice];
    if (!pEntry) pEntry = std::make_shared<DeviceEntry>();
    ++pEntry->nUsers;
    m_pEntry = pEntry;
  }
  m_pEntry->mJob.lock();
}

DeviceUse::~DeviceUse() {
  if (!m_pEntry) return;
  m_pEntry->mJob.unlock();
  bool bClose = false;
  {
    std::lock_guard<std::mutex> lock(g_mDevices);
    if (--m_pEntry->nUsers == 0) {
      bClose = m_pEntry->bClosePending;
      g_mapDevices.erase(m_pDevice);
    }
  }
  if (bClose) CloseDeviceNow(m_pDevice);
}

bool DeferDeviceClose(pappl_device_t* pDevice) {
  std::lock_guard<std::mutex> lock(g_mDevices);
  const auto it = g_mapDevices.find(pDevice);
  if (it == g_mapDevices.end() || it->second->nUsers == 0) return false;
  it->second->bClosePending = true;
  return true;
}

void CloseDeviceNow(pappl_device_t* pDevice) {
  using CloseFn = void (*)(pappl_device_t*);
  static const CloseFn pfnLibrary = reinterpret_cast<CloseFn>(dlsym(RTLD_NEXT, "papplDeviceClose"));
  if (pfnLibrary != nullptr) pfnLibrary(pDevice);
}
