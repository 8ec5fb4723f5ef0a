// The coded error messages of both programs: ReportError prints the message
// of a code on standard error and hands the code back, so that a caller can
// end with `return ReportError(code, argument)`.
#include "settings_store/qxfiletool.h"

#include <cstdio>

namespace {

// Messages of one code: with an argument ("%s" stands for it) and without.
// Null means nothing is printed.
struct ErrorMessage {
  const char* pszWithArg;
  const char* pszWithoutArg;
};

constexpr ErrorMessage kMessages[] = {
    {nullptr, nullptr},                                                // 0
    {"Error: %s :cannot open file !!\n", "Error: cannot open file !!\n"},  // 1
    {"Error: %s :invalid option !!\n", "Error: invalid option !!\n"},      // 2
    {"Error: exception handling !!\n", "Error: exception handling !!\n"},  // 3
    {"Error: section not found !!\n", "Error: section not found !!\n"},    // 4
    {"Error: invalid printer name at rc-file !!\n",
     "Error: invalid printer name at rc-file !!\n"},                       // 5
    {"Error: %s :invalid format found in paperinf !!\n", nullptr},         // 6
    {"Error: %s: paper info not found in paperinf !!\n", nullptr},         // 7
    {"Error: %s: this model is not supported !!\n", nullptr},              // 8
    {"Error: memory allocation failed !!\n", "Error: memory allocation failed !!\n"},  // 9
    {"Error: error occurred at print phase !!\n",
     "Error: error occurred at print phase !!\n"},                         // 10
    {"Error: %s :prohibited item is selected !!\n",
     "Error: prohibited item is selected !!\n"},                           // 11
    {"Error: %s :out of setting range !!\n", "Error: out of setting range !!\n"},  // 12
    {"Error: %s :invalid format found in ImagingArea !!\n", nullptr},      // 13
    {"Error: %s :invalid format found in PaperDimension !!\n", nullptr},   // 14
};

constexpr unsigned kMessageCount = sizeof kMessages / sizeof kMessages[0];

}  // namespace

int ReportError(unsigned nCode, const char* pszArg) {
  if (nCode >= kMessageCount) return static_cast<int>(nCode);
  const ErrorMessage& msg = kMessages[nCode];
  if (pszArg != nullptr && msg.pszWithArg != nullptr) {
    fprintf(stderr, msg.pszWithArg, pszArg);
  } else if (pszArg == nullptr && msg.pszWithoutArg != nullptr) {
    fputs(msg.pszWithoutArg, stderr);
  } else if (pszArg == nullptr && msg.pszWithArg != nullptr) {
    // Codes 6 to 8, 13 and 14 always come with an argument; without one the
    // gap stays empty.
    fprintf(stderr, msg.pszWithArg, "");
  }
  return static_cast<int>(nCode);
}
