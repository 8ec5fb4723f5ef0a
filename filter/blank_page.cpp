// Blank-page test over the band buffer: white is 0xFF in every sample.
#include "filter/blank_page.h"

#include <cstdint>
#include <cstring>

#include "filter/job_loop.h"
#include "src_header/qxfiletool.h"

namespace {

// Four white bytes.
constexpr uint32_t kWhiteWord = 0xFFFFFFFFu;

bool IsAllWhite(const uint8_t* pData, size_t nSize) {
  size_t i = 0;
  // Compares four bytes at a time, copied with memcpy so the buffer needs no alignment; the second
  // loop checks the up to three bytes left. An empty range counts as white.
  for (; i + sizeof(uint32_t) <= nSize; i += sizeof(uint32_t)) {
    uint32_t dwWord;
    memcpy(&dwWord, pData + i, sizeof dwWord);
    if (dwWord != kWhiteWord) return false;
  }
  for (; i < nSize; ++i) {
    if (pData[i] != 0xFF) return false;
  }
  return true;
}

}  // namespace

int IsBlankPage(FilterJob* pJob, JobState* pState) {
  const char* pszKey = GetSelectedKey("QXSkipBlank");
  if (pszKey == nullptr) return 0;
  // The skipped bit is cleared before the test, so a previous copy's flag never carries over; with
  // no QXSkipBlank key it is left as it was.
  pState->nPageFlags = static_cast<int16_t>(pState->nPageFlags & ~kPageSkipped);
  if (strcmp(pszKey, "ON") != 0) return 0;

  // A negative height or row width counts as 0, and a size of 0 tests as white, so such a page is
  // marked skipped.
  size_t nSize = static_cast<size_t>(pJob->nImageHeight > 0 ? pJob->nImageHeight : 0) *
                 static_cast<size_t>(pJob->nRowBytes > 0 ? pJob->nRowBytes : 0);
  // Never look past the band buffer.
  if (g_pBandBuffer == nullptr) return 0;
  if (nSize > g_nBandBufferSize) nSize = g_nBandBufferSize;
  if (!IsAllWhite(g_pBandBuffer, nSize)) return 0;
  pState->nPageFlags = static_cast<int16_t>(pState->nPageFlags | kPageSkipped);
  return 1;
}
