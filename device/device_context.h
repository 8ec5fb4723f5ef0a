// The printer-side state of one job: PrintOptions (condensed settings) and
// DeviceContext with its ColorState block. Every PCL XL writer and every
// page, colour, halftone and band function takes the DeviceContext.
#pragma once

#include <cstdint>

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

// Sizes of the job's work buffers.
constexpr int kBlockAreaSize = 0x28700;      // band driver work area
constexpr int kColorAreaSize = 41272;        // colour table + tone curves
constexpr int kToneCurvesOffset = 40504;     // tone curves inside the colour area
constexpr int kColorTableNodes = 4913;       // 17 x 17 x 17
constexpr int kColorTableBytes = kColorTableNodes * 8;
constexpr int kToneCurvesBytes = 768;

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

struct ColorState {
  uint16_t bColor;             // 1 four planes, 0 monochrome
  int16_t nBrightnessAdj;
  int16_t nContrastAdj;
  int16_t nBlueAdj;
  int16_t nGreenAdj;
  int16_t nRedAdj;
  int16_t nSaturationAdj;
  uint16_t nMatchingMode;      // 0 normal, 3 vivid, 4 none / monochrome
  uint16_t bFineClass;         // 1 for the 2400 dpi class
  uint16_t bImpGray;
  uint16_t bEnhanceBlack;
  uint16_t bKOnlyBlack;
  uint8_t bCurvesActive;
  uint8_t byBlackC;
  uint8_t byBlackM;
  uint8_t byBlackY;
  uint8_t byBlackK;
  uint8_t* pColorTable;        // 4913 nodes x 8 bytes, or the 256-byte mono table
  uint8_t* pToneCurves;        // 768 bytes: R, G, B curves
};

struct DeviceContext {
  int16_t nPaperCode;
  int16_t nTrayCode;           // 7 auto, 1 tray 1, 2 tray 2, 4 manual, 258 MP tray
  int16_t nDpi;
  uint32_t dwJobFlags;
  int16_t nTonerSaveSlot;
  int16_t nMediaCode;
  uint16_t nDuplexMode;        // 0, kDuplexLongEdge or kDuplexShortEdge
  uint16_t wColorAdapt;
  uint16_t nColorMode;         // 1 monochrome, 2 colour
  uint8_t bCollate;
  int32_t nPageCopies;
  uint32_t dwStreamFlags;
  int32_t nPaperWidthPx;
  int32_t nPaperHeightPx;
  uint32_t nPageCounter;
  uint8_t byPageFlip;          // bit 0 page turned, bit 1 lines bottom to top
  uint8_t bTableLoaded;
  ColorState Color;
  uint8_t* pBlockArea;         // kBlockAreaSize bytes, zero-filled
  int16_t nSourceLines;
  uint32_t bImageOpen;
};
