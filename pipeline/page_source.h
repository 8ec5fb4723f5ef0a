// Where a job's pages come from. The job loop asks "is there a next page?",
// then has the source fill the page buffer with that page's raster at the
// job's geometry. The PPM reader is one source; front ends bring their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/cancel_check.h"

// The page to fill: nLines lines of nWidth 8-bit RGB pixels, nStride bytes
// apart; white is 0xFF in every sample.
struct PageBuffer {
  uint8_t* pData = nullptr;
  int32_t nWidth = 0;
  int32_t nLines = 0;
  size_t nStride = 0;
};

struct PageSource {
  void* pContext = nullptr;
  // 1: a page follows; 0: no more pages; -1: the input is malformed.
  int (*pfnNextPage)(void* pContext) = nullptr;
  // Fills the page from its first byte on and returns the bytes filled; the
  // job loop completes the rest. Reading stops early when the job is
  // cancelled. 0 means no byte of the page could be read.
  size_t (*pfnReadPage)(void* pContext, const PageBuffer* pPage, const CancelCheck* pCancel) =
      nullptr;
};
