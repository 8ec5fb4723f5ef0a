// The page memory: one mapping per job, in whole huge pages.
#include "pipeline/page_memory.h"

#include <cstdio>
#include <sys/mman.h>

namespace {

// Mappings are made in whole huge pages, so that the kernel can back them
// with huge pages: a page raster then costs a few dozen page faults, not
// tens of thousands.
constexpr size_t kHugePageSize = 2u << 20;

int MapStore(PageMemory* pMemory, size_t nSize) {
  const size_t nMapSize = (nSize + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
  void* pStore = mmap(nullptr, nMapSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pStore == MAP_FAILED) return 1;
  // Only advice: without huge pages the memory works the same, only slower.
  madvise(pStore, nMapSize, MADV_HUGEPAGE);
  pMemory->pStore = pStore;
  pMemory->nStoreSize = nMapSize;
  return 0;
}

}  // namespace

PageMemory::~PageMemory() { ReleasePageMemory(this); }

int AllocPageMemory(PageMemory* pMemory, int32_t nRowBytes, int32_t nLines,
                    const JobMessageOut* pMessages) {
  if (nRowBytes == 0) {
    ReportJobMessage(pMessages, JobMessage::PageMemoryRefused);
    return 1;
  }
  pMemory->pData = nullptr;
  pMemory->nSize = 0;
  const size_t nSize = static_cast<size_t>(nRowBytes < 0 ? 0 : nRowBytes) *
                       static_cast<size_t>(nLines < 0 ? 0 : nLines);
  if (pMemory->pStore == nullptr || pMemory->nStoreSize < nSize) {
    ReleasePageMemory(pMemory);
    if (MapStore(pMemory, nSize > 0 ? nSize : 1) != 0) {
      ReportJobMessage(pMessages, JobMessage::PageMemoryFailed);
      return 1;
    }
  }
  pMemory->pData = static_cast<uint8_t*>(pMemory->pStore);
  pMemory->nSize = nSize;
  return 0;
}

void ReleasePageMemory(PageMemory* pMemory) {
  if (pMemory->pStore != nullptr) munmap(pMemory->pStore, pMemory->nStoreSize);
  pMemory->pStore = nullptr;
  pMemory->nStoreSize = 0;
  pMemory->pData = nullptr;
  pMemory->nSize = 0;
}
