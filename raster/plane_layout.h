// The four planes of the image as the image stream walks them: wire number,
// screener flag, coder parameters and the place of the plane's block in the
// work area. Blocks closing on one line leave in this order: C, M, Y, K.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "halftone/screen_line.h"
#include "raster/raster_wire.h"

struct PlaneLayout {
  uint8_t byPlane;          // number on the wire
  uint8_t byFlag;           // ScreenLine's flag
  uint8_t bySlot;           // position of the packed line: C 0, M 1, Y 2, K 3 (times A)
  uint8_t bySymbolBits;     // W of the normal-class coder
  uint8_t byHistory;        // D of the normal-class coder
  std::ptrdiff_t nBlockOffset;
};

constexpr int kPlaneCount = 4;

constexpr std::array<PlaneLayout, kPlaneCount> kPlanes = {{
    {1, kFlagC, 0, kPlaneSymbolBits[1], kPlaneHistory, 0x8700},
    {2, kFlagM, 1, kPlaneSymbolBits[2], kPlaneHistory, 0x10700},
    {3, kFlagY, 2, kPlaneSymbolBits[3], kPlaneHistory, 0x18700},
    {0, kFlagK, 3, kPlaneSymbolBits[0], kPlaneHistory, 0x20700},
}};

// Index of plane K in kPlanes.
constexpr int kPlaneIndexK = 3;

// Bytes of one plane line of nWidth pixels: padded to 32 pixels at 1 bit,
// to 8 pixels at 4 bits.
inline int32_t PaddedLineWidth(int32_t nWidth, bool bFine) {
  return bFine ? (nWidth + 7) / 8 * 8 : (nWidth + 31) / 32 * 32;
}
inline uint16_t PlaneLineBytes(int32_t nWidth, bool bFine) {
  const int32_t nPadded = PaddedLineWidth(nWidth, bFine);
  return static_cast<uint16_t>(bFine ? nPadded / 2 : nPadded / 8);
}
