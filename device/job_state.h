// JobState: the device layer's state of one running job, from StartJob to
// EndJob: the settings it was started with, the DeviceContext derived from
// them, the current page copy's flags and the job's work buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "colour/cmyk_convert.h"
#include "device/device_context.h"
#include "device/job_settings.h"
#include "halftone/dither_set.h"
#include "raster/cancel_check.h"
#include "raster/image_stream.h"

struct PclSink;

// nPageFlags bits: the current page copy is blank and skipped; page begin
// was written for it.
constexpr int16_t kPageSkipped = 1;
constexpr int16_t kPageBegun = 2;

// The job's work buffers; they live as long as the JobState.
struct DeviceBuffers {
  // The job's screens; Device.Image.Color points at them. Declared first so
  // that the stream's threads are gone before the set goes.
  DitherSetPtr pDitherSet;
  std::vector<uint8_t> abyBlockArea;   // the raster blocks' work area
  std::vector<uint8_t> abyColorArea;   // colour table and tone curves
  std::vector<ColourCell> aColourCells;  // the colour table cell by cell for the vector converters
  std::unique_ptr<ImageStream> pStream;  // codes and packs the image lines
};

struct JobState {
  const JobSettings* pSettings = nullptr;
  PclSink* pSink = nullptr;
  CancelCheck Cancel;
  DitherNotices Notices;         // where the notices of the dither-cache files go
  int nThreads = 1;              // threads that code the image lines
  int16_t nPageFlags = 0;        // kPage* bits
  DeviceContext Device{};
  DeviceBuffers Buffers;
};
