// Plane lines for the coder tests and benchmarks: random, sparse, dense,
// periodic, and lines screened from a grey ramp the way a halftoner would
// (1 bit per pixel for the normal class, 4-bit levels for the fine class).
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace qxtest {

// Bytes of a normal-class plane line for a 4758-pixel page, padded to 4768.
constexpr int kNormalLineBytes = 596;
// The widest normal-class line (5760 pixels).
constexpr int kNormalMaxBytes = 720;
// Fine-class lines: 4760 pixels, and the widest (5760 pixels).
constexpr int kFineLineBytes = 2380;
constexpr int kFineMaxBytes = 2880;

inline std::vector<uint8_t> RandomLine(int nBytes, uint32_t dwSeed) {
  std::mt19937 rng(dwSeed);
  std::vector<uint8_t> v(nBytes);
  for (auto& by : v) by = static_cast<uint8_t>(rng());
  return v;
}

// Mostly zero; about one byte in nEvery holds a few set bits.
inline std::vector<uint8_t> SparseLine(int nBytes, int nEvery, uint32_t dwSeed) {
  std::mt19937 rng(dwSeed);
  std::vector<uint8_t> v(nBytes, 0);
  for (auto& by : v)
    if (static_cast<int>(rng() % nEvery) == 0) by = static_cast<uint8_t>(rng());
  return v;
}

// Mostly 0xFF; about one byte in nEvery is random.
inline std::vector<uint8_t> DenseLine(int nBytes, int nEvery, uint32_t dwSeed) {
  std::vector<uint8_t> v = SparseLine(nBytes, nEvery, dwSeed);
  for (auto& by : v) by = static_cast<uint8_t>(~by);
  return v;
}

// A random block of nPeriod bytes repeated over the line.
inline std::vector<uint8_t> PeriodicLine(int nBytes, int nPeriod, uint32_t dwSeed) {
  const std::vector<uint8_t> block = RandomLine(nPeriod, dwSeed);
  std::vector<uint8_t> v(nBytes);
  for (int i = 0; i < nBytes; ++i) v[i] = block[i % nPeriod];
  return v;
}

// Threshold of an 8 x 8 ordered-dither cell (0 to 63).
inline int OrderedThreshold(int x, int y) {
  static const int s_anBayer[8][8] = {
      {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
      {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
      {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
      {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
  return s_anBayer[y & 7][x & 7];
}

// Threshold of a clustered-dot cell of nCell x nCell pixels (0 to 255):
// pixels near the cell's centre turn on first.
inline int ClusteredThreshold(int x, int y, int nCell) {
  const int dx = 2 * (x % nCell) - nCell + 1;
  const int dy = 2 * (y % nCell) - nCell + 1;
  const int nMax = 2 * (nCell - 1) * (nCell - 1);
  return (dx * dx + dy * dy) * 255 / (nMax + 1);
}

// Grey level of a ramp at pixel x: a slow sweep over the whole range plus a
// gentle wave, so that a line holds light, mid and dark stretches.
inline int RampLevel(int x, int nPixels) {
  const int nSweep = x * 255 / (nPixels > 1 ? nPixels - 1 : 1);
  const int nWave = ((x / 37) % 9) - 4;
  const int n = nSweep + nWave;
  return n < 0 ? 0 : n > 255 ? 255 : n;
}

// A 1-bit line screened from the ramp on page line y: a clustered dot of
// nCell x nCell pixels, or the 8 x 8 ordered dither when nCell is 0. The
// nPixels pixels are set, the padding up to nBytes stays 0.
inline std::vector<uint8_t> ScreenedBitLine(int nBytes, int nPixels, int y, int nCell) {
  std::vector<uint8_t> v(nBytes, 0);
  for (int x = 0; x < nPixels && x < nBytes * 8; ++x) {
    const int nThreshold = nCell > 0 ? ClusteredThreshold(x, y, nCell) : OrderedThreshold(x, y) * 4 + 2;
    if (RampLevel(x, nPixels) > nThreshold) v[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }
  return v;
}

// A 4-bit line screened from the ramp: level = ramp * 15 / 255 with an
// ordered-dither carry, two pixels per byte, the first in the high nibble.
inline std::vector<uint8_t> ScreenedNibbleLine(int nBytes, int nPixels, int y) {
  std::vector<uint8_t> v(nBytes, 0);
  for (int x = 0; x < nPixels && x < nBytes * 2; ++x) {
    const int nScaled = RampLevel(x, nPixels) * 15;
    int nLevel = nScaled / 255;
    if (nScaled % 255 > OrderedThreshold(x, y) * 4 && nLevel < 15) ++nLevel;
    v[x >> 1] |= static_cast<uint8_t>(x & 1 ? nLevel : nLevel << 4);
  }
  return v;
}

// Packs W-bit symbols into a bit string, most significant bit first.
inline std::vector<uint8_t> PackSymbols(const std::vector<uint32_t>& symbols, int nBits) {
  std::vector<uint8_t> v((symbols.size() * nBits + 7) / 8, 0);
  size_t nBit = 0;
  for (uint32_t dw : symbols)
    for (int b = nBits - 1; b >= 0; --b, ++nBit)
      if (dw >> b & 1) v[nBit >> 3] |= static_cast<uint8_t>(0x80 >> (nBit & 7));
  return v;
}

// W-bit symbols of which no two neighbours are equal and none equals the one
// four back (nor is zero among the first four): they code as literals only.
inline std::vector<uint32_t> LiteralSymbols(int nCount, int nBits) {
  std::vector<uint32_t> v(nCount);
  const uint32_t dwMask = (1u << nBits) - 1;
  for (int j = 0; j < nCount; ++j) v[j] = (static_cast<uint32_t>(j) * 37 + 1) & dwMask;
  return v;
}

// Text-like line: white with a few short inked spans.
inline std::vector<uint8_t> TextLine(int nBytes, uint32_t dwSeed) {
  std::mt19937 rng(dwSeed);
  std::vector<uint8_t> v(nBytes, 0);
  for (int nSpan = 0; nSpan < 6; ++nSpan) {
    const int nStart = static_cast<int>(rng() % nBytes);
    const int nLength = 1 + static_cast<int>(rng() % 6);
    for (int i = nStart; i < nStart + nLength && i < nBytes; ++i) v[i] = static_cast<uint8_t>(rng());
  }
  return v;
}

}  // namespace qxtest
