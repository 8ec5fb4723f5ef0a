// Saturation adjustment of one RGB triple.
#include <gtest/gtest.h>

#include <array>

#include "colour/cmyk_convert.h"

namespace {

struct SaturationCase {
  const char* pszWhat;
  int nAmount;
  std::array<uint8_t, 3> in;
  std::array<uint8_t, 3> want;
};

TEST(AdjustSaturation, MatchesTheWorkedCases) {
  const SaturationCase aCases[] = {
      {"positive, reach limited by the headroom above the largest", 20, {250, 100, 50}, {255, 97, 45}},
      {"positive, reach limited by the smallest", 50, {10, 100, 200}, {0, 99, 210}},
      {"positive, unchanged with a component at 0", 20, {0, 100, 50}, {0, 100, 50}},
      {"positive, unchanged with a component at 255", 30, {10, 255, 30}, {10, 255, 30}},
      {"zero amount", 0, {10, 100, 200}, {10, 100, 200}},
      {"gray stays gray (negative)", -30, {80, 80, 80}, {80, 80, 80}},
      {"gray stays gray (positive)", 30, {80, 80, 80}, {80, 80, 80}},
      {"negative, part way: quotients in floating point, truncated", -25, {200, 100, 50}, {162, 112, 87}},
      {"negative, -50 reaches the gray", -50, {200, 100, 50}, {125, 125, 125}},
      {"negative, beyond -50 stops at the gray", -100, {200, 100, 50}, {125, 125, 125}},
      {"negative with 0 and 255 present", -20, {255, 0, 128}, {203, 50, 127}},
      {"ties: the first of two largest is the largest, the other the middle", 50, {100, 100, 50}, {125, 125, 25}},
      {"ties: the middle twin goes through the truncated stretch", 10, {12, 12, 1}, {13, 12, 0}},
      {"ties: the first of two smallest is the smallest, the other the middle", 50, {60, 200, 60}, {5, 255, 5}},
  };
  for (const SaturationCase& c : aCases) {
    uint8_t abyOut[3] = {1, 2, 3};
    AdjustSaturation(c.nAmount, c.in[0], c.in[1], c.in[2], abyOut);
    std::array<uint8_t, 3> got = {abyOut[0], abyOut[1], abyOut[2]};
    EXPECT_EQ(got, c.want) << c.pszWhat;
  }
}

// The middle is stretch x distance, the stretch quotient taken first in
// extended precision and the product truncated. For these inputs the exact
// products are whole numbers; extended precision lands just below the first
// (60/58 x 29) and exactly on the second (96/94 x 47), where plain double
// arithmetic gives the opposite results.
TEST(AdjustSaturation, MiddleUsesExtendedPrecisionQuotientFirst) {
  uint8_t abyOut[3];
  AdjustSaturation(2, 59, 30, 1, abyOut);
  EXPECT_EQ(abyOut[0], 60);
  EXPECT_EQ(abyOut[1], 29);
  EXPECT_EQ(abyOut[2], 0);
  AdjustSaturation(2, 95, 48, 1, abyOut);
  EXPECT_EQ(abyOut[0], 96);
  EXPECT_EQ(abyOut[1], 48);
  EXPECT_EQ(abyOut[2], 0);
}

}  // namespace
