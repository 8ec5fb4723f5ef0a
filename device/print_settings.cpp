// From job settings to printer state: BuildPrintOptions condenses the
// settings, MapSettings derives the DeviceContext from them.
#include "device/print_settings.h"

#include <array>

#include "device/device_context.h"

namespace {

// Media code of every MediaType setting value 0..12.
constexpr std::array<int16_t, 13> kMediaCodes = {0, 4, 1, 2, 3, 9, 5, 6, 8, 7, 10, 11, 12};

// Setting values.
constexpr int16_t kMonoColorMono = 0;
constexpr int16_t kMonoColorAuto = 2;
constexpr int16_t kResolutionNormal = 1;
constexpr int16_t kResolutionFine = 2;

// Colour-matching modes of the ColorState.
constexpr uint16_t kModeMatchNormal = 0;
constexpr uint16_t kModeMatchVivid = 3;
constexpr uint16_t kModeMatchNone = 4;

// Colour modes and the colour-adaptation flag.
constexpr uint16_t kColorModeMono = 1;
constexpr uint16_t kColorModeColor = 2;
constexpr uint16_t kColorAdaptAuto = 0x4000;

constexpr int kDpi = 600;
constexpr int kUnitsPerInch = 120;
constexpr int kPointsPerInch = 72;

uint16_t PackBytes(int16_t nLow, int16_t nHigh) {
  return static_cast<uint16_t>((nLow & 0xFF) | ((nHigh & 0xFF) << 8));
}

int16_t LowSignedByte(uint16_t w) {
  return static_cast<int8_t>(static_cast<uint8_t>(w & 0xFF));
}

int16_t HighSignedByte(uint16_t w) {
  return static_cast<int8_t>(static_cast<uint8_t>(w >> 8));
}

// A colour key times 2.25, truncated toward zero.
int16_t KeyAdjustment(int16_t nKey) {
  return static_cast<int16_t>(nKey * 9 / 4);
}

}  // namespace

int16_t ImageLinesOf(int16_t nAreaBottomFromTop, int16_t nMarginBottom) {
  const uint32_t dwAreaHeight = static_cast<uint32_t>(nAreaBottomFromTop - nMarginBottom);
  return static_cast<int16_t>(dwAreaHeight * kDpi / kPointsPerInch);
}

int16_t AnnouncedImageHeight(const PageGeometry& geometry) {
  const int16_t nMarginBottom =
      static_cast<int16_t>(geometry.nPaperLength - geometry.nAreaBottomFromTop);
  return ImageLinesOf(geometry.nAreaBottomFromTop, nMarginBottom);
}

void BuildPrintOptions(const JobSettings& settings, JobState* pState) {
  PrintOptions* pOptions = &pState->Options;
  *pOptions = PrintOptions{};
  const PageGeometry& geometry = settings.Geometry;

  pOptions->nMarginBottom =
      static_cast<int16_t>(geometry.nPaperLength - geometry.nAreaBottomFromTop);
  pOptions->nAreaBottomFromTop = geometry.nAreaBottomFromTop;
  pOptions->nPaperLengthUnits =
      static_cast<int16_t>(geometry.nPaperLength * kUnitsPerInch / kPointsPerInch);
  pOptions->nPaperWidthUnits =
      static_cast<int16_t>(geometry.nPaperWidth * kUnitsPerInch / kPointsPerInch);

  pState->nBandWidth = geometry.nImageWidth;
  pState->nBandLines = geometry.nImageHeight;
  pState->nBandStride = RasterRowBytes(geometry);
  pState->nCollate = settings.bCollate ? 1 : 0;
  if (pState->nBandLines > 0) {
    pState->nBandCount = (geometry.nImageHeight + pState->nBandLines - 1) / pState->nBandLines;
    const int nRest = geometry.nImageHeight % pState->nBandLines;
    pState->nLastBandLines = nRest != 0 ? nRest : pState->nBandLines;
  } else {
    pState->nBandCount = 0;
    pState->nLastBandLines = 0;
  }

  pOptions->nPageSize = geometry.nPaperCode;
  pOptions->nResolution = static_cast<int16_t>(settings.eClass);
  pOptions->nMonoColor = static_cast<int16_t>(settings.eColour);
  pOptions->nMediaType = static_cast<int16_t>(settings.eMedia);

  uint16_t wFlags = 0;
  if (settings.bTonerSave) wFlags |= kOptTonerSave;
  if (settings.bEnhanceBlack) wFlags |= kOptEnhanceBlack;
  if (settings.bImproveGray) wFlags |= kOptImpGray;
  if (settings.eDuplex == DuplexMode::ShortEdge) wFlags |= kOptDuplex | kOptShortEdge;
  if (settings.eDuplex == DuplexMode::LongEdge) wFlags |= kOptDuplex | kOptLongEdge;
  if (settings.bReverse) wFlags |= kOptReverse;
  if (settings.eMatching == ColourMatching::None) wFlags |= kOptNoMatching;
  if (settings.eMatching == ColourMatching::Vivid) wFlags |= kOptVivid;
  pOptions->wOptionFlags = wFlags;

  if (settings.eColour == ColourMode::Mono) {
    pOptions->wBrightContrast = PackBytes(settings.nBrightness, settings.nContrast);
  } else if ((wFlags & kOptVivid) || !(wFlags & kOptNoMatching)) {
    pOptions->wBrightContrast = PackBytes(settings.nBrightness, settings.nContrast);
    pOptions->wRedGreen = PackBytes(settings.nRedKey, settings.nGreenKey);
    pOptions->wBlueSaturation = PackBytes(settings.nBlueKey, settings.nSaturation);
  }

  pState->nPageFlags = 0;
}

