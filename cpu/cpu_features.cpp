// CPU feature detection and the QX_SIMD cap.
#include "cpu/cpu_features.h"

#include <cstdlib>
#include <cstring>

// On x86-64 the CPU is probed once through the compiler builtins, which need __builtin_cpu_init
// before __builtin_cpu_supports, and AVX2 is tested first so the highest supported level wins.
static SimdLevel QueryCpu() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return SimdLevel::kAvx2;
  if (__builtin_cpu_supports("sse4.1")) return SimdLevel::kSse41;
#endif
  return SimdLevel::kPortable;
}

SimdLevel DetectSimdLevel() {
  static const SimdLevel s_eCpu = QueryCpu();
  return s_eCpu;
}

SimdLevel ParseSimdCap(const char* pszValue) {
  // Null, empty and unmatched strings all give kAvx2, the top level, which therefore caps nothing.
  if (pszValue == nullptr) return SimdLevel::kAvx2;
  if (strcmp(pszValue, "portable") == 0) return SimdLevel::kPortable;
  if (strcmp(pszValue, "sse4.1") == 0) return SimdLevel::kSse41;
  return SimdLevel::kAvx2;
}

// Picks the lower level by enum order: a kAvx2 CPU capped at kSse41 gives kSse41, while a kSse41
// CPU capped at kAvx2 stays kSse41.
SimdLevel CapSimdLevel(SimdLevel eLevel, SimdLevel eCap) {
  return static_cast<int>(eLevel) < static_cast<int>(eCap) ? eLevel : eCap;
}

SimdLevel GetSimdLevel() {
  // A function-local static: initialised once, safely under concurrent first calls.
  static const SimdLevel s_eLevel = CapSimdLevel(DetectSimdLevel(), ParseSimdCap(getenv("QX_SIMD")));
  return s_eLevel;
}

const char* SimdLevelName(SimdLevel eLevel) {
  switch (eLevel) {
    case SimdLevel::kAvx2:
      return "avx2";
    case SimdLevel::kSse41:
      return "sse4.1";
    case SimdLevel::kPortable:
      break;
  }
  return "portable";
}
