// From job settings to printer state: DeriveJobState reads the typed
// settings once and fills the DeviceContext and its colour state.
#include "device/print_settings.h"

#include <array>

#include "device/device_context.h"

namespace {

// Media code of every MediaType setting value 0..12.
constexpr std::array<int16_t, 13> kMediaCodes = {0, 4, 1, 2, 3, 9, 5, 6, 8, 7, 10, 11, 12};

// The colour table's slot for toner save.
constexpr int16_t kTonerSaveSlot = 2;

constexpr int kDpi = 600;
constexpr int kUnitsPerInch = 120;
constexpr int kPointsPerInch = 72;

// The colour adjustments take each setting as a signed byte.
int16_t SignedByteOf(int16_t nSetting) {
  return static_cast<int8_t>(static_cast<uint8_t>(nSetting & 0xFF));
}

// A colour key times 2.25, truncated toward zero.
int16_t KeyAdjustment(int16_t nKey) {
  return static_cast<int16_t>(SignedByteOf(nKey) * 9 / 4);
}

// A paper dimension in points at 600 dpi, by way of 1/120 inch cut to 16
// bits, as the printer has always been told it.
int32_t PaperPixelsOf(int16_t nPoints) {
  const int16_t nUnits = static_cast<int16_t>(nPoints * kUnitsPerInch / kPointsPerInch);
  return nUnits * kDpi / kUnitsPerInch;
}

int16_t MediaCodeOf(MediaType eMedia) {
  const int16_t nMedia = static_cast<int16_t>(eMedia);
  return (nMedia >= 0 && nMedia < static_cast<int16_t>(kMediaCodes.size())) ? kMediaCodes[nMedia]
                                                                             : 0;
}

MatchingMode MatchingModeOf(const JobSettings& settings) {
  if (settings.eColour == ColourMode::Mono) return MatchingMode::None;
  switch (settings.eMatching) {
    case ColourMatching::None: return MatchingMode::None;
    case ColourMatching::Vivid: return MatchingMode::Vivid;
    default: return MatchingMode::Normal;
  }
}

// The colour state: colour or monochrome, matching, black and gray
// handling, and the adjustments of the tone curves. Without colour matching
// a colour job keeps no adjustment; a monochrome job keeps brightness and
// contrast only.
void DeriveColorState(const JobSettings& settings, ColorState* pColor) {
  ColorState& color = *pColor;
  const bool bColor = settings.eColour != ColourMode::Mono;
  color.bColor = bColor ? 1 : 0;
  color.bFineClass = settings.eClass == PrintClass::Fine ? 1 : 0;
  color.nMatchingMode = static_cast<uint16_t>(MatchingModeOf(settings));
  color.bEnhanceBlack = settings.bEnhanceBlack ? 1 : 0;
  color.bImpGray = (bColor && settings.bImproveGray) ? 1 : 0;
  color.bKOnlyBlack = (bColor && !settings.bEnhanceBlack) ? 1 : 0;

  const bool bAdjusted = !bColor || settings.eMatching != ColourMatching::None;
  if (bAdjusted) {
    color.nBrightnessAdj = static_cast<int16_t>(SignedByteOf(settings.nBrightness) * 3);
    color.nContrastAdj = static_cast<int16_t>(SignedByteOf(settings.nContrast) * 2);
  }
  if (bAdjusted && bColor) {
    color.nRedAdj = KeyAdjustment(settings.nRedKey);
    color.nGreenAdj = KeyAdjustment(settings.nGreenKey);
    color.nBlueAdj = KeyAdjustment(settings.nBlueKey);
    color.nSaturationAdj = SignedByteOf(settings.nSaturation);
  }
  color.bCurvesActive = (color.nBrightnessAdj != 0 || color.nContrastAdj != 0 || color.nRedAdj != 0 ||
                         color.nGreenAdj != 0 || color.nBlueAdj != 0)
                            ? 1
                            : 0;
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

void DeriveJobState(const JobSettings& settings, JobState* pState) {
  const PageGeometry& geometry = settings.Geometry;

  pState->nPageFlags = 0;

  DeviceContext* pDevice = &pState->Device;
  *pDevice = DeviceContext{};
  pDevice->nPaperCode = geometry.nPaperCode;
  pDevice->nPaperWidthPx = PaperPixelsOf(geometry.nPaperWidth);
  pDevice->nPaperHeightPx = PaperPixelsOf(geometry.nPaperLength);
  // Duplex values other than the two edges print one-sided.
  if (settings.eDuplex == DuplexMode::LongEdge || settings.eDuplex == DuplexMode::ShortEdge) {
    pDevice->eDuplex = settings.eDuplex;
  }

  ImageJob& image = pDevice->Image;
  DeriveColorState(settings, &image.Color);
  image.nMediaCode = MediaCodeOf(settings.eMedia);
  image.nTonerSaveSlot = settings.bTonerSave ? kTonerSaveSlot : 0;
  image.nSourceLines = AnnouncedImageHeight(geometry);
  image.bImageOpen = 0;
}
