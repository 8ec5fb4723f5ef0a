// A job's dither set: opened at job start from the dither-cache files of
// the job's mode, or from the built-in matrices when any file of the job is
// missing or faulty (files and built-in data are never mixed), and released
// at job end. Nothing here is shared between sets.
#include <cstdlib>
#include <new>

#include "halftone/builtin_dither.h"
#include "halftone/dither_set.h"
#include "halftone/screen_thresholds.h"

constexpr int kLevelCount = 256;

// Frees the level block that a plane loaded from a file owns.
static void ReleasePlaneLevels(DitherPlane* pPlane) {
  free(const_cast<uint8_t*>(pPlane->apLevels[0]));
  *pPlane = DitherPlane{};
}

int OpenDitherSet(int nMode, int bColor, const char* pszLutDir, DitherSet** ppSet,
                  const DitherNotices* pNotices) {
  if (ppSet == nullptr) return -1;
  *ppSet = nullptr;
  if (nMode < 0 || nMode > 3) return -1;
  DitherSet* pSet = new (std::nothrow) DitherSet{};
  if (pSet == nullptr) return -1;
  pSet->byMode = static_cast<uint8_t>(nMode);
  pSet->bColor = bColor != 0 ? 1 : 0;
  pSet->bStatic = 0;

  const int nLastPlane = pSet->bColor ? kPlaneY : kPlaneK;
  for (int nPlane = kPlaneK; nPlane <= nLastPlane; ++nPlane) {
    if (LoadDitherCacheFile(pSet, nMode, nPlane, pszLutDir, pNotices) != 0) {
      for (int nLoaded = kPlaneK; nLoaded <= nPlane; ++nLoaded) {
        ReleasePlaneLevels(&pSet->aPlanes[nLoaded]);
      }
      pSet->bStatic = 1;
      break;
    }
  }
  if (pSet->bStatic) {
    LoadBuiltinDither(pSet, nMode, bColor);
  } else {
    BuildScreenThresholds(pSet);  // without it (no memory) every line is screened portably
  }
  *ppSet = pSet;
  return 0;
}

int LoadBuiltinDither(DitherSet* pSet, int nMode, int bColor) {
  if (pSet == nullptr || nMode < 0 || nMode > 3) return -1;
  ReleaseScreenThresholds(pSet);
  if (!pSet->bStatic) {
    for (DitherPlane& plane : pSet->aPlanes) ReleasePlaneLevels(&plane);
  }
  pSet->byMode = static_cast<uint8_t>(nMode);
  pSet->bColor = bColor != 0 ? 1 : 0;
  pSet->bStatic = 0;
  const int nLastPlane = pSet->bColor ? kPlaneY : kPlaneK;
  for (int nPlane = kPlaneK; nPlane <= nLastPlane; ++nPlane) {
    const DitherPlane& builtin = GetBuiltinDitherPlane(nMode, nPlane);
    DitherPlane& plane = pSet->aPlanes[nPlane];
    plane.nWidth = builtin.nWidth;
    plane.nHeight = builtin.nHeight;
    plane.nLevelSize = builtin.nLevelSize;
    for (int nLevel = 0; nLevel < kLevelCount; ++nLevel) {
      plane.apLevels[nLevel] = builtin.apLevels[0] + size_t{builtin.nLevelSize} * nLevel;
    }
  }
  pSet->bStatic = 1;
  BuildScreenThresholds(pSet);
  return 0;
}

void CloseDitherSet(DitherSet* pSet) {
  if (pSet == nullptr) return;
  ReleaseScreenThresholds(pSet);
  if (!pSet->bStatic) {
    for (DitherPlane& plane : pSet->aPlanes) ReleasePlaneLevels(&plane);
  }
  delete pSet;
}
