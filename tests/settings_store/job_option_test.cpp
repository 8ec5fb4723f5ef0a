// Typed job options: the function list's checks, what a refusal keeps and
// what it says.
#include "settings_store/job_option.h"

#include <gtest/gtest.h>

#include <string>

#include "settings_store/func_list.h"
#include "tests/settings_store/table_state.h"

namespace {

using qxtest::Table;

// A table as a function list leaves it: Plain and Thick paper, Tray1,
// toner save on and off, brightness -10 to 10; the rc file chose Thick,
// brightness 3.
struct OfferedTable : Table {
  OfferedTable() {
    EntrySelectList(kParamMediaType, "{Plain,Thick}", &info);
    EntrySelectList(kParamInputSlot, "{Tray1}", &info);
    EntrySelectList(kParamTonerSave, "{OFF,ON}", &info);
    EntrySelectRange(kParamBrightness, "{\"-10~10\"}", &info);
    aParams[kParamMediaType].nIndex = 2;  // Thick
    aParams[kParamBrightness].nValue = 3;
  }
};

TEST(JobOption, ItemsAreCheckedAgainstTheFunctionList) {
  struct Case {
    int nId;
    const char* pszKey;
    int nStatus;
    int nIndexAfter;  // of the setting, after the call
  };
  const Case aCases[] = {
      {kParamMediaType, "Plain", kJobOptionSet, 0},
      {kParamMediaType, "Thin", kJobOptionNotOffered, 2},  // a table item the list leaves out
      {kParamMediaType, "Paper", kJobOptionUnknown, 2},
      {kParamMediaType, "plain", kJobOptionUnknown, 2},    // keys are exact
      {kParamMediaType, "", kJobOptionUnknown, 2},
      {kParamInputSlot, "Tray1", kJobOptionSet, 1},
      {kParamInputSlot, "AutoSelect", kJobOptionNotOffered, 0},
      {kParamTonerSave, "ON", kJobOptionSet, 1},
      {kParamSkipBlank, "ON", kJobOptionSet, 1},           // offered without a list
      {kParamBrightness, "ON", kJobOptionUnknown, -1},     // a number has no items
      {kParamPageSize, "A4", kJobOptionNotForJobs, 0},     // each page carries its size
      {kParamLanguage, "us", kJobOptionNotForJobs, 0},
      {kParamCollate, "ON", kJobOptionNotForJobs, 0},
      {-1, "Plain", kJobOptionUnknown, -2},
      {kParamCount, "Plain", kJobOptionUnknown, -2},
  };
  for (const Case& c : aCases) {
    OfferedTable t;
    EXPECT_EQ(SetJobItem(c.nId, c.pszKey, &t.info), c.nStatus) << c.nId << " " << c.pszKey;
    if (c.nIndexAfter != -2) {
      EXPECT_EQ(t.aParams[c.nId].nIndex, c.nIndexAfter) << c.pszKey;
    }
  }
  // A key longer than any line of an rc file matches nothing.
  OfferedTable t;
  EXPECT_EQ(SetJobItem(kParamMediaType, std::string(5000, 'P'), &t.info), kJobOptionUnknown);
  EXPECT_EQ(t.aParams[kParamMediaType].nIndex, 2);
}

TEST(JobOption, NumbersAreCheckedAgainstTheRange) {
  struct Case {
    int nId;
    long lValue;
    int nStatus;
    int nValueAfter;
  };
  const Case aCases[] = {
      {kParamBrightness, -10, kJobOptionSet, -10},
      {kParamBrightness, 10, kJobOptionSet, 10},
      {kParamBrightness, 11, kJobOptionOutOfRange, 3},
      {kParamBrightness, -11, kJobOptionOutOfRange, 3},
      {kParamBrightness, 65536 + 5, kJobOptionOutOfRange, 3},  // not cut to 16 bits first
      {kParamContrast, 0, kJobOptionSet, 0},                   // the range the table starts with
      {kParamContrast, 1, kJobOptionOutOfRange, 0},
      {kParamCopies, 2, kJobOptionNotForJobs, 1},              // the front end makes the copies
      {kParamTonerSave, 1, kJobOptionUnknown, 0},              // a selection takes no number
  };
  for (const Case& c : aCases) {
    OfferedTable t;
    EXPECT_EQ(SetJobNumber(c.nId, c.lValue, &t.info), c.nStatus) << c.nId << " " << c.lValue;
    EXPECT_EQ(t.aParams[c.nId].nValue, c.nValueAfter) << c.nId << " " << c.lValue;
  }
}

// The typed setters agree with qxprintconf's check of the same value.
TEST(JobOption, AgreesWithTheCommandLineCheck) {
  const OfferedTable offered;
  for (int nId = 0; nId < kParamCount; ++nId) {
    if (!IsJobSetting(nId)) continue;
    const RcParam& param = offered.aParams[nId];
    for (int i = 0; i < param.nItemCount; ++i) {
      OfferedTable typed;
      OfferedTable checked;
      const int nChecked = SetSelectionParam(nId, param.ppszItemKeys[i], &checked.info, 1);
      const int nTyped = SetJobItem(nId, param.ppszItemKeys[i], &typed.info);
      EXPECT_EQ(nTyped == kJobOptionSet, nChecked == 0) << param.pszName << " " << i;
    }
    if (!IsNumericParam(nId)) continue;
    for (long lValue : {-11L, -10L, 0L, 10L, 11L}) {
      OfferedTable typed;
      OfferedTable checked;
      const int nChecked =
          SetNumericalParam(nId, std::to_string(lValue).c_str(), &checked.info, 1);
      EXPECT_EQ(SetJobNumber(nId, lValue, &typed.info) == kJobOptionSet, nChecked == 0)
          << param.pszName << " " << lValue;
      EXPECT_EQ(typed.aParams[nId].nValue, checked.aParams[nId].nValue);
    }
  }
}

TEST(JobOption, RefusalNamesWhatThePrinterTakesAndKeeps) {
  OfferedTable t;
  EXPECT_EQ(JobOptionRefusal(JobOptionReason(kJobOptionNotOffered), kParamMediaType, t.info),
            "is not offered by this printer; printer takes Plain, Thick; keeping Thick");
  EXPECT_EQ(JobOptionRefusal(JobOptionReason(kJobOptionOutOfRange), kParamBrightness, t.info),
            "is out of range; printer takes -10 to 10; keeping 3");
  EXPECT_EQ(JobOptionRefusal(JobOptionReason(kJobOptionUnknown), kParamColorMatching, t.info),
            "is unknown; printer takes nothing; keeping Normal");
  t.aParams[kParamInputSlot].nIndex = -1;
  EXPECT_EQ(JobOptionRefusal("is too long", kParamInputSlot, t.info),
            "is too long; printer takes Tray1; keeping none");
}

}  // namespace
