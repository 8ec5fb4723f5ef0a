// PPM page headers: ReadPpmHeader on any bytes. The result is 1 exactly for
// an empty input; after a 0 the stream stands right after the header (four
// tokens, the first exactly "P6", the last one ended by one
// whitespace byte) and the page size is what the header's second and third
// tokens say. Reading without the size gives the same result and position.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "filter/ppm_reader.h"
#include "fuzz/fuzz_support.h"

namespace {

bool IsHeaderSpace(unsigned char ch) {
  return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

// Tokens of the header text, outside comments: a "#" that starts a token
// runs to the next line feed or carriage return.
std::vector<std::string> HeaderTokens(const uint8_t* pData, size_t nSize) {
  std::vector<std::string> asTokens;
  std::string sToken;
  bool bInComment = false;
  for (size_t i = 0; i < nSize; ++i) {
    const unsigned char ch = pData[i];
    if (bInComment) {
      bInComment = ch != '\n' && ch != '\r';
    } else if (ch == '#' && sToken.empty()) {
      bInComment = true;
    } else if (IsHeaderSpace(ch)) {
      if (!sToken.empty()) asTokens.push_back(sToken);
      sToken.clear();
    } else {
      sToken += static_cast<char>(ch);
    }
  }
  if (!sToken.empty()) asTokens.push_back(sToken);
  return asTokens;
}

// The header's number: its leading decimal digits as strtol reads them,
// clamped to the int range.
int HeaderNumber(const std::string& sToken) {
  const long nValue = strtol(sToken.c_str(), nullptr, 10);
  if (nValue > 0x7FFFFFFFL) return 0x7FFFFFFF;
  if (nValue < -0x7FFFFFFFL - 1) return -0x7FFFFFFF - 1;
  return static_cast<int>(nValue);
}

struct Stream {
  std::vector<char> achBuffer;
  FILE* pFile = nullptr;
  Stream(const uint8_t* pData, size_t nSize) : achBuffer(pData, pData + nSize) {
    achBuffer.push_back('\0');   // a valid buffer even for no input
    pFile = fmemopen(achBuffer.data(), nSize, "rb");
  }
  ~Stream() {
    if (pFile != nullptr) fclose(pFile);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  Stream stream(pData, nSize);
  QX_FUZZ_CHECK(stream.pFile != nullptr);
  PpmHeader header;
  header.nWidth = -7;
  header.nHeight = -7;
  const int nResult = ReadPpmHeader(stream.pFile, &header);
  QX_FUZZ_CHECK(nResult == 0 || nResult == 1 || nResult == -1);
  QX_FUZZ_CHECK((nResult == 1) == (nSize == 0));
  const long nConsumed = ftell(stream.pFile);

  Stream again(pData, nSize);
  QX_FUZZ_CHECK(again.pFile != nullptr);
  QX_FUZZ_CHECK(ReadPpmHeader(again.pFile) == nResult);
  QX_FUZZ_CHECK(ftell(again.pFile) == nConsumed);

  if (nResult != 0) return 0;
  QX_FUZZ_CHECK(nConsumed > 0 && static_cast<size_t>(nConsumed) <= nSize);
  const size_t nHeaderSize = static_cast<size_t>(nConsumed);
  // The header ends with the whitespace byte after its fourth token.
  QX_FUZZ_CHECK(IsHeaderSpace(pData[nHeaderSize - 1]));
  const std::vector<std::string> asTokens = HeaderTokens(pData, nHeaderSize - 1);
  QX_FUZZ_CHECK(asTokens.size() == 4);
  QX_FUZZ_CHECK(asTokens[0] == "P6");
  for (const std::string& sToken : asTokens) {
    QX_FUZZ_CHECK(sToken.size() <= static_cast<size_t>(kPpmTokenMax));
  }
  QX_FUZZ_CHECK(header.nWidth == HeaderNumber(asTokens[1]));
  QX_FUZZ_CHECK(header.nHeight == HeaderNumber(asTokens[2]));
  return 0;
}
