// Reading the coded bytes of a plane line back, for the decoders: the bytes
// may come from anywhere (a job read back from a file), so every read is
// checked against the end.
#pragma once

#include <cstdint>

#include "raster/raster_wire.h"

struct CodedReader {
  const uint8_t* pCoded;
  int nCoded;
  int nPos;

  bool Byte(uint8_t* pby) {
    if (nPos >= nCoded) return false;
    *pby = pCoded[nPos++];
    return true;
  }

  // An extension (kExtensionByte bytes, then a byte below it). Values
  // above nMax cannot describe a line of this size and are refused early.
  bool Extension(int64_t nMax, int64_t* pe) {
    int64_t e = 0;
    uint8_t by = 0;
    do {
      if (!Byte(&by)) return false;
      e += by;
      if (e > nMax) return false;
    } while (by == kExtensionByte);
    *pe = e;
    return true;
  }
};
