// The rc file loader on well-formed and hostile files, and the two setters.
#include "settings_store/qxfiletool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>

#include "tests/common/temp_dir.h"
#include "tests/common/capture_output.h"
#include "tests/settings_store/table_state.h"

using namespace std::string_literals;

namespace {

using qxtest::ApplyChanges;
using qxtest::ExpectSameParams;
using qxtest::Table;

// One loader case. nStatus is what LoadRcFile must return: 0 for success and 5 for a bad section
// line, which also prints a message.
struct LoaderCase {
  const char* pszWhat;
  std::string sContent;
  int nStatus;
  const char* pszSection;  // szPrinterName afterwards ("" = left as it was)
  const char* pszChanges;  // what differs from the defaults afterwards
};

// 31 characters is the longest section name accepted; the 32-character case below expects status
// 5.
const std::string kName31(31, 'n');
// '#' plus 1023 'x' makes 1024 characters, one more than the 1023 a line may hold according to the
// "line of 1023 characters" case.
const std::string kLongComment = "#" + std::string(1023, 'x');  // one byte over a line

// Worked numbers: 70000 minus 65536 leaves 4464, and -70000 gives -4464. A number beyond long
// saturates, and its low 16 bits are all ones, read as -1. "Copies=7" with 1015 blanks makes 1023
// characters, and the CR LF after the MediaType line is not counted. After a second section line
// the loader stops with 5, so only the entries before it apply.
const LoaderCase kLoaderCases[] = {
    {"section line only", "[P]\n", 0, "P", ""},
    {"blanks vanish everywhere", "[P]\n Page Size = Letter\n\tCop ies=\t4 2\n", 0, "P",
     "PageSize=Letter Copies=42"},
    {"blanks inside the section line", "\t[ P ]\n", 0, "P", ""},
    {"every kind of parameter",
     "[QX7E]\nMediaType=Glossy\nInputSlot=MPTray\nQXResolution=Normal\nCollate=ON\n"
     "QXImproveOutput=QXFixIntensity\nBrightness=-5\nSaturation=12\nQXDuplex=DuplexTumble\n"
     "QXSkipBlank=ON\nLanguage=canada\n",
     0, "QX7E",
     "MediaType=Glossy InputSlot=MPTray QXResolution=Normal Collate=ON "
     "QXImproveOutput=QXFixIntensity Brightness=-5 Saturation=12 QXDuplex=DuplexTumble "
     "QXSkipBlank=ON Language=canada"},
    {"keys and values are case-sensitive", "[P]\nPageSize=letter\npagesize=Letter\n", 0, "P", ""},
    {"trailing junk after a number", "[P]\nCopies=3abc\n", 0, "P", "Copies=3"},
    {"no digits give 0", "[P]\nCopies=abc\n", 0, "P", "Copies=0"},
    {"numbers keep their low 16 bits", "[P]\nCopies=70000\nBrightness=-70000\n", 0, "P",
     "Copies=4464 Brightness=-4464"},
    {"a number beyond long saturates", "[P]\nContrast=99999999999999999999999\n", 0, "P",
     "Contrast=-1"},
    {"the last line for a key wins", "[P]\nPageSize=A4\nCopies=2\nPageSize=Legal\n", 0, "P",
     "PageSize=Legal Copies=2"},
    {"comments, empty lines and no final line feed",
     "# made by hand\n\n   \n[P]\n#PageSize=Letter\n\nPageSize=Legal", 0, "P",
     "PageSize=Legal"},
    {"unusable lines are skipped",
     "[P]\nFoo=1\nPageSize\n=Letter\nPageSize==Letter\nPageSize=A4=x\nCopies=5=6\n"
     "MediaType=\n",
     0, "P", "Copies=5"},
    {"carriage return line ends", "[P]\r\nPageSize=Letter\r\nCopies=7\r\nCollate=ON\r", 0, "P",
     "PageSize=Letter Copies=7 Collate=ON"},
    {"a carriage return inside a line stays", "[P]\nPageSize=Letter\r\r\nCopies=7\rx\n", 0, "P",
     "Copies=7"},
    {"text after the closing bracket is ignored", "[P]junk]\n", 0, "P", ""},
    {"section line without closing bracket", "[P\n", 0, "P", ""},
    {"section name of 31 characters", "[" + kName31 + "]\n", 0, kName31.c_str(), ""},
    {"empty file", "", 0, "", ""},
    {"comments only", "# nothing\n\n", 0, "", ""},
    {"NUL ends the line's text", "[P]\nPageSize=Letter\0Legal\n\0Copies=9\nCopies=8\n"s, 0, "P",
     "PageSize=Letter Copies=8"},
    {"binary junk", "[P]\n\xff\xfe\x01=\x02\x80\n\x7f\x7f\nCopies=2\n", 0, "P", "Copies=2"},
    {"the tail of a long line is no line of its own",
     "[P]\n" + kLongComment + "PageSize=Letter\n" + "MediaType=" + std::string(2000, 'P') + "\n",
     0, "P", ""},
    {"a long line is skipped whole",
     "[P]\nMediaType=Thin" + std::string(1100, ' ') + "x\nCopies=3\n", 0, "P", "Copies=3"},
    {"a line of 1023 characters is read",
     "[P]\nCopies=7" + std::string(1015, ' ') + "\nMediaType=Thin" + std::string(1009, ' ') +
         "\r\n",
     0, "P", "Copies=7 MediaType=Thin"},
    {"entry before the section line", "MediaType=Plain\n[P]\n", 5, "", ""},
    {"second section line", "[P]\nPageSize=Legal\n[Q]\nCopies=9\n", 5, "P", "PageSize=Legal"},
    {"no second section line hidden in a long line", "[P]\n" + kLongComment + "[Q]\n", 0, "P",
     ""},
    {"section name of 32 characters", "[" + kName31 + "x]\nCopies=3\n", 5, "", ""},
    {"empty section name", "[]\n", 5, "", ""},
    {"empty section name before junk", "[]P\n", 5, "", ""},
};

TEST(RcLoader, FileContentsGiveTheExpectedTable) {
  qxtest::TempDir dir;
  // Each case rewrites the same file "rc" and loads it into a fresh Table. The expected table is
  // the defaults plus pszChanges, and every parameter is compared.
  for (const LoaderCase& c : kLoaderCases) {
    std::string sPath = dir.Write("rc", c.sContent);
    Table actual;
    // -100 is a value LoadRcFile is not expected to return, so a lambda that never ran is visible.
    int nStatus = -100;
    std::string sErr = qxtest::CaptureStderr([&] { nStatus = LoadRcFile(sPath.c_str(), &actual.info); });
    EXPECT_EQ(c.nStatus, nStatus) << c.pszWhat;
    // Only status 5 may write to stderr.
    EXPECT_EQ(c.nStatus == 5 ? "Error: invalid printer name at rc-file !!\n" : "", sErr)
        << c.pszWhat;
    EXPECT_STREQ(c.pszSection, actual.info.szPrinterName) << c.pszWhat;
    Table expected;
    ApplyChanges(&expected, c.pszChanges);
    ExpectSameParams(expected.info, actual.info, c.pszWhat);
  }
}

TEST(RcLoader, UnreadablePathsAreCannotOpenWithThePath) {
  qxtest::TempDir dir;
  std::string sSub = dir.File("sub");
  ASSERT_EQ(0, mkdir(sSub.c_str(), 0755));
  // A missing file, a subdirectory and the temp directory itself must all give status 1 with the
  // path in the message.
  const std::string aPaths[] = {dir.File("missing"), sSub, dir.Path()};
  for (const std::string& sPath : aPaths) {
    Table actual;
    int nStatus = -100;
    std::string sErr = qxtest::CaptureStderr([&] { nStatus = LoadRcFile(sPath.c_str(), &actual.info); });
    EXPECT_EQ(1, nStatus) << sPath;
    EXPECT_EQ("Error: " + sPath + " :cannot open file !!\n", sErr);
  }
}

TEST(RcLoader, KeepsWhatTheFileDoesNotMention) {
  // The loader never resets the table: ranges and flags from the function
  // list, and earlier selections, survive a load.
  qxtest::TempDir dir;
  Table actual;
  actual.aParams[kParamCopies].nMin = 1;
  actual.aParams[kParamCopies].nMax = 999;
  actual.aParams[kParamPageSize].anEnabled[2] = 1;
  // Index 2 is Legal, which the expected table below names by key.
  actual.aParams[kParamPageSize].nIndex = 2;
  // The invoked printer is P but the section is Q: the load must still succeed, keep
  // szInvokedPrinter and take Q as szPrinterName.
  strcpy(actual.info.szInvokedPrinter, "P");
  std::string sPath = dir.Write("rc", "[Q]\nCopies=3\n");
  ASSERT_EQ(0, LoadRcFile(sPath.c_str(), &actual.info));

  Table expected;
  expected.aParams[kParamCopies].nMin = 1;
  expected.aParams[kParamCopies].nMax = 999;
  expected.aParams[kParamPageSize].anEnabled[2] = 1;
  ApplyChanges(&expected, "PageSize=Legal Copies=3");
  ExpectSameParams(expected.info, actual.info, "reload");
  EXPECT_STREQ("P", actual.info.szInvokedPrinter);
  EXPECT_STREQ("Q", actual.info.szPrinterName);
}

TEST(RcLoader, ReadLineDropsTheLineEndAndSkipsLinesTooLongWhole) {
  qxtest::TempDir dir;
  std::string sPath = dir.Write("lines", "abc\nabcd\nx\r\nab\r\nlong\r\nabc\r\n\na\rb\nlast");
  FILE* pFile = fopen(sPath.c_str(), "r");
  ASSERT_NE(nullptr, pFile);
  // Four bytes hold at most 3 characters and the terminator.
  char szBuf[4];
  // A line over 3 characters (its line end not counted) comes back empty.
  const char* apszWant[] = {"abc", "", "x", "ab", "", "abc", "", "a\rb", ""};
  for (const char* pszWant : apszWant) {
    ASSERT_EQ(szBuf, ReadLine(szBuf, sizeof szBuf, pFile)) << pszWant;
    EXPECT_STREQ(pszWant, szBuf);
  }
  // Only at end of file does ReadLine return null; every line read before that returns the buffer.
  EXPECT_EQ(nullptr, ReadLine(szBuf, sizeof szBuf, pFile));
  fclose(pFile);
}

TEST(RcLoader, ParseKeyValueSplitsAtTheFirstEqualSign) {
  Table t;
  struct Case {
    const char* pszLine;
    int nId;
    const char* pszValue;
  } const kCases[] = {
      {"PageSize=A4", kParamPageSize, "A4"},
      {"Language=a=b", kParamLanguage, "a=b"},
      {"Copies=", kParamCopies, ""},
      {"Nothing=1", -1, "1"},
      {"=1", -1, "1"},
      {"PageSize", -2, ""},
  };
  // An unknown or empty key gives -1 but still copies the value. A line with no '=' gives -2 and
  // an empty value. Everything after the first '=' is the value, more '=' included.
  for (const Case& c : kCases) {
    char szValue[16] = "stale";
    EXPECT_EQ(c.nId, ParseKeyValue(c.pszLine, szValue, sizeof szValue, &t.info)) << c.pszLine;
    EXPECT_STREQ(c.pszValue, szValue) << c.pszLine;
  }
}

TEST(RcLoader, ParseKeyValueRefusesAValueThatDoesNotFit) {
  Table t;
  char szValue[4] = "xyz";
  // "Letter" needs 7 bytes, over the 4 given, so -1 comes back even though the key is known, and
  // the value is emptied.
  EXPECT_EQ(-1, ParseKeyValue("PageSize=Letter", szValue, sizeof szValue, &t.info));
  EXPECT_STREQ("", szValue);
  // "A4x" fills the 4 bytes exactly.
  EXPECT_EQ(kParamPageSize, ParseKeyValue("PageSize=A4x", szValue, sizeof szValue, &t.info));
  EXPECT_STREQ("A4x", szValue);
}

TEST(RcSetters, NumericRangeIsInclusiveAndComparedBeforeTruncation) {
  Table t;
  RcParam& copies = t.aParams[kParamCopies];
  copies.nMin = 1;
  copies.nMax = 4464;
  struct Case {
    const char* pszValue;
    int bCheck;
    int nResult;
    int16_t nValue;
  } const kCases[] = {
      {"1", 1, 0, 1},          {"4464", 1, 0, 4464}, {"0", 1, -3, 1},     {"4465", 1, -3, 1},
      {"70000", 1, -3, 1},     {"abc", 1, -3, 1},    {"70000", 0, 0, 4464}, {"-2", 0, 0, -2},
  };
  // The range is 1..4464. With checking on, 70000 is refused although its low 16 bits give 4464,
  // so the full number is compared. "abc" reads as 0 and is refused. Without checking, 70000
  // stores 4464 and -2 is kept.
  for (const Case& c : kCases) {
    // The value is reset to 1 each round, so a refused value shows up as an unchanged 1.
    copies.nValue = 1;
    EXPECT_EQ(c.nResult, SetNumericalParam(kParamCopies, c.pszValue, &t.info, c.bCheck))
        << c.pszValue << " check " << c.bCheck;
    EXPECT_EQ(c.nValue, copies.nValue) << c.pszValue << " check " << c.bCheck;
  }
}

TEST(RcSetters, NumericRangeOfZeroAcceptsOnlyZero) {
  Table t;
  // A fresh table has the range 0..0, so with checking on only 0 passes.
  EXPECT_EQ(0, SetNumericalParam(kParamBrightness, "0", &t.info, 1));
  EXPECT_EQ(-3, SetNumericalParam(kParamBrightness, "1", &t.info, 1));
  EXPECT_EQ(-3, SetNumericalParam(kParamBrightness, "-1", &t.info, 1));
}

TEST(RcSetters, SelectionHonoursTheEnabledFlagsOnlyWhenChecking) {
  Table t;
  RcParam& size = t.aParams[kParamPageSize];
  size.anEnabled[1] = 1;  // Letter
  struct Case {
    const char* pszValue;
    int bCheck;
    int nResult;
    int16_t nIndex;
  } const kCases[] = {
      {"Letter", 1, 0, 1},  // allowed
      {"Legal", 1, -2, -1},  // known but not allowed: the selection is cleared
      {"Legal", 0, 0, 2},   // the loader does not check
      {"B4", 1, -1, 5},     // no such key: the selection stays
      {"B4", 0, -1, 5},
      {"letter", 0, -1, 5},
  };
  // A known key that is not enabled gives -2 and clears the selection to -1. An unknown key gives
  // -1 and leaves it alone, checked or not, and keys are case-sensitive.
  for (const Case& c : kCases) {
    // 5 is a marker, so a selection that was left untouched is visible.
    size.nIndex = 5;
    EXPECT_EQ(c.nResult, SetSelectionParam(kParamPageSize, c.pszValue, &t.info, c.bCheck))
        << c.pszValue << " check " << c.bCheck;
    EXPECT_EQ(c.nIndex, size.nIndex) << c.pszValue << " check " << c.bCheck;
  }
}

TEST(RcSetters, SkipBlankAndLanguageAreAllowedWithoutAFunctionList) {
  Table t;
  // A fresh table enables only these two parameters, so Collate fails the check with -2.
  EXPECT_EQ(0, SetSelectionParam(kParamSkipBlank, "ON", &t.info, 1));
  EXPECT_EQ(0, SetSelectionParam(kParamLanguage, "other", &t.info, 1));
  EXPECT_EQ(-2, SetSelectionParam(kParamCollate, "ON", &t.info, 1));
}

TEST(RcSetters, SelectionOnANumericParameterMatchesNothing) {
  Table t;
  // A numeric parameter has no item keys, so every value gives -1 and nIndex stays -1.
  EXPECT_EQ(-1, SetSelectionParam(kParamCopies, "1", &t.info, 0));
  EXPECT_EQ(-1, t.aParams[kParamCopies].nIndex);
}

}  // namespace
