// The vector level: the QX_SIMD values and their cap on the detected level.
#include "cpu/cpu_features.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(SimdCap, ValuesOfTheVariable) {
  struct Case {
    const char* pszValue;
    SimdLevel eCap;
  };
  const Case aCases[] = {
      {nullptr, SimdLevel::kAvx2},         {"", SimdLevel::kAvx2},
      {"portable", SimdLevel::kPortable},  {"sse4.1", SimdLevel::kSse41},
      {"avx2", SimdLevel::kAvx2},          {"AVX2", SimdLevel::kAvx2},
      {"sse4", SimdLevel::kAvx2},          {"portable ", SimdLevel::kAvx2},
  };
  for (const Case& c : aCases) {
    EXPECT_EQ(ParseSimdCap(c.pszValue), c.eCap) << (c.pszValue ? c.pszValue : "(unset)");
  }
}

TEST(SimdCap, CapNeverRaisesTheLevel) {
  const SimdLevel aLevels[] = {SimdLevel::kPortable, SimdLevel::kSse41, SimdLevel::kAvx2};
  for (SimdLevel eLevel : aLevels) {
    for (SimdLevel eCap : aLevels) {
      const SimdLevel eResult = CapSimdLevel(eLevel, eCap);
      EXPECT_EQ(static_cast<int>(eResult), std::min(static_cast<int>(eLevel), static_cast<int>(eCap)));
    }
  }
}

// The process level is the detected level under the cap of the variable
// as the test was started (ctest runs it with and without QX_SIMD).
TEST(SimdLevelOfProcess, DetectedLevelUnderTheEnvironmentCap) {
  const SimdLevel eExpected = CapSimdLevel(DetectSimdLevel(), ParseSimdCap(getenv("QX_SIMD")));
  EXPECT_EQ(GetSimdLevel(), eExpected);
  EXPECT_EQ(GetSimdLevel(), eExpected);  // decided once
  EXPECT_EQ(std::string(SimdLevelName(SimdLevel::kSse41)), "sse4.1");
#if !defined(__x86_64__)
  EXPECT_EQ(DetectSimdLevel(), SimdLevel::kPortable);
#endif
}

}  // namespace
