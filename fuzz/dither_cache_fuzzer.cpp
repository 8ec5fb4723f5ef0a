// Dither-cache files: the set opened from a file of any bytes (the same file
// under every plane's name), checked against the file layout, then lines
// screened with it. The byte after the type digit, which the loader passes
// over, picks the matrix mode, colour or K only, and the first line number.
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/device_context.h"
#include "fuzz/fuzz_support.h"
#include "halftone/dither_set.h"
#include "halftone/screen_line.h"

namespace {

constexpr size_t kHeaderSize = 10;
constexpr size_t kLevelCount = 256;
constexpr int kLineWidth = 333;  // pixels: several tile rows, no whole last byte
constexpr int kModes = 4;
constexpr int kPlanes = 4;

// Every cache file name of the lut directory leads to the one input file.
// The lut directory the harness loads from.
std::string& LutDir() {
  static std::string s_sLutDir;
  return s_sLutDir;
}

const std::string& LutInput() {
  static const std::string s_sInput = [] {
    const std::string sDir = FuzzScratchDir() + "/";
    const std::string sInput = sDir + "input.bin";
    for (int nMode = 0; nMode < kModes; ++nMode) {
      for (int nPlane = 0; nPlane < kPlanes; ++nPlane) {
        const std::string sLink = sDir + GetDitherCacheName(nMode, nPlane);
        QX_FUZZ_CHECK(symlink("input.bin", sLink.c_str()) == 0);
      }
    }
    LutDir() = sDir;
    return sInput;
  }();
  return s_sInput;
}

// Whether the layout takes the bytes for a matrix of the mode.
bool IsSoundFile(const uint8_t* pData, size_t nSize, int nMode) {
  if (nSize <= kHeaderSize || memcmp(pData, "QXCD", 4) != 0) return false;
  if (pData[4] != '0' && pData[4] != '1') return false;
  const uint64_t nWidth = pData[6] | (pData[7] << 8);
  const uint64_t nHeight = pData[8] | (pData[9] << 8);
  if (nWidth == 0 || nHeight == 0 || ((nMode & 1) != 0 && nWidth < 8)) return false;
  return nSize - kHeaderSize == kLevelCount * ((nWidth * nHeight + 7) / 8);
}

struct Runs {
  std::vector<uint8_t> abyC, abyM, abyY, abyK;
  std::vector<uint16_t> anLengths;
};

// Runs over the whole line from the bytes after the header: short runs and
// single pixels (eight of them make the photographic path), zero lengths,
// white runs and every level, then what is left of the line as one run.
Runs MakeRuns(const uint8_t* pData, size_t nSize) {
  Runs runs;
  int nLeft = kLineWidth;
  for (size_t i = kHeaderSize; i + 1 < nSize && nLeft > 0 && runs.anLengths.size() < 400; i += 2) {
    const uint8_t byLength = pData[i];
    const uint8_t byLevel = pData[i + 1];
    const int nLength = byLength < 0x40 ? 1 : byLength % 24;
    const bool bWhite = (byLength & 0x30) == 0x30;
    runs.anLengths.push_back(static_cast<uint16_t>(nLength));
    runs.abyK.push_back(bWhite ? 0 : byLevel);
    runs.abyC.push_back(bWhite ? 0 : static_cast<uint8_t>(byLevel ^ 0x55));
    runs.abyM.push_back(bWhite ? 0 : static_cast<uint8_t>(byLevel + 17));
    runs.abyY.push_back(bWhite ? 0 : static_cast<uint8_t>(255 - byLevel));
    nLeft -= nLength;
  }
  runs.anLengths.push_back(static_cast<uint16_t>(nLeft > 0 ? nLeft : 1));
  for (auto* pv : {&runs.abyC, &runs.abyM, &runs.abyY, &runs.abyK}) pv->push_back(0x80);
  return runs;
}

// Screens line y into exact-size plane lines (so that a byte written past a
// line is caught) and checks the flags against the ink in the lines.
void ScreenOneLine(const DitherSet* pSet, const Runs& runs, int y, bool bFine, bool bColor) {
  const size_t nLineBytes = bFine ? (kLineWidth + 1) / 2 : (kLineWidth + 7) / 8;
  std::vector<uint8_t> aLines[kPlanes];
  for (auto& line : aLines) line.assign(nLineBytes, 0);
  ColorState color{};
  color.bColor = bColor ? 1 : 0;
  color.bFineClass = bFine ? 1 : 0;
  color.pDitherSet = pSet;
  const uint8_t byFlags =
      ScreenLine(&color, runs.abyC.data(), runs.abyM.data(), runs.abyY.data(), runs.abyK.data(),
                 runs.anLengths.data(), static_cast<int32_t>(runs.anLengths.size()), y, kLineWidth,
                 aLines[kPlaneC].data(), aLines[kPlaneM].data(), aLines[kPlaneY].data(),
                 aLines[kPlaneK].data());
  uint8_t byInk = 0;
  for (int p = 0; p < kPlanes; ++p) {
    for (uint8_t by : aLines[p]) {
      if (by != 0) byInk |= static_cast<uint8_t>(1u << p);
    }
  }
  QX_FUZZ_CHECK(byFlags == byInk);
  if (!bColor) QX_FUZZ_CHECK((byInk & ~kFlagK) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const std::string& sInput = LutInput();
  if (WriteScratchFile("input.bin", pData, nSize) != sInput) return 0;
  const uint8_t bySelect = nSize > 5 ? pData[5] : 0;
  const int nMode = bySelect & 3;
  const bool bColor = (bySelect & 4) != 0;
  const bool bFine = (nMode & 1) != 0;

  DitherSet* pRaw = nullptr;
  QX_FUZZ_CHECK(OpenDitherSet(nMode, bColor ? 1 : 0, LutDir().c_str(), &pRaw) == 0);
  const DitherSetPtr pSet(pRaw);
  QX_FUZZ_CHECK(pSet != nullptr && pSet->byMode == nMode);
  const bool bSound = IsSoundFile(pData, nSize, nMode);
  // A sound file is taken for every plane, any other gives the built-in set.
  QX_FUZZ_CHECK(pSet->bStatic == (bSound ? 0 : 1));
  const DitherPlane& k = pSet->aPlanes[kPlaneK];
  if (bSound) {
    const int nLastPlane = bColor ? kPlaneY : kPlaneK;
    for (int p = kPlaneK; p <= nLastPlane; ++p) {
      const DitherPlane& plane = pSet->aPlanes[p];
      QX_FUZZ_CHECK(plane.nWidth == (pData[6] | (pData[7] << 8)));
      QX_FUZZ_CHECK(plane.nHeight == (pData[8] | (pData[9] << 8)));
      QX_FUZZ_CHECK(plane.nLevelSize * kLevelCount == nSize - kHeaderSize);
      QX_FUZZ_CHECK(memcmp(plane.apLevels[255], pData + nSize - plane.nLevelSize,
                           plane.nLevelSize) == 0);
    }
  }

  const Runs runs = MakeRuns(pData, nSize);
  for (int y : {bySelect >> 3, k.nHeight - 1, int{k.nHeight}}) {
    ScreenOneLine(pSet.get(), runs, y, bFine, bColor);
  }
  return 0;
}
