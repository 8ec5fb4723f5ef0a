// The normal-class line decoder on any bytes. Input: W (byte 0, taken mod 25,
// so that refused widths come too), D (byte 1, 1 to 64), the line length
// (bytes 2 and 3, little-endian, up to 4095), then the coded bytes. A line the
// decoder accepts is coded again and must decode to the same bytes.
#include <vector>

#include "fuzz/fuzz_support.h"
#include "raster/bit_line_coder.h"

namespace {

constexpr size_t kParamBytes = 4;
constexpr int kMaxLength = 4095;

// The coder's output: within its bound, and the checksum grows by its bytes.
std::vector<uint8_t> Code(const std::vector<uint8_t>& abyLine, int nBits, int nHistory) {
  const int nLength = static_cast<int>(abyLine.size());
  const int nBound = BitLineCodedBound(nLength, nBits);
  QX_FUZZ_CHECK(nBound >= nLength);
  std::vector<uint8_t> abyCoded(static_cast<size_t>(nBound));
  uint8_t byChecksum = 0xA5;
  const int nCoded = CompressBitLine(abyLine.data(), abyCoded.data(), nLength, &byChecksum, nBits,
                                     nHistory);
  QX_FUZZ_CHECK(nCoded >= 0 && nCoded <= nBound);
  abyCoded.resize(static_cast<size_t>(nCoded));
  uint8_t bySum = 0xA5;
  for (uint8_t by : abyCoded) bySum = static_cast<uint8_t>(bySum + by);
  QX_FUZZ_CHECK(bySum == byChecksum);
  return abyCoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  if (nSize < kParamBytes) return 0;
  const int nBits = pData[0] % 25;
  const int nHistory = 1 + pData[1] % 64;
  const int nLength = (pData[2] | (pData[3] << 8)) & kMaxLength;
  const bool bValidWidth = nBits >= 1 && nBits % 8 != 7;
  // The coded bytes stay where they are: the end of the input is the end of
  // its buffer, so a read past them is caught.
  const uint8_t* pCoded = pData + kParamBytes;
  const int nCoded = static_cast<int>(nSize - kParamBytes);

  std::vector<uint8_t> abyLine(static_cast<size_t>(nLength));
  const int nResult = DecodeBitLine(nCoded > 0 ? pCoded : nullptr, nCoded,
                                    nLength > 0 ? abyLine.data() : nullptr, nLength, nBits, nHistory);
  QX_FUZZ_CHECK(nResult == 0 || nResult == -1);
  if (!bValidWidth) QX_FUZZ_CHECK(nResult == -1);
  if (nResult != 0) return 0;

  const std::vector<uint8_t> abyCoded = Code(abyLine, nBits, nHistory);
  std::vector<uint8_t> abyAgain(static_cast<size_t>(nLength));
  QX_FUZZ_CHECK(DecodeBitLine(abyCoded.empty() ? nullptr : abyCoded.data(),
                              static_cast<int>(abyCoded.size()),
                              nLength > 0 ? abyAgain.data() : nullptr, nLength, nBits,
                              nHistory) == 0);
  QX_FUZZ_CHECK(abyAgain == abyLine);
  return 0;
}