void MapSettings(JobState* pState) {
  const PrintOptions* pOptions = &pState->Options;
  DeviceContext* pDevice = &pState->Device;
  *pDevice = DeviceContext{};
  ColorState& color = pDevice->Image.Color;
  const uint16_t wFlags = pOptions->wOptionFlags;

  if (pOptions->nMonoColor == kMonoColorMono) {
    pDevice->nColorMode = kColorModeMono;
    pDevice->dwJobFlags |= kJobMonochrome;
  } else {
    pDevice->nColorMode = kColorModeColor;
  }
  const bool bColor = pDevice->nColorMode == kColorModeColor;
  color.bColor = bColor ? 1 : 0;
  pDevice->wColorAdapt = pOptions->nMonoColor == kMonoColorAuto ? kColorAdaptAuto : 0;

  const int16_t nMedia = pOptions->nMediaType;
  pDevice->Image.nMediaCode =
      (nMedia >= 0 && nMedia < static_cast<int16_t>(kMediaCodes.size())) ? kMediaCodes[nMedia] : 0;

  if (wFlags & kOptDuplex) {
    if (wFlags & kOptLongEdge) {
      pDevice->nDuplexMode = kDuplexLongEdge;
    } else if (wFlags & kOptShortEdge) {
      pDevice->nDuplexMode = kDuplexShortEdge;
    }
  }

  if (pOptions->nResolution == kResolutionNormal || pOptions->nResolution == kResolutionFine) {
    pDevice->nDpi = kDpi;
  }
  color.bFineClass = pOptions->nResolution == kResolutionFine ? 1 : 0;
  pDevice->nPaperCode = pOptions->nPageSize;
  pDevice->Image.nTonerSaveSlot = (wFlags & kOptTonerSave) ? 2 : 0;
  color.bEnhanceBlack = (wFlags & kOptEnhanceBlack) ? 1 : 0;

  uint16_t nMatching = kModeMatchNormal;
  if (wFlags & kOptNoMatching) {
    nMatching = kModeMatchNone;
  } else if (wFlags & kOptVivid) {
    nMatching = kModeMatchVivid;
  }
  if (bColor) {
    color.nMatchingMode = nMatching;
    color.bImpGray = (wFlags & kOptImpGray) ? 1 : 0;
    color.bKOnlyBlack = color.bEnhanceBlack == 0 ? 1 : 0;
  } else {
    color.nMatchingMode = kModeMatchNone;
    color.bImpGray = 0;
    color.bKOnlyBlack = 0;
  }

  color.nBrightnessAdj = static_cast<int16_t>(LowSignedByte(pOptions->wBrightContrast) * 3);
  color.nContrastAdj = static_cast<int16_t>(HighSignedByte(pOptions->wBrightContrast) * 2);
  if (bColor) {
    color.nRedAdj = KeyAdjustment(LowSignedByte(pOptions->wRedGreen));
    color.nGreenAdj = KeyAdjustment(HighSignedByte(pOptions->wRedGreen));
    color.nBlueAdj = KeyAdjustment(LowSignedByte(pOptions->wBlueSaturation));
    color.nSaturationAdj = HighSignedByte(pOptions->wBlueSaturation);
  }
  color.bCurvesActive = (color.nBrightnessAdj != 0 || color.nContrastAdj != 0 || color.nRedAdj != 0 ||
                         color.nGreenAdj != 0 || color.nBlueAdj != 0)
                            ? 1
                            : 0;
  pDevice->Image.bCollate = pState->nCollate != 0 ? 1 : 0;

  pDevice->nPaperWidthPx = pOptions->nPaperWidthUnits * kDpi / kUnitsPerInch;
  pDevice->nPaperHeightPx = pOptions->nPaperLengthUnits * kDpi / kUnitsPerInch;
  pDevice->Image.nSourceLines = ImageLinesOf(pOptions->nAreaBottomFromTop, pOptions->nMarginBottom);
  pDevice->Image.bImageOpen = 0;
}
