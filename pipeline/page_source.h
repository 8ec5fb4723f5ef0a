// Where a job's pages come from. The job loop asks "is there a next page?",
// then has the source fill that page's raster at the job's geometry, a few
// lines at a time from the top, into buffers of its own choosing. The PPM
// reader is one source; front ends bring their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/cancel_check.h"

// Lines of the page to fill: nLines lines of nWidth 8-bit RGB pixels,
// nStride bytes apart, that are lines nFirstLine onward of a page of
// nPageLines lines; white is 0xFF in every sample.
struct PageBuffer {
  uint8_t* pData = nullptr;
  int32_t nWidth = 0;
  int32_t nLines = 0;
  size_t nStride = 0;
  int32_t nFirstLine = 0;
  int32_t nPageLines = 0;
};

struct PageSource {
  void* pContext = nullptr;
  // 1: a page follows; 0: no more pages; -1: the input is malformed.
  int (*pfnNextPage)(void* pContext) = nullptr;
  // Fills the next lines of the page, in order from line 0 to the last, and
  // returns the bytes filled from the first byte on. Fewer than asked means
  // the page ended early: the job loop completes it with white and asks no
  // more of it. 0 for the first lines means no byte of the page could be
  // read. Reading stops early when the job is cancelled. Once the page's
  // last line is filled, the source is at the end of the page.
  size_t (*pfnReadLines)(void* pContext, const PageBuffer* pLines, const CancelCheck* pCancel) =
      nullptr;
};
