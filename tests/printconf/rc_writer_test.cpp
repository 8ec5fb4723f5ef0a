// The rc file writer: the exact text, the round trip through the loader, the
// permissions and the backup, and paths it must not replace.
#include "printconf/rc_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/common/temp_dir.h"
#include "tests/common/capture_output.h"
#include "tests/printconf/print_conf_fixture.h"
#include "tests/settings_store/table_state.h"

namespace {

using qxtest::ModeOf;
using qxtest::Table;

// Exact text expected for a default table named "P": a "[P]" section line, then 22 key=value lines
// in a fixed order, each ending in a line feed. Any change to the order, a default value or the
// final line feed fails the byte-for-byte comparison.
const char kDefaultRcFile[] =
    "[P]\nMediaType=Plain\nPageSize=A4\nInputSlot=AutoSelect\nQXResolution=Fine\nCopies=1\n"
    "Collate=OFF\nQXReverse=OFF\nQXMonoColor=Auto\nQXColorMatching=Normal\nQXGray=OFF\n"
    "QXEnhanceBlkPrt=OFF\nTonerSaveMode=OFF\nQXImproveOutput=OFF\nBrightness=0\nContrast=0\n"
    "RedKey=0\nGreenKey=0\nBlueKey=0\nSaturation=0\nQXDuplex=None\nQXSkipBlank=OFF\n"
    "Language=us\n";

TEST(RcWriter, DefaultTableGivesTheSectionAndTwentyTwoLines) {
  qxtest::TempDir dir;
  Table t;
  strcpy(t.info.szPrinterName, "P");
  std::string sPath = dir.File("rc");
  // WriteRcFile returns 0 on success, and the whole file is compared as one string.
  ASSERT_EQ(0, WriteRcFile(sPath.c_str(), &t.info));
  EXPECT_EQ(kDefaultRcFile, qxtest::ReadFile(sPath));
}

TEST(RcWriter, WrittenFileLoadsBackToTheSameTable) {
  qxtest::TempDir dir;
  Table t;
  strcpy(t.info.szPrinterName, "QX7E");
  const struct {
    int nId;
    const char* pszValue;
  } kSettings[] = {
      {kParamMediaType, "Glossy"}, {kParamPageSize, "197x273mm"}, {kParamInputSlot, "MPTray"},
      {kParamResolution, "Normal"}, {kParamCopies, "999"}, {kParamCollate, "ON"},
      {kParamReverse, "ON"}, {kParamMonoColor, "Mono"}, {kParamColorMatching, "None"},
      {kParamGray, "ON"}, {kParamEnhanceBlkPrt, "ON"}, {kParamTonerSave, "ON"},
      {kParamImproveOutput, "QXLessPaperCurl"}, {kParamBrightness, "-5"}, {kParamContrast, "10"},
      {kParamRedKey, "-32768"}, {kParamGreenKey, "32767"}, {kParamBlueKey, "-1"},
      {kParamSaturation, "7"}, {kParamDuplex, "DuplexNoTumble"}, {kParamSkipBlank, "ON"},
      {kParamLanguage, "other"},
  };
  // Numeric settings go through SetNumericalParam and all others through SetSelectionParam. The
  // values include -32768 and 32767 for the key settings and a custom page size, so the round trip
  // carries more than the defaults.
  for (const auto& s : kSettings) {
    int nResult = IsNumericParam(s.nId) ? SetNumericalParam(s.nId, s.pszValue, &t.info, 0)
                                        : SetSelectionParam(s.nId, s.pszValue, &t.info, 0);
    ASSERT_EQ(0, nResult) << s.pszValue;
  }
  std::string sPath = dir.File("rc");
  ASSERT_EQ(0, WriteRcFile(sPath.c_str(), &t.info));
  // A negative number is written as plain decimal text with its minus sign.
  EXPECT_NE(std::string::npos, qxtest::ReadFile(sPath).find("\nBrightness=-5\n"));

  Table back;
  ASSERT_EQ(0, LoadRcFile(sPath.c_str(), &back.info));
  EXPECT_STREQ("QX7E", back.info.szPrinterName);
  // Both the selection index and the numeric value of every parameter are compared, so a setting
  // that the loader drops or reads back differently fails under its own name.
  for (int i = 0; i < kParamCount; ++i) {
    EXPECT_EQ(t.aParams[i].nIndex, back.aParams[i].nIndex) << t.aParams[i].pszName;
    EXPECT_EQ(t.aParams[i].nValue, back.aParams[i].nValue) << t.aParams[i].pszName;
  }
}

TEST(RcWriter, NewFileIsReadableByAllAndAnOldOneKeepsItsMode) {
  qxtest::TempDir dir;
  Table t;
  strcpy(t.info.szPrinterName, "P");
  std::string sPath = dir.Write("rc", "old");
  ASSERT_EQ(0, chmod(sPath.c_str(), 0600));
  // With umask 0 nothing is masked out. A fresh file at 0644 therefore shows the writer's own
  // mode, and the existing file staying at 0600 shows that its mode is kept rather than reset. The
  // mask is restored before any assertion can return early.
  mode_t oldMask = umask(0);
  int nStatus = WriteRcFile(sPath.c_str(), &t.info);
  std::string sFresh = dir.File("fresh");
  int nFreshStatus = WriteRcFile(sFresh.c_str(), &t.info);
  umask(oldMask);
  EXPECT_EQ(0, nStatus);
  EXPECT_EQ(0, nFreshStatus);
  EXPECT_EQ(0600u, ModeOf(sPath));
  EXPECT_EQ(0644u, ModeOf(sFresh));
  // No backup and no temporary file stays.
  EXPECT_EQ((std::vector<std::string>{"fresh", "rc"}), qxtest::ListDir(dir.Path()));
}

TEST(RcWriter, DeviceAtThePathIsRefusedAndLeftAlone) {
  // Replacing /dev/full would take the device away; writing to it fails anyway.
  Table t;
  strcpy(t.info.szPrinterName, "P");
  int nStatus = -100;
  // nStatus starts at -100, so a call that never ran cannot be mistaken for the expected 1.
  std::string sErr = qxtest::CaptureStderr([&] { nStatus = WriteRcFile("/dev/full", &t.info); });
  // The device is refused with status 1 and only the "cannot open" line. lstat afterwards proves
  // that the character device is still in place.
  EXPECT_EQ(1, nStatus);
  EXPECT_EQ("Error: /dev/full :cannot open file !!\n", sErr);
  struct stat st;
  ASSERT_EQ(0, lstat("/dev/full", &st));
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(RcWriter, FileThatCannotBeOpenedFails) {
  qxtest::TempDir dir;
  Table t;
  // A folder is no rc file; a missing folder has a cause to tell.
  const struct {
    std::string sPath;
    std::string sCause;
  } aCases[] = {{dir.Path(), ""},
                {dir.File("no/such/dir"), "Error: " + dir.File("no/such/dir") +
                                              ": No such file or directory\n"}};
  for (const auto& c : aCases) {
    int nStatus = -100;
    std::string sErr =
        qxtest::CaptureStderr([&] { nStatus = WriteRcFile(c.sPath.c_str(), &t.info); });
    EXPECT_EQ(1, nStatus);
    EXPECT_EQ("Error: " + c.sPath + " :cannot open file !!\n" + c.sCause, sErr);
  }
}

TEST(RcWriter, EntriesOutsideTheTableOrWithoutSelectionWriteNothing) {
  qxtest::TempDir dir;
  Table t;
  // An index of -1 marks Gray as having no selection.
  t.aParams[kParamGray].nIndex = -1;
  std::string sPath = dir.File("entries");
  FILE* pFile = fopen(sPath.c_str(), "w");
  ASSERT_NE(nullptr, pFile);
  EXPECT_EQ(0, WriteRcEntry(pFile, kParamBrightness, &t.info));
  // kParamCount and -1 fall outside the table. Like the unselected Gray entry, they return -1 and
  // write nothing, so the file holds only the two entries that returned 0.
  EXPECT_EQ(-1, WriteRcEntry(pFile, kParamCount, &t.info));
  EXPECT_EQ(-1, WriteRcEntry(pFile, -1, &t.info));
  EXPECT_EQ(-1, WriteRcEntry(pFile, kParamGray, &t.info));
  EXPECT_EQ(0, WriteRcEntry(pFile, kParamLanguage, &t.info));
  fclose(pFile);
  EXPECT_EQ("Brightness=0\nLanguage=us\n", qxtest::ReadFile(sPath));
}

}  // namespace
