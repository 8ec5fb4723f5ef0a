// The vector level of the process: what the CPU supports, capped by the
// environment variable QX_SIMD.
//
//   QX_SIMD=portable   the portable kernels only
//   QX_SIMD=sse4.1     at most the SSE4.1 kernels
//   QX_SIMD=avx2       at most the AVX2 kernels (the same as unset)
//
// The value is read once, at the first call of GetSimdLevel; an unset,
// empty or unknown value sets no cap. The cap never raises the level above
// what the CPU supports. Machines other than x86-64 always run portable.
#pragma once

enum class SimdLevel { kPortable = 0, kSse41 = 1, kAvx2 = 2 };

// The level of this process, decided once (thread-safe) and then constant.
SimdLevel GetSimdLevel();

// The highest level the CPU supports, without any cap (detected once).
SimdLevel DetectSimdLevel();

// The cap that a QX_SIMD value sets: kAvx2 (no cap) for null, empty or
// unknown values.
SimdLevel ParseSimdCap(const char* pszValue);

// eLevel limited to eCap.
SimdLevel CapSimdLevel(SimdLevel eLevel, SimdLevel eCap);

// "portable", "sse4.1" or "avx2".
const char* SimdLevelName(SimdLevel eLevel);
