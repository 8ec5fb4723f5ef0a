// The memory that holds one page's RGB raster. It is mapped once per job,
// asked for in huge pages where the kernel offers them, and reused by every
// page copy that fits in it (a page raster is about 100 MB, and mapping it
// afresh for every page copy costs more than converting a text page).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/job_messages.h"

struct PageMemory {
  void* pStore = nullptr;   // the mapping
  size_t nStoreSize = 0;    // bytes mapped
  uint8_t* pData = nullptr; // the page in use
  size_t nSize = 0;         // its bytes

  PageMemory() = default;
  PageMemory(const PageMemory&) = delete;
  PageMemory& operator=(const PageMemory&) = delete;
  ~PageMemory();
};

// Makes pMemory->pData hold nRowBytes x nLines bytes. Its content is
// whatever the last page left: the caller fills it and clears the rest.
// Returns 0, or 1 with a message to pMessages (null: standard error).
int AllocPageMemory(PageMemory* pMemory, int32_t nRowBytes, int32_t nLines,
                    const JobMessageOut* pMessages = nullptr);

// Gives the memory back.
void ReleasePageMemory(PageMemory* pMemory);
