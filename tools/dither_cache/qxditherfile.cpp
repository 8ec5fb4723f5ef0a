// qxditherfile: writes the filter's built-in dither matrices as dither-cache
// files into a directory, for a printer's lut/ directory (where the filter
// prefers them to its built-in matrices) or as a start for tuned screens.
//
//   qxditherfile [-m <mode>] <directory>
//
// Without -m it writes all four modes, with -m only the given mode (0 normal,
// 1 fine, 2 normal toner save, 3 fine toner save); each mode is one file per
// plane K, C, M and Y. Every written path is printed on standard output.
#include <cstdio>
#include <cstring>

#include "tools/dither_cache/dither_cache_writer.h"

constexpr int kModeCount = 4;
constexpr int kPlaneCount = 4;

constexpr const char* kUsage =
    "usage: qxditherfile [-m <mode>] <directory>\n"
    "  writes the built-in dither matrices as dither-cache files into <directory>;\n"
    "  mode 0 normal, 1 fine, 2 normal toner save, 3 fine toner save (default: all)\n";

static int PrintUsage() {
  fputs(kUsage, stderr);
  return 2;
}

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    printf("qxditherfile %s\n", QX_VERSION);
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    fputs(kUsage, stdout);
    return 0;
  }
  int nFirstMode = 0;
  int nLastMode = kModeCount - 1;
  const char* pszDir = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-m") == 0 && i + 1 < argc) {
      const char* pszMode = argv[++i];
      if (pszMode[0] < '0' || pszMode[0] >= '0' + kModeCount || pszMode[1] != '\0') {
        return PrintUsage();
      }
      nFirstMode = nLastMode = pszMode[0] - '0';
    } else if (argv[i][0] != '-' && pszDir == nullptr) {
      pszDir = argv[i];
    } else {
      return PrintUsage();
    }
  }
  if (pszDir == nullptr) return PrintUsage();
  for (int nMode = nFirstMode; nMode <= nLastMode; ++nMode) {
    for (int nPlane = 0; nPlane < kPlaneCount; ++nPlane) {
      if (WriteDitherCacheFile(pszDir, nMode, nPlane) != 0) return 1;
    }
  }
  return 0;
}
