// Paths of a printer's files under the printers root.
#include "settings_store/printer_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/common/printers_root.h"

namespace {

using qxtest::PrintersRoot;

// Null and empty values both expect the compiled-in default root, so only a non-empty value
// replaces it. Each case keeps its PrintersRoot in a block of its own.
TEST(PrinterPaths, RootComesFromTheEnvironmentWhenSet) {
  {
    PrintersRoot root(nullptr);
    EXPECT_STREQ(QX_DEFAULT_PRINTERS_ROOT, GetPrintersRoot());
  }
  {
    PrintersRoot root("");
    EXPECT_STREQ(QX_DEFAULT_PRINTERS_ROOT, GetPrintersRoot());
  }
  {
    PrintersRoot root("/srv/p");
    EXPECT_STREQ("/srv/p", GetPrintersRoot());
  }
}

// Directories end in a slash. The func list and rc file names are built as "qx" plus the printer
// name plus a suffix, so "QX7E" gives "qxQX7Efunc". The two other names under inf/ do not depend
// on the printer.
TEST(PrinterPaths, EveryFileOfAPrinter) {
  PrintersRoot root("/r");
  struct Case {
    PrinterFile eFile;
    const char* pszPath;
  } const kCases[] = {
      {kPrinterInfDir, "/r/QX7E/inf/"},
      {kPrinterFuncList, "/r/QX7E/inf/qxQX7Efunc"},
      {kPrinterRcFile, "/r/QX7E/inf/qxQX7Erc"},
      {kPrinterImagingArea, "/r/QX7E/inf/ImagingArea"},
      {kPrinterPaperDimension, "/r/QX7E/inf/PaperDimension"},
      {kPrinterLutDir, "/r/QX7E/inf/lut/"},
  };
  for (const Case& c : kCases) {
    // 64 bytes is well above the longest expected path here, "/r/QX7E/inf/PaperDimension" at 26
    // characters.
    char szBuf[64];
    // 0 means the path was built and fits.
    EXPECT_EQ(0, BuildPrinterPath(szBuf, sizeof szBuf, "QX7E", c.eFile));
    EXPECT_STREQ(c.pszPath, szBuf);
  }
}

// What administrators edit may live apart from the printer files: the rc
// file and lut/ move, the read-only files stay.
TEST(PrinterPaths, ASettingsRootTakesTheRcFileAndTheScreens) {
  PrintersRoot root("/r");
  struct Case {
    const char* pszSettings;  // QX_SETTINGS_DIR, null: unset
    PrinterFile eFile;
    const char* pszPath;
  } const kCases[] = {
      {"/etc/q", kPrinterRcFile, "/etc/q/QX7E/qxQX7Erc"},
      {"/etc/q", kPrinterLutDir, "/etc/q/QX7E/lut/"},
      {"/etc/q", kPrinterFuncList, "/r/QX7E/inf/qxQX7Efunc"},
      {"/etc/q", kPrinterInfDir, "/r/QX7E/inf/"},
      {"/etc/q", kPrinterImagingArea, "/r/QX7E/inf/ImagingArea"},
      {"", kPrinterRcFile, "/r/QX7E/inf/qxQX7Erc"},
      {nullptr, kPrinterLutDir, "/r/QX7E/inf/lut/"},
  };
  // Each case sets or unsets QX_SETTINGS_DIR first. Under a settings root the rc file loses the
  // inf/ level ("/etc/q/QX7E/qxQX7Erc") and lut/ moves along, while an empty value behaves like an
  // unset one.
  for (const Case& c : kCases) {
    if (c.pszSettings != nullptr) {
      setenv("QX_SETTINGS_DIR", c.pszSettings, 1);
    } else {
      unsetenv("QX_SETTINGS_DIR");
    }
    char szBuf[64];
    EXPECT_EQ(0, BuildPrinterPath(szBuf, sizeof szBuf, "QX7E", c.eFile));
    EXPECT_STREQ(c.pszPath, szBuf);
    // PrinterPathText must give the same text as BuildPrinterPath whenever the path fits.
    EXPECT_EQ(c.pszPath, PrinterPathText("QX7E", c.eFile));
  }
  // A settings path that does not fit is refused like any other.
  setenv("QX_SETTINGS_DIR", std::string(60, 's').c_str(), 1);
  // Sixty 's' plus "/QX7E/qxQX7Erc" is 74 characters, more than the 63 that fit beside the
  // terminator in 64 bytes. So -1 is expected and the buffer is emptied rather than left "stale"
  // or cut.
  char szBuf[64] = "stale";
  EXPECT_EQ(-1, BuildPrinterPath(szBuf, sizeof szBuf, "QX7E", kPrinterRcFile));
  EXPECT_STREQ("", szBuf);
  // The environment is shared by the whole process, so the variable is cleared for the tests that
  // follow.
  unsetenv("QX_SETTINGS_DIR");
}

TEST(PrinterPaths, DefaultRootWhenUnset) {
  PrintersRoot root(nullptr);
  char szBuf[1024];
  ASSERT_EQ(0, BuildPrinterPath(szBuf, sizeof szBuf, "P", kPrinterRcFile));
  // Which default holds depends on whether the compiled-in settings root is empty: then the rc
  // file stays under inf/ of the printers root, otherwise it sits directly under the settings
  // root.
  if (QX_DEFAULT_SETTINGS_ROOT[0] == '\0') {
    EXPECT_EQ(std::string(QX_DEFAULT_PRINTERS_ROOT) + "/P/inf/qxPrc", szBuf);
  } else {
    EXPECT_EQ(std::string(QX_DEFAULT_SETTINGS_ROOT) + "/P/qxPrc", szBuf);
  }
}

// Empty names, "." and "..", any name with a slash, and null are all refused, and each refusal
// must empty the buffer.
TEST(PrinterPaths, NamesThatWouldLeaveTheRootAreRefused) {
  PrintersRoot root("/r");
  const char* const kNames[] = {"", ".", "..", "a/b", "/", "../etc", nullptr};
  for (const char* pszName : kNames) {
    char szBuf[64] = "stale";
    EXPECT_EQ(-1, BuildPrinterPath(szBuf, sizeof szBuf, pszName, kPrinterRcFile))
        << (pszName ? pszName : "(null)");
    EXPECT_STREQ("", szBuf);
    EXPECT_FALSE(IsValidPrinterName(pszName));
  }
  // Dots are refused only as "." or ".." exactly, so "..." and a leading dot are ordinary names.
  EXPECT_TRUE(IsValidPrinterName("..."));
  EXPECT_TRUE(IsValidPrinterName(".P"));
}

// sWant is 16 characters, so 17 bytes fit it exactly with the terminator and 16 bytes are one
// short.
TEST(PrinterPaths, APathThatDoesNotFitIsRefusedNotCut) {
  PrintersRoot root("/r");
  const std::string sWant = "/r/P/inf/qxPfunc";
  char szBuf[64];
  EXPECT_EQ(0, BuildPrinterPath(szBuf, sWant.size() + 1, "P", kPrinterFuncList));
  EXPECT_EQ(sWant, szBuf);
  EXPECT_EQ(-1, BuildPrinterPath(szBuf, sWant.size(), "P", kPrinterFuncList));
  EXPECT_STREQ("", szBuf);
  // A size of 0 is refused too. Only the return value is checked here.
  EXPECT_EQ(-1, BuildPrinterPath(szBuf, 0, "P", kPrinterFuncList));

  // A root of 2001 characters cannot fit in 1025 bytes, and the refusal must still leave an empty
  // string.
  std::string sLongRoot(2000, 'r');
  PrintersRoot longRoot(("/" + sLongRoot).c_str());
  char szPath[1025];
  EXPECT_EQ(-1, BuildPrinterPath(szPath, sizeof szPath, "P", kPrinterRcFile));
  EXPECT_STREQ("", szPath);
}

TEST(PrinterPaths, DisplayTextTakesAnyNameAndAnyLength) {
  PrintersRoot root("/r");
  struct Case {
    const char* pszName;
    PrinterFile eFile;
    std::string sWant;
  } const kCases[] = {
      {"QX7E", kPrinterFuncList, "/r/QX7E/inf/qxQX7Efunc"},
      {"a/b", kPrinterRcFile, "/r/a/b/inf/qxa/brc"},
      {"..", kPrinterFuncList, "/r/../inf/qx..func"},
      {"", kPrinterRcFile, "/r//inf/qxrc"},
  };
  // PrinterPathText does no name check: "a/b", ".." and "" are pasted in as given, and the empty
  // name leaves a double slash.
  for (const Case& c : kCases) EXPECT_EQ(c.sWant, PrinterPathText(c.pszName, c.eFile)) << c.pszName;

  // Unlike BuildPrinterPath, the same 2001-character root comes back whole here.
  const std::string sLongRoot = "/" + std::string(2000, 'r');
  PrintersRoot longRoot(sLongRoot.c_str());
  EXPECT_EQ(sLongRoot + "/P/inf/qxPrc", PrinterPathText("P", kPrinterRcFile));
}

}  // namespace
