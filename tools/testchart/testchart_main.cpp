// qxtestchart: writes test pages as binary PPM, back to back, for rasterfilter.
//
//   qxtestchart --size WIDTHxHEIGHT [--kind K[,K...]] [--pages N] [--seed S] [-o FILE]
//
// Kinds: chart (default), patches, ramps, lines, text, photo. With several
// kinds the pages cycle through them; --pages defaults to the number of kinds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/testchart/test_chart.h"

namespace {

// The largest page, 20000 x 20000, needs 1.2e9 bytes of RGB.
constexpr int kMaxSide = 20000;

// The deleter for the output stream; standard output is never placed in it, so it is never closed.
struct FileCloser {
  void operator()(FILE* pFile) const {
    if (pFile) fclose(pFile);
  }
};

void PrintUsage() {
  fprintf(stderr,
          "usage: qxtestchart --size WIDTHxHEIGHT [--kind K[,K...]] [--pages N] [--seed S] [-o FILE]\n"
          "  kinds: chart, patches, ramps, lines, text, photo (default chart)\n"
          "  pages cycle through the kinds; output to FILE or standard output\n");
}

// Takes decimal "WIDTHxHEIGHT" with nothing after the height, each side from 1 to kMaxSide. "640x"
// fails because the missing height parses as 0. The outputs are untouched on failure.
bool ParseSize(const char* psz, int* pnWidth, int* pnHeight) {
  char* pEnd = nullptr;
  const long nW = strtol(psz, &pEnd, 10);
  if (*pEnd != 'x') return false;
  const long nH = strtol(pEnd + 1, &pEnd, 10);
  if (*pEnd != '\0' || nW < 1 || nH < 1 || nW > kMaxSide || nH > kMaxSide) return false;
  *pnWidth = static_cast<int>(nW);
  *pnHeight = static_cast<int>(nH);
  return true;
}

// Splits on commas and appends to the existing list, so repeated --kind options add up. An empty
// name, as in "text," or ",photo", fails in ParseChartKind. "text,photo" yields Text, Photo.
bool ParseKinds(const std::string& sList, std::vector<ChartKind>* pKinds) {
  size_t nStart = 0;
  while (nStart <= sList.size()) {
    const size_t nComma = sList.find(',', nStart);
    const std::string sName =
        sList.substr(nStart, nComma == std::string::npos ? std::string::npos : nComma - nStart);
    ChartKind kind;
    if (!ParseChartKind(sName, &kind)) return false;
    pKinds->push_back(kind);
    if (nComma == std::string::npos) break;
    nStart = nComma + 1;
  }
  return !pKinds->empty();
}

}  // namespace

int main(int argc, char** argv) {
  int nWidth = 0;
  int nHeight = 0;
  int nPages = 0;
  uint32_t nSeed = 1;
  std::vector<ChartKind> aKinds;
  std::string sOut;
  // Each option takes the following argument. An unknown option, or one with no value, prints the
  // usage and exits with 2. For a repeated option the later value wins, except for --kind.
  for (int i = 1; i < argc; ++i) {
    const std::string sArg = argv[i];
    const bool bHasValue = i + 1 < argc;
    bool bOk = bHasValue;
    if (sArg == "--size" && bHasValue) {
      bOk = ParseSize(argv[++i], &nWidth, &nHeight);
    } else if (sArg == "--kind" && bHasValue) {
      bOk = ParseKinds(argv[++i], &aKinds);
    } else if (sArg == "--pages" && bHasValue) {
      char* pEnd = nullptr;
      const long n = strtol(argv[++i], &pEnd, 10);
      // Pages must be whole numbers from 1 to 10000.
      bOk = *pEnd == '\0' && n >= 1 && n <= 10000;
      nPages = static_cast<int>(n);
    } else if (sArg == "--seed" && bHasValue) {
      char* pEnd = nullptr;
      nSeed = static_cast<uint32_t>(strtoul(argv[++i], &pEnd, 10));
      bOk = *pEnd == '\0';
    } else if (sArg == "-o" && bHasValue) {
      sOut = argv[++i];
    } else {
      bOk = false;
    }
    if (!bOk) {
      PrintUsage();
      return 2;
    }
  }
  // ParseSize never yields 0, so a width of 0 means --size was missing.
  if (nWidth == 0) {
    PrintUsage();
    return 2;
  }
  if (aKinds.empty()) aKinds.push_back(ChartKind::Chart);
  // By default each kind is drawn once.
  if (nPages == 0) nPages = static_cast<int>(aKinds.size());

  std::unique_ptr<FILE, FileCloser> pOwned;
  FILE* pFile = stdout;
  if (!sOut.empty()) {
    pOwned.reset(fopen(sOut.c_str(), "wb"));
    pFile = pOwned.get();
    if (pFile == nullptr) {
      fprintf(stderr, "qxtestchart: cannot create %s\n", sOut.c_str());
      return 1;
    }
  }
  std::vector<uint8_t> abyRgb;
  // Page n uses kind n mod the kind count and seed nSeed+n. With kinds text,photo, 3 pages and
  // seed 1, the pages are text/1, photo/2, text/3. The single buffer is reassigned for each page.
  for (int n = 0; n < nPages; ++n) {
    DrawChartPage(aKinds[n % aKinds.size()], nWidth, nHeight, nSeed + static_cast<uint32_t>(n),
                  &abyRgb);
    if (WritePpmPage(pFile, nWidth, nHeight, abyRgb) != 0) {
      fprintf(stderr, "qxtestchart: write failed\n");
      return 1;
    }
  }
  // Writes still held in the stream's buffer can fail here, after every fwrite has succeeded.
  if (fflush(pFile) != 0) {
    fprintf(stderr, "qxtestchart: write failed\n");
    return 1;
  }
  return 0;
}
