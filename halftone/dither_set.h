// The job's dither matrices: per plane 256 level patterns over one tile,
// loaded from dither-cache files ("QXCD") or taken from the built-in set.
#pragma once

#include <cstdint>
#include <memory>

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

// File name of the cache file of (mode, plane), e.g. "0600-k_cache13.bin".
const char* GetDitherCacheName(int nMode, int nPlane);

// Where the notices of a set's files go ("Open LUT file ... failed!" and
// the like): to pfnNotice as the text alone, or without it to standard
// error as "INFO: " lines.
struct DitherNotices {
  void* pContext = nullptr;
  void (*pfnNotice)(void* pContext, const char* pszText) = nullptr;
};

// Makes a set from the cache files in pszLutDir (an absolute path ending
// with "/"; null or empty: none), falling back to the built-in screens, and
// hands it to *ppSet; the caller owns it until CloseDitherSet. 0, or -1 (and
// *ppSet null) for a bad mode or when the set cannot be allocated. Each set
// is its own: sets of several jobs may be open and read at once.
int OpenDitherSet(int nMode, int bColor, const char* pszLutDir, DitherSet** ppSet,
                  const DitherNotices* pNotices = nullptr);
// Frees the set and what it owns; null is allowed.
void CloseDitherSet(DitherSet* pSet);
// Fills plane nPlane of pSet from its cache file: 0, or -1 (plane left
// without data, and a notice said).
int LoadDitherCacheFile(DitherSet* pSet, int nMode, int nPlane, const char* pszLutDir,
                        const DitherNotices* pNotices = nullptr);
// Points every plane of pSet at the built-in screens of the mode: 0, or -1
// for a bad mode or no set.
int LoadBuiltinDither(DitherSet* pSet, int nMode, int bColor);

// Owns a set from OpenDitherSet.
struct DitherSetCloser {
  void operator()(DitherSet* pSet) const { CloseDitherSet(pSet); }
};
using DitherSetPtr = std::unique_ptr<DitherSet, DitherSetCloser>;

// The built-in plane of (mode, plane), for tools and tests.
const DitherPlane& GetBuiltinDitherPlane(int nMode, int nPlane);
