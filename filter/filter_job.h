// FilterJob (the job as rasterfilter knows it before the first page) and
// JobState (per-job state passed to every device callback).
#pragma once

#include <cstdint>
#include <cstdio>

#include "device/band_desc.h"

struct DeviceContext;
struct PrintOptions;

struct FilterJob {
  FILE* pInput;
  const char* pszPaperListPath;
  const char* pszRcPath;
  char szPrinterName[32];
  int16_t nMediaType;
  int16_t nResolution;
  int16_t nPageSize;
  int16_t nPaperWidth;
  int16_t nPaperLength;
  int16_t nImageWidth;
  int16_t nImageHeight;
  int16_t nAreaBottomFromTop;
  int16_t nAreaLeftFromRight;
  int16_t nMarginTop;
  int16_t nMarginLeft;
  int32_t nRowBytes;
  int16_t nInputSlot;
  int16_t nCopies;
  int16_t nMonoColor;
  int16_t nCollate;
  int16_t nColorMatching;
  int16_t nEnhanceBlackPrint;
  int16_t nImproveOutput;
  int16_t nBrightness;
  int16_t nContrast;
  int16_t nRedKey;
  int16_t nGreenKey;
  int16_t nBlueKey;
  int16_t nSaturation;
  int16_t nDuplex;
  int16_t nTonerSave;
  int16_t nGray;
  int16_t nReverse;
};

// nPageFlags bit: the current page copy is blank and skipped.
constexpr int16_t kPageSkipped = 1;

struct JobState {
  int16_t nBandLines;       // lines per band (the page height)
  int16_t nBandIndex;       // band within the page copy
  int16_t nCollate;
  int16_t nPageFlags;
  int32_t nBandCount;
  int32_t nLastBandLines;
  int32_t nBandStride;      // bytes per RGB row
  int32_t nBandWidth;       // pixels per row
  DeviceContext* pDevice;
  BandDesc* pBandDesc;
  PrintOptions* pOptions;
  const uint8_t* pBandData;
  BandRect rcSource;
  BandRect rcPage;
};
