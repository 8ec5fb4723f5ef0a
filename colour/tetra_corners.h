// The tetrahedron of every fraction triple as its four corners: the weights
// of the base corner, the two corners along the path and the far corner,
// with the byte offsets of the two path corners. The vector converters add
// these four corners instead of all eight of tetra_weights.h; the entries
// give the same weights (checked below).
#pragma once

#include <array>
#include <cstdint>

#include "colour/tetra_weights.h"

constexpr uint32_t kFarCornerOffset = kanCornerOffset[7];

// One entry, a 64-bit word: the low half holds the weights of corners
// 0, path 1, path 2 and far (a byte each, in that order); the high half the
// byte offset of path corner 1 (bits 0..11), of path corner 2 (bits 12..23)
// and the divisor (bits 24..31).
using TetraCorners = uint64_t;

constexpr uint32_t kCornerOffsetBits = 12;
static_assert(kFarCornerOffset < (1u << kCornerOffsetBits), "corner offsets fit 12 bits");

// The corners of the path, as MakeTetraWeights takes them.
constexpr TetraCorners MakeTetraCorners(int nFracR, int nFracG, int nFracB) {
  const TetraPath path = OrderTetraPath(nFracR, nFracG, nFracB);
  const TetraWeights& entry = g_aTetraWeights[TetraIndex(nFracR, nFracG, nFracB)];
  const int nPath1 = path.anBit[0];
  const int nPath2 = path.anBit[0] | path.anBit[1];
  const uint64_t nWeights = uint64_t{entry.abyCorner[0]} | uint64_t{entry.abyCorner[nPath1]} << 8 |
                            uint64_t{entry.abyCorner[nPath2]} << 16 | uint64_t{entry.abyCorner[7]} << 24;
  const uint64_t nOffsets = uint64_t{kanCornerOffset[nPath1]} |
                            uint64_t{kanCornerOffset[nPath2]} << kCornerOffsetBits |
                            uint64_t{entry.byDivisor} << 24;
  return nWeights | nOffsets << 32;
}

constexpr std::array<TetraCorners, kFractions * kFractions * kFractions> MakeTetraCornerTable() {
  std::array<TetraCorners, kFractions * kFractions * kFractions> aTable{};
  for (int r = 0; r < kFractions; ++r) {
    for (int g = 0; g < kFractions; ++g) {
      for (int b = 0; b < kFractions; ++b) aTable[TetraIndex(r, g, b)] = MakeTetraCorners(r, g, b);
    }
  }
  return aTable;
}

inline constexpr std::array<TetraCorners, kFractions * kFractions * kFractions> g_aTetraCorners =
    MakeTetraCornerTable();

// The four corners carry all the weight of the eight-corner entry.
constexpr bool TetraCornersCarryAllWeight() {
  for (int i = 0; i < kFractions * kFractions * kFractions; ++i) {
    const TetraWeights& entry = g_aTetraWeights[i];
    const uint64_t nCorners = g_aTetraCorners[i];
    uint32_t nSum = 0;
    for (int c = 0; c < 4; ++c) nSum += (nCorners >> (8 * c)) & 0xFF;
    uint32_t nAll = 0;
    for (int c = 0; c < 8; ++c) nAll += entry.abyCorner[c];
    if (nSum != nAll || nSum != entry.byDivisor || ((nCorners >> 56) & 0xFF) != entry.byDivisor) return false;
  }
  return true;
}
static_assert(TetraCornersCarryAllWeight(), "four corners of the tetrahedron carry every weight");
