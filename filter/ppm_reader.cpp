// Reader of the raw PPM ("P6") page headers: the header's form and the
// page's size.
#include "filter/ppm_reader.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "settings_store/qxfiletool.h"

namespace {

// Tokens of a header: magic, width, height, maximum sample value.
constexpr int kHeaderTokens = 4;

bool IsPpmSpace(int ch) {
  return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

// strtol semantics on a NUL-terminated token of at most kPpmTokenMax digits;
// the value is clamped to the int range.
int TokenToInt(const char* pszToken) {
  const long nValue = strtol(pszToken, nullptr, 10);
  if (nValue > 0x7FFFFFFFL) return 0x7FFFFFFF;
  if (nValue < -0x7FFFFFFFL - 1) return -0x7FFFFFFF - 1;
  return static_cast<int>(nValue);
}

}  // namespace

int ReadPpmHeader(FILE* pInput, PpmHeader* pHeader) {
  std::array<char, kPpmTokenMax + 1> achToken{};
  int nTokenLen = 0;
  int nTokenIndex = 0;
  bool bReadAny = false;
  bool bInComment = false;
  std::array<int, kHeaderTokens> anValues{};

  for (;;) {
    const int ch = fgetc(pInput);
    if (ch == EOF) return bReadAny ? -1 : 1;
    bReadAny = true;

    if (bInComment) {
      if (ch == '\n' || ch == '\r') bInComment = false;
      continue;
    }
    if (ch == '#' && nTokenLen == 0) {
      bInComment = true;
      continue;
    }
    if (!IsPpmSpace(ch)) {
      if (nTokenLen == kPpmTokenMax) return -1;
      achToken[nTokenLen++] = static_cast<char>(ch);
      continue;
    }

    if (nTokenLen == 0) return -1;
    achToken[nTokenLen] = '\0';
    if (nTokenIndex == 0) {
      // The whole token, NUL bytes included, must be the magic.
      if (nTokenLen != 2 || memcmp(achToken.data(), "P6", 2) != 0) return -1;
    } else {
      anValues[nTokenIndex] = TokenToInt(achToken.data());
    }
    ++nTokenIndex;
    if (nTokenIndex == kHeaderTokens) {
      DebugTrace("PPM Header:width(%d) length(%d) maxColor(%d)\n", anValues[1], anValues[2],
                 anValues[3]);
      if (pHeader != nullptr) {
        pHeader->nWidth = anValues[1];
        pHeader->nHeight = anValues[2];
      }
      return 0;
    }
    achToken.fill('\0');
    nTokenLen = 0;
  }
}

int ReadPpmHeader(FILE* pInput) {
  return ReadPpmHeader(pInput, nullptr);
}
