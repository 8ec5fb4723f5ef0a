// Command line of rasterfilter. Options may come in any order and may be
// repeated; any other argument is the input file, at most one.
#include "filter/command_line.h"

#include <cstring>

#include "settings_store/qxfiletool.h"

namespace {

// Status of an invalid command line.
constexpr int kStatusInvalidOption = 2;
// Status of an input file that cannot be opened.
constexpr int kStatusCannotOpen = 1;

}  // namespace

int ParseCommandLine(int argc, char** argv, CommandLine* pJob) {
  pJob->pInput = stdin;
  pJob->pszPaperListPath = nullptr;
  pJob->pszRcPath = nullptr;
  bool bInputOpened = false;

  for (int i = 1; i < argc; ++i) {
    const char* pszArg = argv[i];
    if (strcmp(pszArg, "-pi") == 0) {
      ++i;
      pJob->pszPaperListPath = i < argc ? argv[i] : nullptr;
      continue;
    }
    if (strcmp(pszArg, "-rc") == 0) {
      ++i;
      pJob->pszRcPath = i < argc ? argv[i] : nullptr;
      continue;
    }
    if (bInputOpened) return ReportError(kStatusInvalidOption, pszArg);
    FILE* pFile = fopen(pszArg, "rb");
    if (pFile == nullptr) return ReportError(kStatusCannotOpen, pszArg);
    pJob->pInput = pFile;
    bInputOpened = true;
  }

  if (pJob->pszRcPath == nullptr || pJob->pszPaperListPath == nullptr) {
    return ReportError(kStatusInvalidOption, nullptr);
  }
  return 0;
}
