// The printer-side state of one job: PrintOptions (condensed settings) and
// DeviceContext, whose ImageJob is what the band driver reads and keeps.
#pragma once

#include <cstdint>

#include "colour/colour_state.h"
#include "raster/image_job.h"

// wOptionFlags of PrintOptions.
constexpr uint16_t kOptDuplex = 0x04;
constexpr uint16_t kOptLongEdge = 0x08;
constexpr uint16_t kOptShortEdge = 0x10;
constexpr uint16_t kOptTonerSave = 0x20;
constexpr uint16_t kOptVivid = 0x80;
constexpr uint16_t kOptNoMatching = 0x100;
constexpr uint16_t kOptImpGray = 0x200;
constexpr uint16_t kOptEnhanceBlack = 0x400;
constexpr uint16_t kOptReverse = 0x1000;

// dwJobFlags / dwStreamFlags of DeviceContext.
constexpr uint32_t kJobMonochrome = 0x40000;
constexpr uint32_t kStreamSessionOpen = 0x2000000;

// nDuplexMode of DeviceContext.
constexpr uint16_t kDuplexLongEdge = 0x301;
constexpr uint16_t kDuplexShortEdge = 0x311;

struct PrintOptions {
  int16_t nMarginBottom;
  int16_t nAreaBottomFromTop;
  int16_t nPaperLengthUnits;   // 1/120 inch
  int16_t nPaperWidthUnits;    // 1/120 inch
  int16_t nPageSize;           // paper code
  uint16_t wBrightContrast;    // low byte Brightness, high byte Contrast
  uint16_t wRedGreen;          // low byte RedKey, high byte GreenKey
  uint16_t wBlueSaturation;    // low byte BlueKey, high byte Saturation
  int16_t nResolution;         // 1 normal, 2 fine
  int16_t nMonoColor;          // 0 mono, 1 full colour, 2 auto
  int16_t nMediaType;          // media setting value
  uint16_t wOptionFlags;       // kOpt* bits
};

struct DeviceContext {
  int16_t nPaperCode;
  int16_t nTrayCode;           // 7 auto, 1 tray 1, 2 tray 2, 4 manual, 258 MP tray
  int16_t nDpi;
  uint32_t dwJobFlags;
  uint16_t nDuplexMode;        // 0, kDuplexLongEdge or kDuplexShortEdge
  uint16_t wColorAdapt;
  uint16_t nColorMode;         // 1 monochrome, 2 colour
  uint32_t dwStreamFlags;
  int32_t nPaperWidthPx;
  int32_t nPaperHeightPx;
  uint32_t nPageCounter;
  ImageJob Image;              // what the band driver reads and keeps
};
