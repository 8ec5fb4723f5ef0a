// Reading the coded bytes of a plane line back, for the decoders: the bytes
// may come from anywhere (a job read back from a file), so every read is
// checked against the end.
#pragma once

#include <cstdint>

struct CodedReader {
  const uint8_t* pCoded;
  int nCoded;
  int nPos;

  bool Byte(uint8_t* pby) {
    if (nPos >= nCoded) return false;
    *pby = pCoded[nPos++];
    return true;
  }

  // An extension: 0xFF bytes of 255 each, then a byte below 0xFF. Values
  // above nMax cannot describe a line of this size and are refused early.
  bool Extension(int64_t nMax, int64_t* pe) {
    int64_t e = 0;
    uint8_t by = 0;
    do {
      if (!Byte(&by)) return false;
      e += by;
      if (e > nMax) return false;
    } while (by == 0xFF);
    *pe = e;
    return true;
  }
};
