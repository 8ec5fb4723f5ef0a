// The fine-class line decoder on any bytes. Input: the line length (bytes 0
// and 1, little-endian, up to 8191), then the coded bytes. An accepted line
// must be level-reduced (every nibble 15 or even, as the coder leaves it);
// coded again it must decode to the same bytes.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "raster/nibble_line_coder.h"

namespace {

constexpr size_t kParamBytes = 2;
constexpr int kMaxLength = 8191;

bool IsReducedNibble(int nLevel) { return nLevel == 15 || nLevel % 2 == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize < kParamBytes) return 0;
  const int nLength = (pData[0] | (pData[1] << 8)) & kMaxLength;
  const uint8_t* pCoded = pData + kParamBytes;
  const int nCoded = static_cast<int>(nSize - kParamBytes);

  std::vector<uint8_t> abyLine(static_cast<size_t>(nLength));
  const int nResult = DecodeNibbleLine(nCoded > 0 ? pCoded : nullptr, nCoded,
                                       nLength > 0 ? abyLine.data() : nullptr, nLength);
  QX_FUZZ_CHECK(nResult == 0 || nResult == -1);
  if (nResult != 0) return 0;
  for (uint8_t by : abyLine) QX_FUZZ_CHECK(IsReducedNibble(by >> 4) && IsReducedNibble(by & 15));

  // Exactly the room the coder promises to stay within: the line's size.
  std::vector<uint8_t> abyCoded(static_cast<size_t>(nLength));
  uint8_t byChecksum = 0x3C;
  const int nRecoded = CompressNibbleLine(nLength > 0 ? abyLine.data() : nullptr,
                                          nLength > 0 ? abyCoded.data() : nullptr, nLength,
                                          &byChecksum);
  QX_FUZZ_CHECK(nRecoded >= 0 && nRecoded <= nLength);
  abyCoded.resize(static_cast<size_t>(nRecoded));
  uint8_t bySum = 0x3C;
  for (uint8_t by : abyCoded) bySum = static_cast<uint8_t>(bySum + by);
  QX_FUZZ_CHECK(bySum == byChecksum);

  std::vector<uint8_t> abyAgain(static_cast<size_t>(nLength));
  QX_FUZZ_CHECK(DecodeNibbleLine(abyCoded.empty() ? nullptr : abyCoded.data(),
                                 static_cast<int>(abyCoded.size()),
                                 nLength > 0 ? abyAgain.data() : nullptr, nLength) == 0);
  QX_FUZZ_CHECK(abyAgain == abyLine);
  return 0;
}
