// Blank-page test over a page raster: white is 0xFF in every sample.
#include "pipeline/blank_page.h"

#include <cstring>

namespace {

// Four white bytes.
constexpr uint32_t kWhiteWord = 0xFFFFFFFFu;

}  // namespace

bool IsBlankRaster(const uint8_t* pData, size_t nSize) {
  if (pData == nullptr) return false;
  size_t i = 0;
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
