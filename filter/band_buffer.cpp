// The band buffer and the memory behind it. The memory is mapped once per
// job, asked for in huge pages where the kernel offers them, and reused by
// every band of every page copy that fits in it.
#include "filter/band_buffer.h"

#include <cstdio>
#include <cstring>
#include <sys/mman.h>

// Mappings are made in whole huge pages, so that the kernel can back them
// with huge pages: a page raster then costs a few dozen page faults, not
// tens of thousands.
constexpr size_t kHugePageSize = 2u << 20;

// The band buffer in use, null between bands.
uint8_t* g_pBandBuffer = nullptr;
// Size of the band buffer in use.
size_t g_nBandBufferSize = 0;

// The reserved memory and its size.
static void* g_pBandStore = nullptr;
// Bytes mapped at g_pBandStore.
static size_t g_nBandStoreSize = 0;

static int MapBandStore(size_t nSize) {
  const size_t nMapSize = (nSize + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
  void* pStore = mmap(nullptr, nMapSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pStore == MAP_FAILED) return 1;
  // Only advice: without huge pages the buffer works the same, only slower.
  madvise(pStore, nMapSize, MADV_HUGEPAGE);
  g_pBandStore = pStore;
  g_nBandStoreSize = nMapSize;
  return 0;
}

int AllocBandBuffer(int32_t nRowBytes, int32_t nLines) {
  if (nRowBytes == 0) {
    fputs("Invalid Parameter(s).\n", stderr);
    return 1;
  }
  FreeBandBuffer();
  const size_t nSize = static_cast<size_t>(nRowBytes < 0 ? 0 : nRowBytes) *
                       static_cast<size_t>(nLines < 0 ? 0 : nLines);
  if (g_pBandStore == nullptr || g_nBandStoreSize < nSize) {
    ReleaseBandBuffer();
    if (MapBandStore(nSize > 0 ? nSize : 1) != 0) {
      fprintf(stderr, "%s%s", "ERROR: ", "Insufficient memory!\n");
      return 1;
    }
  }
  g_pBandBuffer = static_cast<uint8_t*>(g_pBandStore);
  g_nBandBufferSize = nSize;
  return 0;
}

void ClearBandTail(size_t nFilled) {
  if (g_pBandBuffer == nullptr || nFilled >= g_nBandBufferSize) return;
  memset(g_pBandBuffer + nFilled, 0, g_nBandBufferSize - nFilled);
}

void FreeBandBuffer() {
  g_pBandBuffer = nullptr;
  g_nBandBufferSize = 0;
}

void ReleaseBandBuffer() {
  FreeBandBuffer();
  if (g_pBandStore != nullptr) munmap(g_pBandStore, g_nBandStoreSize);
  g_pBandStore = nullptr;
  g_nBandStoreSize = 0;
}
