// papplDeviceClose, taken over in the program so that PAPPL's own calls
// (libpappl calls it through its import table) wait for the last job on the
// device; see device_use.h.
#include <pappl/pappl.h>

#include "printer_app/device_use.h"

extern "C" void papplDeviceClose(pappl_device_t* pDevice) {
  if (pDevice == nullptr || DeferDeviceClose(pDevice)) return;
  CloseDeviceNow(pDevice);
}
