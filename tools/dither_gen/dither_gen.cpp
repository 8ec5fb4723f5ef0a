// dither_gen: builds the filter's built-in dither matrices from the readable
// screen description (halftone/matrices/screens.txt) at build time.
//
//   dither_gen <screens.txt> <output.cpp>
//
// For each mode and plane it orders the tile's pixels into one clustered-dot
// threshold order (a rational-tangent screen with a "euclid" spot, the cells
// taking turns in a spread-out order), then cuts the 256 level patterns from
// that order along the linear tone curve, and writes them as C++ tables that
// define g_aBuiltinDither. The output depends only on the description.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

constexpr int kModeCount = 4;
constexpr int kPlaneCount = 4;
constexpr int kLevelCount = 256;
constexpr int kMaxLevel = 255;
constexpr int kFineMaxCell = 15;
constexpr int kMaxTileSide = 1024;
constexpr int kLineBufSize = 1024;
constexpr char kPlaneLetters[kPlaneCount + 1] = "KCMY";

struct ScreenDesc {
  int nMode;
  int nPlane;
  int nTileW;      // pixels
  int nTileH;      // pixels
  int nVecA;       // cell vector (a, b) in pixels
  int nVecB;
  int nCoverage;   // percent of the tile at level 255
  bool bSeen;
};

// One pixel of the tile with its place in the screen.
struct TilePixel {
  int nIndex;      // y * width + x
  int64_t nSpot;   // spot value, smaller prints first
  int nOffU;       // offset from the dot centre in lattice units x 2d
  int nOffV;
  int nCell;       // index of the cell (dot) the pixel belongs to
};

