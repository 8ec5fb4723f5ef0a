// The coded error messages, character for character.
#include "settings_store/qxfiletool.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/common/capture_output.h"

namespace {

// ReportError writes to stderr and returns the code it was given. Codes 0, 15 and 1000 print
// nothing.
TEST(ErrorReport, EveryCodeWithAndWithoutArgument) {
  struct Case {
    unsigned nCode;
    const char* pszWithArg;     // printed for the argument "x y"
    // With a null argument, codes 1, 2, 11 and 12 drop the argument part entirely. Codes 6, 7, 8,
    // 13 and 14 keep the separator with empty text, and the other codes never print the argument
    // at all.
    const char* pszWithoutArg;  // printed for a null argument
  } const kCases[] = {
      {0, "", ""},
      {1, "Error: x y :cannot open file !!\n", "Error: cannot open file !!\n"},
      {2, "Error: x y :invalid option !!\n", "Error: invalid option !!\n"},
      {3, "Error: exception handling !!\n", "Error: exception handling !!\n"},
      {4, "Error: section not found !!\n", "Error: section not found !!\n"},
      {5, "Error: invalid printer name at rc-file !!\n",
       "Error: invalid printer name at rc-file !!\n"},
      {6, "Error: x y :invalid format found in paperinf !!\n",
       "Error:  :invalid format found in paperinf !!\n"},
      {7, "Error: x y: paper info not found in paperinf !!\n",
       "Error: : paper info not found in paperinf !!\n"},
      {8, "Error: x y: this model is not supported !!\n",
       "Error: : this model is not supported !!\n"},
      {9, "Error: memory allocation failed !!\n", "Error: memory allocation failed !!\n"},
      {10, "Error: error occurred at print phase !!\n",
       "Error: error occurred at print phase !!\n"},
      {11, "Error: x y :prohibited item is selected !!\n",
       "Error: prohibited item is selected !!\n"},
      {12, "Error: x y :out of setting range !!\n", "Error: out of setting range !!\n"},
      {13, "Error: x y :invalid format found in ImagingArea !!\n",
       "Error:  :invalid format found in ImagingArea !!\n"},
      {14, "Error: x y :invalid format found in PaperDimension !!\n",
       "Error:  :invalid format found in PaperDimension !!\n"},
      {15, "", ""},
      {1000, "", ""},
  };
  for (const Case& c : kCases) {
    // The result starts at -1 so that a matching return proves the call returned its code.
    int nResult = -1;
    EXPECT_EQ(c.pszWithArg, qxtest::CaptureStderr([&] { nResult = ReportError(c.nCode, "x y"); }))
        << c.nCode;
    EXPECT_EQ(static_cast<int>(c.nCode), nResult);
    EXPECT_EQ(c.pszWithoutArg,
              qxtest::CaptureStderr([&] { nResult = ReportError(c.nCode, nullptr); }))
        << c.nCode;
    EXPECT_EQ(static_cast<int>(c.nCode), nResult);
  }
}

TEST(ErrorReport, ArgumentIsPrintedAsTextNotAsFormat) {
  // The argument is printed exactly as given, with "%s%n" appearing literally in the message.
  EXPECT_EQ("Error: %s%n :cannot open file !!\n",
            qxtest::CaptureStderr([] { ReportError(1, "%s%n"); }));
}

}  // namespace
