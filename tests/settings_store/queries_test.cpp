// Queries on the parameter table, the built-in items and the trace hook.
#include "settings_store/qxfiletool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/common/capture_output.h"
#include "tests/common/capture_output.h"
#include "tests/settings_store/table_state.h"

namespace {

using qxtest::Table;

TEST(ParamQueries, InnerValueFollowsTheSelection) {
  Table t;
  // A4 is item 0 yet gives 9, so the inner value is looked up per item rather than taken from the
  // selection index.
  EXPECT_EQ(9, GetPjpInnerValue(kParamPageSize, &t.info));
  EXPECT_EQ(2, GetPjpInnerValue(kParamResolution, &t.info));
  EXPECT_EQ(1, GetPjpInnerValue(kParamLanguage, &t.info));
  ASSERT_EQ(0, SetSelectionParam(kParamPageSize, "Letter", &t.info, 0));
  // Letter is item 1 and its inner value is also 1.
  EXPECT_EQ(1, GetPjpInnerValue(kParamPageSize, &t.info));
}

// Every item of every selection parameter with the value the printer gets.
TEST(ParamQueries, EveryItemKeyCarriesItsInnerValue) {
  // The rows must list every item of each selection parameter. The per-id counts are compared with
  // nItemCount at the end, so a missing or extra row fails, and ids with no rows must have
  // nItemCount 0.
  struct Item {
    int nId;
    const char* pszKey;
    int16_t nValue;
  } const kItems[] = {
      {0, "Plain", 0}, {0, "Thin", 1}, {0, "Thick", 2}, {0, "Thicker", 3}, {0, "BOND", 4},
      {0, "Recycled", 5}, {0, "Env", 7}, {0, "EnvThin", 8}, {0, "EnvThick", 9},
      {0, "PostCard", 10}, {0, "Label", 11}, {0, "Glossy", 12},
      {1, "A4", 9}, {1, "Letter", 1}, {1, "Legal", 5}, {1, "Executive", 7}, {1, "A5", 11},
      {1, "A6", 70}, {1, "ISOB5", 34}, {1, "JISB5", 13}, {1, "JISB6", 256}, {1, "EnvDL", 27},
      {1, "EnvC5", 28}, {1, "Env10", 20}, {1, "EnvMonarch", 37}, {1, "Qx3x5", 261},
      {1, "FanFoldGermanLegal", 14}, {1, "Postcard", 43}, {1, "EnvYou4", 91},
      {1, "EnvChou3", 73}, {1, "210x270mm", 74}, {1, "195x270mm", 75}, {1, "184x260mm", 76},
      {1, "197x273mm", 77},
      {2, "AutoSelect", 7}, {2, "Tray1", 1}, {2, "Tray2", 2}, {2, "MPTray", 258}, {2, "Manual", 4},
      {3, "Normal", 1}, {3, "Fine", 2},
      {5, "OFF", 0}, {5, "ON", 1}, {6, "OFF", 0}, {6, "ON", 1},
      {7, "Auto", 2}, {7, "FullColor", 1}, {7, "Mono", 0},
      {8, "Normal", 1}, {8, "Vivid", 2}, {8, "None", 0},
      {9, "OFF", 0}, {9, "ON", 1}, {10, "OFF", 0}, {10, "ON", 1}, {11, "OFF", 0}, {11, "ON", 1},
      {12, "OFF", 0}, {12, "QXLessPaperCurl", 1}, {12, "QXFixIntensity", 2},
      {19, "None", 0}, {19, "DuplexTumble", 1}, {19, "DuplexNoTumble", 2},
      {20, "OFF", 0}, {20, "ON", 1},
      {21, "us", 1}, {21, "canada", 2}, {21, "other", 0},
  };
  Table t;
  int anCount[kParamCount] = {};
  for (const Item& item : kItems) {
    // The last argument 0 skips the enabled check, so the all-zero flags of a fresh table do not
    // block any item.
    ASSERT_EQ(0, SetSelectionParam(item.nId, item.pszKey, &t.info, 0)) << item.pszKey;
    EXPECT_EQ(item.nValue, GetPjpInnerValue(item.nId, &t.info)) << item.pszKey;
    // The lookup goes by parameter name, which also checks that the name leads back to the same
    // id.
    EXPECT_STREQ(item.pszKey, GetSelectedKey(t.aParams[item.nId].pszName, &t.info));
    ++anCount[item.nId];
  }
  for (int i = 0; i < kParamCount; ++i) {
    EXPECT_EQ(anCount[i], t.aParams[i].nItemCount) << t.aParams[i].pszName;
  }
}

TEST(ParamQueries, DefaultTableStartsAsBuilt) {
  // Only QXSkipBlank and Language may be chosen before a function list is read.
  Table t;
  // Within nItemCount the flags are 1 only for QXSkipBlank and Language, and beyond it they must
  // be 0. Ranges start at 0..0. Numeric parameters have nIndex -1 and no item keys, while
  // selection parameters have a valid index.
  for (int i = 0; i < kParamCount; ++i) {
    const RcParam& param = t.aParams[i];
    int nWant = (i == kParamSkipBlank || i == kParamLanguage) ? 1 : 0;
    for (int j = 0; j < kMaxItems; ++j) {
      EXPECT_EQ(j < param.nItemCount ? nWant : 0, param.anEnabled[j]) << param.pszName << j;
    }
    EXPECT_EQ(0, param.nMin) << param.pszName;
    EXPECT_EQ(0, param.nMax) << param.pszName;
    if (IsNumericParam(i)) {
      EXPECT_EQ(-1, param.nIndex) << param.pszName;
    } else {
      EXPECT_GE(param.nIndex, 0) << param.pszName;
    }
    EXPECT_EQ(IsNumericParam(i), param.ppszItemKeys == nullptr) << param.pszName;
  }
  EXPECT_EQ(1, t.aParams[kParamCopies].nValue);
  EXPECT_EQ(kParamCount, t.info.nParamCount);
  EXPECT_STREQ("", t.info.szPrinterName);
}

TEST(ParamQueries, InitRcInfoUndoesEveryChange) {
  Table t;
  // One range, one flag, one selection and the printer name are changed, and InitRcInfo must undo
  // all of them.
  t.aParams[kParamCopies].nMax = 9;
  t.aParams[kParamPageSize].anEnabled[0] = 1;
  ASSERT_EQ(0, SetSelectionParam(kParamDuplex, "DuplexTumble", &t.info, 0));
  snprintf(t.info.szPrinterName, sizeof t.info.szPrinterName, "P");
  InitRcInfo(&t.info, t.aParams);
  // A fresh Table is the reference because its constructor calls the same InitRcInfo.
  Table fresh;
  for (int i = 0; i < kParamCount; ++i) {
    const RcParam& want = fresh.aParams[i];
    const RcParam& got = t.aParams[i];
    EXPECT_EQ(0, memcmp(want.anEnabled, got.anEnabled, sizeof want.anEnabled)) << i;
    EXPECT_EQ(want.nMax, got.nMax) << i;
    EXPECT_EQ(want.nIndex, got.nIndex) << i;
  }
  EXPECT_STREQ("", t.info.szPrinterName);
}

TEST(ParamQueries, NewTableStartsWithTheDefaults) {
  Table t;
  ASSERT_EQ(kParamCount, t.info.nParamCount);
  EXPECT_STREQ("A4", GetSelectedKey("PageSize", &t.info));
  EXPECT_STREQ("Fine", GetSelectedKey("QXResolution", &t.info));
  EXPECT_EQ(1, t.aParams[kParamCopies].nValue);
}

TEST(ParamQueries, ParamNamesOfTheBuiltInTable) {
  Table t;
  for (int i = 0; i < kParamCount; ++i) EXPECT_STREQ(t.aParams[i].pszName, ParamName(i)) << i;
  EXPECT_STREQ("TonerSaveMode", ParamName(kParamTonerSave));
  // Ids on either side of 0..kParamCount-1 give null.
  EXPECT_EQ(nullptr, ParamName(-1));
  EXPECT_EQ(nullptr, ParamName(kParamCount));
}

TEST(ParamQueries, SelectedKeyByName) {
  Table t;
  ASSERT_EQ(0, SetSelectionParam(kParamMonoColor, "Mono", &t.info, 0));
  struct Case {
    const char* pszName;
    const char* pszKey;  // null: no answer
  } const kCases[] = {
      {"PageSize", "A4"}, {"Collate", "OFF"}, {"QXMonoColor", "Mono"}, {"Language", "us"},
      {"collate", nullptr}, {"", nullptr}, {"Copies", nullptr},  // numeric: nothing selected
      {"Brightness", nullptr},
  };
  // Names match exactly and case-sensitively. An unknown or empty name and a numeric parameter
  // such as Copies or Brightness all give null.
  for (const Case& c : kCases) {
    const char* pszKey = GetSelectedKey(c.pszName, &t.info);
    if (c.pszKey == nullptr) {
      EXPECT_EQ(nullptr, pszKey) << c.pszName;
    } else {
      EXPECT_STREQ(c.pszKey, pszKey) << c.pszName;
    }
  }
}

TEST(ParamQueries, ParamTypeOfEveryIdAndBeyond) {
  Table t;
  // Id 4 and ids 13 to 18 share code 1, the other ids below 20 share 0, id 20 gives 3 and id 21
  // gives 2.
  const int kTypes[kParamCount] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
                                   0, 0, 1, 1, 1, 1, 1, 1, 0, 3, 2};
  for (int i = 0; i < kParamCount; ++i) EXPECT_EQ(kTypes[i], GetParamType(i, &t.info)) << i;
  // Ids outside the table give 3, the same code as id 20.
  EXPECT_EQ(3, GetParamType(-1, &t.info));
  EXPECT_EQ(3, GetParamType(kParamCount, &t.info));
}

