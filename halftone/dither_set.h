// The job's dither matrices: per plane 256 level patterns over one tile,
// loaded from dither-cache files ("QXCD") or taken from the built-in set.
#pragma once

#include <cstdint>

// Planes of a DitherSet.
constexpr int kPlaneK = 0;
constexpr int kPlaneC = 1;
constexpr int kPlaneM = 2;
constexpr int kPlaneY = 3;

// Matrix modes: bit 0 fine class, bit 1 toner save.
constexpr int kModeNormal = 0;
constexpr int kModeFine = 1;
constexpr int kModeNormalTonerSave = 2;
constexpr int kModeFineTonerSave = 3;

struct DitherPlane {
  uint16_t nWidth;        // pixels (normal modes) or 8 x cells (fine modes)
  uint16_t nHeight;       // rows
  uint32_t nLevelSize;    // bytes per level pattern
  const uint8_t* apLevels[256];
};

struct ScreenThresholds;

struct DitherSet {
  uint8_t byMode;
  uint8_t bColor;         // 1 four planes, 0 plane K only
  uint8_t bStatic;        // 1 built-in data (never freed), 0 loaded from files
  DitherPlane aPlanes[4];
  // The planes' threshold form for the vector screeners (halftone/screen_thresholds.h),
  // owned by the set; null: the portable screener serves every line.
  ScreenThresholds* pThresholds;
};

// The process's dither set, from OpenDitherSet to CloseDitherSet.
extern DitherSet* g_pDitherSet;

// File name of the cache file of (mode, plane), e.g. "0600-k_cache13.bin".
const char* GetDitherCacheName(int nMode, int nPlane);

// Opens the job's set from the cache files in pszLutDir (an absolute path
// ending with "/"; null or empty: none), falling back to the built-in
// screens. 0, or -1 when the set cannot be allocated.
int OpenDitherSet(int nMode, int bColor, const char* pszLutDir);
void CloseDitherSet();
int LoadDitherCacheFile(int nMode, int nPlane, const char* pszLutDir);  // 0, or -1 (plane left without data)
int LoadBuiltinDither(int nMode, int bColor);    // 0

// The built-in plane of (mode, plane), for tools and tests.
const DitherPlane& GetBuiltinDitherPlane(int nMode, int nPlane);
