// Dither-cache files ("QXCD"): their names and the loader that fills one
// plane of a dither set from the printer's lut/ directory or,
// failing that, from the working directory.
//
// Layout, little-endian: "QXCD", the type digit '0' or '1', one byte not
// interpreted, tile width and height (16 bits each), then the 256 level
// patterns of ceil(width x height / 8) bytes each, level 0 first.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "halftone/dither_set.h"
#include "halftone/screen_thresholds.h"

constexpr long kHeaderSize = 10;
constexpr size_t kPathBufSize = 1024;
constexpr int kLevelCount = 256;
constexpr uint16_t kMinFineWidth = 8;   // one whole cell per tile row
constexpr const char* kDitherCacheNames[4][4] = {
    {"0600-k_cache13.bin", "0600-c_cache13.bin", "0600-m_cache13.bin", "0600-y_cache13.bin"},
    {"capt-k_cache13.bin", "capt-c_cache13.bin", "capt-m_cache13.bin", "capt-y_cache13.bin"},
    {"0600-k-TS_cache13.bin", "0600-c-TS_cache13.bin", "0600-m-TS_cache13.bin",
     "0600-y-TS_cache13.bin"},
    {"capt-k-TS_cache13.bin", "capt-c-TS_cache13.bin", "capt-m-TS_cache13.bin",
     "capt-y-TS_cache13.bin"},
};

namespace {

struct FileCloser {
  void operator()(FILE* pFile) const { fclose(pFile); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

struct MallocFree {
  void operator()(uint8_t* pBlock) const { free(pBlock); }
};
using BlockPtr = std::unique_ptr<uint8_t, MallocFree>;

}  // namespace

const char* GetDitherCacheName(int nMode, int nPlane) {
  if (nMode < 0 || nMode > 3 || nPlane < 0 || nPlane > 3) return nullptr;
  return kDitherCacheNames[nMode][nPlane];
}

// Says a notice: to the caller's function, or as an "INFO: " line.
static void Notice(const DitherNotices* pNotices, const char* pszFormat, ...)
    __attribute__((format(printf, 2, 3)));
static void Notice(const DitherNotices* pNotices, const char* pszFormat, ...) {
  char szText[kPathBufSize + 96];
  va_list args;
  va_start(args, pszFormat);
  vsnprintf(szText, sizeof szText, pszFormat, args);
  va_end(args);
  if (pNotices != nullptr && pNotices->pfnNotice != nullptr) {
    pNotices->pfnNotice(pNotices->pContext, szText);
  } else {
    fprintf(stderr, "INFO: %s\n", szText);
  }
}

// Joins directory and file name into szPath; false (and nothing usable) when
// the result would not fit: a shortened path could name another file.
static bool JoinPath(char (&szPath)[kPathBufSize], const char* pszDir, const char* pszName) {
  size_t nDir = strnlen(pszDir, kPathBufSize);
  size_t nName = strlen(pszName);
  if (nDir >= kPathBufSize || nDir + nName >= kPathBufSize) {
    szPath[0] = '\0';
    return false;
  }
  memcpy(szPath, pszDir, nDir);
  memcpy(szPath + nDir, pszName, nName + 1);
  return true;
}

int LoadDitherCacheFile(DitherSet* pSet, int nMode, int nPlane, const char* pszLutDir,
                        const DitherNotices* pNotices) {
  const char* pszName = GetDitherCacheName(nMode, nPlane);
  if (pszName == nullptr || pSet == nullptr) return -1;
  ReleaseScreenThresholds(pSet);  // the plane changes: rebuilt when the set is complete
  DitherPlane& plane = pSet->aPlanes[nPlane];

  char szLutPath[kPathBufSize];
  // Only the printer's own directory is searched: a relative name would be
  // looked up in whatever directory the job runs in.
  const bool bLutPath = pszLutDir != nullptr && pszLutDir[0] != '\0' &&
                        JoinPath(szLutPath, pszLutDir, pszName);
  FilePtr pFile(bLutPath ? fopen(szLutPath, "rb") : nullptr);
  if (!pFile) {
    Notice(pNotices, "Open LUT file %s failed!", pszName);
    return -1;
  }
  // The notices name the lut/ path, whichever candidate was opened.
  const char* pszShown = bLutPath ? szLutPath : pszName;

  long nLength = -1;
  if (fseek(pFile.get(), 0, SEEK_END) == 0) nLength = ftell(pFile.get());
  if (nLength <= kHeaderSize) {
    Notice(pNotices, "incorrect LUT file length! %s", pszShown);
    return -1;
  }
  uint8_t abyHeader[kHeaderSize];
  if (fseek(pFile.get(), 0, SEEK_SET) != 0 ||
      fread(abyHeader, 1, sizeof(abyHeader), pFile.get()) != sizeof(abyHeader)) {
    Notice(pNotices, "Reading file header error! %s", pszShown);
    return -1;
  }
  if (memcmp(abyHeader, "QXCD", 4) != 0) {
    Notice(pNotices, "The file %s is not a Dither Cache Data file!", pszShown);
    return -1;
  }
  if (abyHeader[4] != '0' && abyHeader[4] != '1') {
    Notice(pNotices, "Read the wrong Dither Type data file! %s", pszShown);
    return -1;
  }
  const uint16_t nWidth = static_cast<uint16_t>(abyHeader[6] | (abyHeader[7] << 8));
  const uint16_t nHeight = static_cast<uint16_t>(abyHeader[8] | (abyHeader[9] << 8));
  // At most 65535 x 65535 bits per level: every product fits 64 bits.
  const uint64_t nLevelSize = (uint64_t{nWidth} * nHeight + 7) / 8;
  const uint64_t nDataSize = static_cast<uint64_t>(nLength - kHeaderSize);
  const bool bFine = (nMode & 1) != 0;
  if (nWidth == 0 || nHeight == 0 || (bFine && nWidth < kMinFineWidth) ||
      nDataSize != kLevelCount * nLevelSize) {
    Notice(pNotices, "Incorrect Data size in file! %s", pszShown);
    return -1;
  }
  BlockPtr pBlock(static_cast<uint8_t*>(malloc(nDataSize)));
  if (!pBlock) {
    Notice(pNotices, "Insufficient memory!");
    return -1;
  }
  if (fread(pBlock.get(), 1, nDataSize, pFile.get()) != nDataSize) {
    Notice(pNotices, "Read data error! %s", pszShown);
    plane.apLevels[0] = nullptr;
    return -1;
  }
  plane.nWidth = nWidth;
  plane.nHeight = nHeight;
  plane.nLevelSize = static_cast<uint32_t>(nLevelSize);
  uint8_t* pLevels = pBlock.release();
  for (int nLevel = 0; nLevel < kLevelCount; ++nLevel) {
    plane.apLevels[nLevel] = pLevels + nLevelSize * nLevel;
  }
  return 0;
}