TEST(ParamQueries, ParamByOption) {
  struct Case {
    const char* pszWord;
    int nId;
  } const kCases[] = {
      {"-md", 0},       {"-pt", 1},      {"-inslot", 2},  {"-reso", 3},  {"-copies", 4},
      {"-collate", 5},  {"-rev", 6},     {"-corm", 7},    {"-cm", 8},    {"-gray", 9},
      {"-bp", 10},      {"-ts", 11},     {"-improve", 12}, {"-brit", 13}, {"-cont", 14},
      {"-red", 15},     {"-green", 16},  {"-blue", 17},   {"-satu", 18}, {"-duplex", 19},
      {"-sb", 20},      {"-rcfile", -1}, {"-PT", -1},     {"pt", -1},    {"", -1},
      {"Language", -1},
  };
  Table t;
  // Options match exactly, dash included, so "-PT", "pt", "" and unlisted words give -1.
  for (const Case& c : kCases) EXPECT_EQ(c.nId, FindParamByOption(c.pszWord, &t.info)) << c.pszWord;
  // A null word gives -1 instead of failing.
  EXPECT_EQ(-1, FindParamByOption(nullptr, &t.info));
}

TEST(ParamQueries, TraceHookWritesNothing) {
  std::string sErr;
  // The captures are nested so that both streams are checked for the same calls.
  std::string sOut = qxtest::CaptureStdout([&] {
    sErr = qxtest::CaptureStderr([] {
      // DebugTrace must return 0 and print nothing on either stream, whatever the format.
      EXPECT_EQ(0, DebugTrace("ID(%d) index(%d)\n", 3, -1));
      EXPECT_EQ(0, DebugTrace("LoadFuncFile: file(%s)\n", "x"));
    });
  });
  EXPECT_EQ("", sOut);
  EXPECT_EQ("", sErr);
}

using ParamQueriesDeathTest = testing::Test;

TEST_F(ParamQueriesDeathTest, InnerValueOfAParameterWithoutSelectionStopsTheProgram) {
  Table t;
  // Copies has no selection (nIndex -1), so the assertion must fire. Forcing PageSize's nIndex to
  // -1 must trip the same assertion text.
  EXPECT_DEATH(GetPjpInnerValue(kParamCopies, &t.info), "pParam->nIndex >= 0");
  t.aParams[kParamPageSize].nIndex = -1;
  EXPECT_DEATH(GetPjpInnerValue(kParamPageSize, &t.info), "pParam->nIndex >= 0");
}

TEST_F(ParamQueriesDeathTest, ParamTypeWithoutTableStopsTheProgram) {
  // A null table trips the assertion that names pRcInfo.
  EXPECT_DEATH(GetParamType(0, nullptr), "pRcInfo");
}

}  // namespace
