// Tetrahedral interpolation weights of the 17-point colour grid, precomputed
// for every triple of fractions (0..16 sixteenths of a cell per axis): the
// divisor followed by the weights of the cell's eight corners, zero for the
// four corners outside the tetrahedron, so that the interpolation adds all
// eight corners without branching.
#pragma once

#include <array>
#include <cstdint>

constexpr int kGridStep = 16;     // input values per grid cell
constexpr int kFractions = 17;    // fractions 0..16
constexpr int kNodeStrideR = 289; // nodes per red step (17 x 17)
constexpr int kNodeStrideG = 17;
constexpr int kNodeStrideB = 1;
constexpr int kNodeBytes = 8;     // C, M, Y, K as 16-bit words

// W[k] = k x 128 / 9 rounded: the weight of a corner at fractional step k.
constexpr std::array<uint8_t, kFractions> kabyCornerWeight = {
    0, 14, 28, 43, 57, 71, 85, 100, 114, 128, 142, 156, 171, 185, 199, 213, 228};

// Corner c of a cell: bit 2 steps red, bit 1 green, bit 0 blue. Byte offset
// of each corner's node from the cell's base node.
constexpr std::array<uint32_t, 8> kanCornerOffset = {
    0,
    kNodeStrideB * kNodeBytes,
    kNodeStrideG * kNodeBytes,
    (kNodeStrideG + kNodeStrideB) * kNodeBytes,
    kNodeStrideR * kNodeBytes,
    (kNodeStrideR + kNodeStrideB) * kNodeBytes,
    (kNodeStrideR + kNodeStrideG) * kNodeBytes,
    (kNodeStrideR + kNodeStrideG + kNodeStrideB) * kNodeBytes,
};

// One precomputed entry: nine bytes.
struct TetraWeights {
  uint8_t byDivisor;
  uint8_t abyCorner[8];
};
static_assert(sizeof(TetraWeights) == 9, "a weight entry is nine bytes");

constexpr int TetraIndex(int nFracR, int nFracG, int nFracB) {
  return (nFracR * kFractions + nFracG) * kFractions + nFracB;
}

// The axes of a fraction triple ordered by fraction, largest first (f1 >=
// f2 >= f3), equal fractions in R, G, B order: the tetrahedron runs from
// the base corner along anBit[0], then anBit[1], to the far corner.
struct TetraPath {
  int anFrac[3];
  int anBit[3];  // corner bit of each axis: R 4, G 2, B 1
};

constexpr TetraPath OrderTetraPath(int nFracR, int nFracG, int nFracB) {
  TetraPath path{{nFracR, nFracG, nFracB}, {4, 2, 1}};
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2 - i; ++j) {
      if (path.anFrac[j] < path.anFrac[j + 1]) {
        const int nFrac = path.anFrac[j];
        path.anFrac[j] = path.anFrac[j + 1];
        path.anFrac[j + 1] = nFrac;
        const int nBit = path.anBit[j];
        path.anBit[j] = path.anBit[j + 1];
        path.anBit[j + 1] = nBit;
      }
    }
  }
  return path;
}

// The entry for one fraction triple, along its path. Equal fractions need no
// tie-break: the corner between them gets W[0] = 0.
constexpr TetraWeights MakeTetraWeights(int nFracR, int nFracG, int nFracB) {
  const TetraPath path = OrderTetraPath(nFracR, nFracG, nFracB);
  const int* anFrac = path.anFrac;
  const int* anBit = path.anBit;
  TetraWeights entry{};
  uint8_t byW0 = kabyCornerWeight[kGridStep - anFrac[0]];
  uint8_t byW1 = kabyCornerWeight[anFrac[0] - anFrac[1]];
  uint8_t byW2 = kabyCornerWeight[anFrac[1] - anFrac[2]];
  uint8_t byW3 = kabyCornerWeight[anFrac[2]];
  entry.abyCorner[0] = byW0;
  entry.abyCorner[anBit[0]] = byW1;
  entry.abyCorner[anBit[0] | anBit[1]] = byW2;
  entry.abyCorner[7] = byW3;
  entry.byDivisor = static_cast<uint8_t>(byW0 + byW1 + byW2 + byW3);
  return entry;
}

constexpr std::array<TetraWeights, kFractions * kFractions * kFractions> MakeTetraWeightTable() {
  std::array<TetraWeights, kFractions * kFractions * kFractions> aTable{};
  for (int r = 0; r < kFractions; ++r) {
    for (int g = 0; g < kFractions; ++g) {
      for (int b = 0; b < kFractions; ++b) aTable[TetraIndex(r, g, b)] = MakeTetraWeights(r, g, b);
    }
  }
  return aTable;
}

// The weight table for all 17 x 17 x 17 fraction triples.
inline constexpr std::array<TetraWeights, kFractions * kFractions * kFractions> g_aTetraWeights =
    MakeTetraWeightTable();

// The divisor always lies in 226..229, so the weighted sum of 8-bit node
// values stays below 65536 and two components can share a 32-bit word.
constexpr bool TetraDivisorsInRange() {
  for (const TetraWeights& entry : g_aTetraWeights) {
    if (entry.byDivisor < 226 || entry.byDivisor > 229) return false;
  }
  return true;
}
static_assert(TetraDivisorsInRange(), "tetrahedron weights must sum to 226..229");

constexpr uint32_t kMinDivisor = 226;

// ceil(2^32 / d) for d = 226..229: (x * R) >> 32 equals x / d for every
// x below 65536 (the error of R, under d, cannot reach the next multiple).
constexpr std::array<uint64_t, 4> kanDivisorReciprocal = {
    (uint64_t{1} << 32) / 226 + 1, (uint64_t{1} << 32) / 227 + 1,
    (uint64_t{1} << 32) / 228 + 1, (uint64_t{1} << 32) / 229 + 1};

// nSum / nDivisor for nSum < 65536 and nDivisor in 226..229, without a divide.
constexpr uint32_t DivideByWeightSum(uint32_t nSum, uint32_t nDivisor) {
  return static_cast<uint32_t>((nSum * kanDivisorReciprocal[nDivisor - kMinDivisor]) >> 32);
}
