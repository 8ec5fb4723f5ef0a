// The printer-side state of one job: the DeviceContext, derived from the
// job's settings when the job starts, whose ImageJob is what the image stream
// reads and keeps.
#pragma once

#include <cstdint>

#include "colour/colour_state.h"
#include "device/job_settings.h"
#include "raster/image_job.h"

// dwStreamFlags of DeviceContext.
constexpr uint32_t kStreamSessionOpen = 0x2000000;

struct DeviceContext {
  int16_t nPaperCode;
  int16_t nTrayCode;           // 7 auto, 1 tray 1, 2 tray 2, 4 manual, 258 MP tray
  DuplexMode eDuplex;          // Off, ShortEdge or LongEdge
  uint32_t dwStreamFlags;
  int32_t nPaperWidthPx;
  int32_t nPaperHeightPx;
  uint32_t nPageCounter;
  ImageJob Image;              // what the image stream reads and keeps
};