struct FileCloser {
  void operator()(FILE* pFile) const { fclose(pFile); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

static bool IsFineMode(int nMode) { return (nMode & 1) != 0; }

// Reads an unsigned decimal number from the front of sv; false if none.
static bool TakeNumber(std::string_view& sv, int* pnValue) {
  size_t nPos = 0;
  long lValue = 0;
  while (nPos < sv.size() && sv[nPos] >= '0' && sv[nPos] <= '9') {
    lValue = lValue * 10 + (sv[nPos] - '0');
    if (lValue > 1000000) return false;
    ++nPos;
  }
  if (nPos == 0) return false;
  sv.remove_prefix(nPos);
  *pnValue = static_cast<int>(lValue);
  return true;
}

static bool TakeChar(std::string_view& sv, char ch) {
  if (sv.empty() || sv.front() != ch) return false;
  sv.remove_prefix(1);
  return true;
}

// Splits a line into blank-separated fields.
static std::vector<std::string_view> SplitFields(std::string_view sv) {
  std::vector<std::string_view> vFields;
  size_t nPos = 0;
  while (nPos < sv.size()) {
    while (nPos < sv.size() && (sv[nPos] == ' ' || sv[nPos] == '\t')) ++nPos;
    size_t nStart = nPos;
    while (nPos < sv.size() && sv[nPos] != ' ' && sv[nPos] != '\t') ++nPos;
    if (nPos > nStart) vFields.push_back(sv.substr(nStart, nPos - nStart));
  }
  return vFields;
}

// Parses one description line; returns an error text or nullptr.
static const char* ParseScreenLine(std::string_view svLine, ScreenDesc* pDesc) {
  std::vector<std::string_view> vFields = SplitFields(svLine);
  if (vFields.size() != 7) return "expected 7 fields: mode plane tile vector spot coverage curve";
  std::string_view sv = vFields[0];
  if (!TakeNumber(sv, &pDesc->nMode) || !sv.empty() || pDesc->nMode >= kModeCount) {
    return "mode must be 0, 1, 2 or 3";
  }
  const char* pPlane = vFields[1].size() == 1 ? strchr(kPlaneLetters, vFields[1][0]) : nullptr;
  if (pPlane == nullptr || *pPlane == '\0') return "plane must be K, C, M or Y";
  pDesc->nPlane = static_cast<int>(pPlane - kPlaneLetters);
  sv = vFields[2];
  if (!TakeNumber(sv, &pDesc->nTileW) || !TakeChar(sv, 'x') || !TakeNumber(sv, &pDesc->nTileH) ||
      !sv.empty() || pDesc->nTileW < 1 || pDesc->nTileH < 1 || pDesc->nTileW > kMaxTileSide ||
      pDesc->nTileH > kMaxTileSide) {
    return "tile must be WxH with sides 1..1024";
  }
  sv = vFields[3];
  if (!TakeNumber(sv, &pDesc->nVecA) || !TakeChar(sv, ',') || !TakeNumber(sv, &pDesc->nVecB) ||
      !sv.empty() || pDesc->nVecA + pDesc->nVecB == 0 || pDesc->nVecA > 64 || pDesc->nVecB > 64) {
    return "vector must be a,b with 0 <= a, b <= 64, not both 0";
  }
  if (vFields[4] != "euclid") return "spot must be euclid";
  sv = vFields[5];
  if (!TakeNumber(sv, &pDesc->nCoverage) || !sv.empty() || pDesc->nCoverage < 1 ||
      pDesc->nCoverage > 100) {
    return "coverage must be 1..100";
  }
  if (vFields[6] != "linear") return "curve must be linear";
  int nArea = pDesc->nVecA * pDesc->nVecA + pDesc->nVecB * pDesc->nVecB;
  int nGcd = std::gcd(pDesc->nVecA, pDesc->nVecB);
  if ((pDesc->nTileW * nGcd) % nArea != 0 || (pDesc->nTileH * nGcd) % nArea != 0) {
    return "the tile does not hold whole cells of this vector";
  }
  if (IsFineMode(pDesc->nMode) && pDesc->nTileW * 8 > 0xFFFF) return "fine tile too wide";
  return nullptr;
}

// Reads the description; every mode and plane must appear exactly once.
static bool ReadScreenFile(const char* pszPath, ScreenDesc aDesc[kModeCount][kPlaneCount]) {
  FilePtr pFile(fopen(pszPath, "r"));
  if (!pFile) {
    fprintf(stderr, "dither_gen: cannot open %s\n", pszPath);
    return false;
  }
  char szLine[kLineBufSize];
  int nLineNo = 0;
  while (fgets(szLine, sizeof(szLine), pFile.get()) != nullptr) {
    ++nLineNo;
    std::string_view sv(szLine);
    while (!sv.empty() && (sv.back() == '\n' || sv.back() == '\r')) sv.remove_suffix(1);
    size_t nHash = sv.find('#');
    if (nHash != std::string_view::npos) sv = sv.substr(0, nHash);
    if (SplitFields(sv).empty()) continue;
    ScreenDesc desc{};
    const char* pszErr = ParseScreenLine(sv, &desc);
    if (pszErr != nullptr) {
      fprintf(stderr, "%s:%d: %s\n", pszPath, nLineNo, pszErr);
      return false;
    }
    ScreenDesc& slot = aDesc[desc.nMode][desc.nPlane];
    if (slot.bSeen) {
      fprintf(stderr, "%s:%d: mode %d plane %c given twice\n", pszPath, nLineNo, desc.nMode,
              kPlaneLetters[desc.nPlane]);
      return false;
    }
    desc.bSeen = true;
    slot = desc;
  }
  for (int nMode = 0; nMode < kModeCount; ++nMode) {
    for (int nPlane = 0; nPlane < kPlaneCount; ++nPlane) {
      if (!aDesc[nMode][nPlane].bSeen) {
        fprintf(stderr, "%s: mode %d plane %c is missing\n", pszPath, nMode, kPlaneLetters[nPlane]);
        return false;
      }
    }
  }
  return true;
}

// Splits n into the remainder r in [-d, d) of division by 2d and the quotient.
static void FloorDivide(int64_t n, int64_t d, int64_t* pnRem, int64_t* pnQuot) {
  int64_t nTwoD = 2 * d;
  int64_t nRem = ((n % nTwoD) + nTwoD) % nTwoD;
  if (nRem >= d) nRem -= nTwoD;
  *pnRem = nRem;
  *pnQuot = (n - nRem) / nTwoD;
}

// Euclid spot in exact integers: offsets u, v in [-d, d) stand for -1..1.
// Inside the diamond |u| + |v| <= d the dot grows as a circle; outside it
// the hole around the cell corner shrinks as a circle.
static int64_t EuclidSpot(int64_t nU, int64_t nV, int64_t nD) {
  int64_t nAbsU = nU < 0 ? -nU : nU;
  int64_t nAbsV = nV < 0 ? -nV : nV;
  if (nAbsU + nAbsV <= nD) return nU * nU + nV * nV;
  return 2 * nD * nD - ((nD - nAbsU) * (nD - nAbsU) + (nD - nAbsV) * (nD - nAbsV));
}

// Orders the cells so that cells taking turns are spread over the tile:
// each next cell is the one farthest (on the torus) from those already taken.
static std::vector<int> SpreadCellOrder(const std::vector<std::pair<int, int>>& vCentres, int nW,
                                        int nH) {
  size_t nCount = vCentres.size();
  std::vector<int> vRank(nCount, 0);
  std::vector<int64_t> vNearest(nCount, INT64_MAX);
  std::vector<bool> vTaken(nCount, false);
  size_t nNext = 0;
  for (size_t nRank = 0; nRank < nCount; ++nRank) {
    vTaken[nNext] = true;
    vRank[nNext] = static_cast<int>(nRank);
    size_t nBest = nCount;
    for (size_t i = 0; i < nCount; ++i) {
      if (vTaken[i]) continue;
      int nDx = std::abs(vCentres[i].first - vCentres[nNext].first);
      int nDy = std::abs(vCentres[i].second - vCentres[nNext].second);
      nDx = std::min(nDx, nW - nDx);
      nDy = std::min(nDy, nH - nDy);
      vNearest[i] = std::min<int64_t>(vNearest[i], int64_t{nDx} * nDx + int64_t{nDy} * nDy);
      if (nBest == nCount || vNearest[i] > vNearest[nBest]) nBest = i;
    }
    nNext = nBest;
  }
  return vRank;
}

// The tile's pixels in print order. Pixels are grouped: group g holds the
// g-th pixel of every cell, in the spread cell order. Returns the cell count.
static int BuildThresholdOrder(const ScreenDesc& desc, std::vector<TilePixel>* pOrder) {
  const int64_t nA = desc.nVecA;
  const int64_t nB = desc.nVecB;
  const int64_t nD = nA * nA + nB * nB;
  std::map<std::pair<int, int>, int> mapCells;
  std::vector<std::pair<int, int>> vCentres;
  std::vector<TilePixel> vPixels;
  for (int y = 0; y < desc.nTileH; ++y) {
    for (int x = 0; x < desc.nTileW; ++x) {
      // Lattice coordinates of the pixel, times 2d; dots sit on pixel (0, 0)
      // and its lattice translates.
      int64_t nOffU = 0, nOffV = 0, nQuotU = 0, nQuotV = 0;
      FloorDivide(2 * (nA * x + nB * y), nD, &nOffU, &nQuotU);
      FloorDivide(2 * (-nB * x + nA * y), nD, &nOffV, &nQuotV);
      int64_t nCx = ((nQuotU * nA - nQuotV * nB) % desc.nTileW + desc.nTileW) % desc.nTileW;
      int64_t nCy = ((nQuotU * nB + nQuotV * nA) % desc.nTileH + desc.nTileH) % desc.nTileH;
      std::pair<int, int> centre(static_cast<int>(nCx), static_cast<int>(nCy));
      auto it = mapCells.find(centre);
      if (it == mapCells.end()) {
        it = mapCells.emplace(centre, static_cast<int>(vCentres.size())).first;
        vCentres.push_back(centre);
      }
      vPixels.push_back(TilePixel{y * desc.nTileW + x, EuclidSpot(nOffU, nOffV, nD),
                                  static_cast<int>(nOffU), static_cast<int>(nOffV), it->second});
    }
  }
  const int nCells = static_cast<int>(vCentres.size());
  if (int64_t{nCells} * nD != int64_t{desc.nTileW} * desc.nTileH) return -1;
  std::vector<int> vCellRank = SpreadCellOrder(vCentres, desc.nTileW, desc.nTileH);
  std::sort(vPixels.begin(), vPixels.end(), [&](const TilePixel& l, const TilePixel& r) {
    if (l.nSpot != r.nSpot) return l.nSpot < r.nSpot;
    if (l.nOffU != r.nOffU) return l.nOffU < r.nOffU;
    if (l.nOffV != r.nOffV) return l.nOffV < r.nOffV;
    return vCellRank[l.nCell] < vCellRank[r.nCell];
  });
  // Every group must be one offset taken by every cell.
  for (size_t i = 0; i < vPixels.size(); ++i) {
    const TilePixel& first = vPixels[i - i % nCells];
    if (vPixels[i].nOffU != first.nOffU || vPixels[i].nOffV != first.nOffV) return -1;
  }
  *pOrder = std::move(vPixels);
  return nCells;
}

// Amount of ink of level v on the linear curve: round(v / 255 x coverage% x nFull).
static int64_t InkOfLevel(int nLevel, int64_t nFull, int nCoverage) {
  const int64_t nDen = int64_t{kMaxLevel} * 100;
  return (2 * nLevel * nFull * nCoverage + nDen) / (2 * nDen);
}

// Normal modes: level v sets the first InkOfLevel(v) pixels of the order.
static void BuildNormalLevels(const ScreenDesc& desc, const std::vector<TilePixel>& vOrder,
                              uint32_t nLevelSize, std::vector<uint8_t>* pData) {
  const int64_t nPixels = static_cast<int64_t>(vOrder.size());
  pData->assign(size_t{kLevelCount} * nLevelSize, 0);
  for (int nLevel = 0; nLevel < kLevelCount; ++nLevel) {
    uint8_t* pLevel = pData->data() + size_t{nLevelSize} * nLevel;
    int64_t nDots = InkOfLevel(nLevel, nPixels, desc.nCoverage);
    for (int64_t i = 0; i < nDots; ++i) {
      int nBit = vOrder[static_cast<size_t>(i)].nIndex;
      pLevel[nBit / 8] |= static_cast<uint8_t>(0x80 >> (nBit % 8));
    }
  }
}

// Fine modes: the ink of level v, in level steps, raises the groups of equal
// spot value in turn. Within the group being raised all pixels share the
// same level, the first ones in the order (one pixel of every cell before a
// second of any) one step more, so dots grow round and stay equal.
static void BuildFineLevels(const ScreenDesc& desc, const std::vector<TilePixel>& vOrder,
                            uint32_t nLevelSize, std::vector<uint8_t>* pData) {
  const int64_t nPixels = static_cast<int64_t>(vOrder.size());
  pData->assign(size_t{kLevelCount} * nLevelSize, 0);
  for (int nLevel = 0; nLevel < kLevelCount; ++nLevel) {
    uint8_t* pLevel = pData->data() + size_t{nLevelSize} * nLevel;
    int64_t nInk = InkOfLevel(nLevel, nPixels * kFineMaxCell, desc.nCoverage);
    for (int64_t nStart = 0; nStart < nPixels && nInk > 0;) {
      int64_t nEnd = nStart + 1;
      while (nEnd < nPixels && vOrder[static_cast<size_t>(nEnd)].nSpot == vOrder[static_cast<size_t>(nStart)].nSpot) {
        ++nEnd;
      }
      const int64_t nGroup = nEnd - nStart;
      const int64_t nGroupInk = std::min(nInk, nGroup * kFineMaxCell);
      for (int64_t i = nStart; i < nEnd; ++i) {
        const int64_t nCell = nGroupInk / nGroup + (i - nStart < nGroupInk % nGroup ? 1 : 0);
        pLevel[vOrder[static_cast<size_t>(i)].nIndex] = static_cast<uint8_t>(nCell);
      }
      nInk -= nGroupInk;
      nStart = nEnd;
    }
  }
}

// Writes one entry's data as a byte table named kLevels<mode><plane>.
static bool WriteLevelTable(FILE* pOut, int nMode, int nPlane, const std::vector<uint8_t>& vData) {
  fprintf(pOut, "const uint8_t kLevels%d%c[%zu] = {", nMode, kPlaneLetters[nPlane], vData.size());
  for (size_t i = 0; i < vData.size(); ++i) {
    fprintf(pOut, "%s%u,", i % 32 == 0 ? "\n" : "", vData[i]);
  }
  return fprintf(pOut, "\n};\n\n") > 0;
}

static bool WriteSource(const char* pszPath, const ScreenDesc aDesc[kModeCount][kPlaneCount]) {
  FilePtr pOut(fopen(pszPath, "w"));
  if (!pOut) {
    fprintf(stderr, "dither_gen: cannot create %s\n", pszPath);
    return false;
  }
  fprintf(pOut.get(),
          "// Generated by tools/dither_gen from halftone/matrices/screens.txt; do not edit.\n"
          "#include \"halftone/builtin_dither.h\"\n\nnamespace {\n\n");
  uint16_t awWidth[kModeCount][kPlaneCount];
  uint32_t anLevelSize[kModeCount][kPlaneCount];
  for (int nMode = 0; nMode < kModeCount; ++nMode) {
    for (int nPlane = 0; nPlane < kPlaneCount; ++nPlane) {
      const ScreenDesc& desc = aDesc[nMode][nPlane];
      std::vector<TilePixel> vOrder;
      int nCells = BuildThresholdOrder(desc, &vOrder);
      if (nCells <= 0) {
        fprintf(stderr, "dither_gen: mode %d plane %c: the cells do not tile\n", nMode,
                kPlaneLetters[nPlane]);
        return false;
      }
      const bool bFine = IsFineMode(nMode);
      awWidth[nMode][nPlane] = static_cast<uint16_t>(bFine ? desc.nTileW * 8 : desc.nTileW);
      uint32_t nBits = uint32_t{awWidth[nMode][nPlane]} * static_cast<uint32_t>(desc.nTileH);
      anLevelSize[nMode][nPlane] = (nBits + 7) / 8;
      std::vector<uint8_t> vData;
      if (bFine) {
        BuildFineLevels(desc, vOrder, anLevelSize[nMode][nPlane], &vData);
      } else {
        BuildNormalLevels(desc, vOrder, anLevelSize[nMode][nPlane], &vData);
      }
      if (!WriteLevelTable(pOut.get(), nMode, nPlane, vData)) return false;
    }
  }
  fprintf(pOut.get(), "}  // namespace\n\nconst DitherPlane g_aBuiltinDither[4][4] = {\n");
  for (int nMode = 0; nMode < kModeCount; ++nMode) {
    fprintf(pOut.get(), "  {\n");
    for (int nPlane = 0; nPlane < kPlaneCount; ++nPlane) {
      fprintf(pOut.get(), "    {%u, %d, %u, {", awWidth[nMode][nPlane], aDesc[nMode][nPlane].nTileH,
              anLevelSize[nMode][nPlane]);
      for (int nLevel = 0; nLevel < kLevelCount; ++nLevel) {
        fprintf(pOut.get(), "%skLevels%d%c + %u,", nLevel % 8 == 0 ? "\n      " : " ", nMode,
                kPlaneLetters[nPlane], anLevelSize[nMode][nPlane] * nLevel);
      }
      fprintf(pOut.get(), "}},\n");
    }
    fprintf(pOut.get(), "  },\n");
  }
  fprintf(pOut.get(), "};\n");
  if (fflush(pOut.get()) != 0 || ferror(pOut.get())) {
    fprintf(stderr, "dither_gen: cannot write %s\n", pszPath);
    return false;
  }
  return true;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: dither_gen <screens.txt> <output.cpp>\n");
    return 2;
  }
  static ScreenDesc aDesc[kModeCount][kPlaneCount] = {};
  if (!ReadScreenFile(argv[1], aDesc)) return 1;
  if (!WriteSource(argv[2], aDesc)) {
    remove(argv[2]);
    return 1;
  }
  return 0;
}
