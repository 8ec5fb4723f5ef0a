// Expected table states for tests.
#include "tests/settings_store/table_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace qxtest {

// Linear search by exact name over all nParamCount entries; -1 if no name matches.
static int FindName(const RcInfo& info, const std::string& sName) {
  for (int i = 0; i < info.nParamCount; ++i) {
    if (sName == info.pParams[i].pszName) return i;
  }
  return -1;
}

void ApplyChanges(Table* pTable, const char* pszChanges) {
  std::istringstream in(pszChanges);
  std::string sWord;
  // Words are split at whitespace, so a value cannot hold a blank. A failed ASSERT returns from
  // ApplyChanges only, leaving the words after it unapplied.
  while (in >> sWord) {
    size_t nEqual = sWord.find('=');
    ASSERT_NE(nEqual, std::string::npos) << sWord;
    int nId = FindName(pTable->info, sWord.substr(0, nEqual));
    ASSERT_GE(nId, 0) << sWord;
    RcParam& param = pTable->aParams[nId];
    std::string sValue = sWord.substr(nEqual + 1);
    // A parameter without item keys is numeric: the number is stored cast to int16_t.
    if (param.ppszItemKeys == nullptr) {
      param.nValue = static_cast<int16_t>(std::stoi(sValue));
      continue;
    }
    int nIndex = -1;
    // There is no break, so if a key appears twice the last index wins.
    for (int i = 0; i < param.nItemCount; ++i) {
      if (sValue == param.ppszItemKeys[i]) nIndex = i;
    }
    ASSERT_GE(nIndex, 0) << sWord;
    param.nIndex = static_cast<int16_t>(nIndex);
  }
}

void ExpectSameParams(const RcInfo& expected, const RcInfo& actual, const std::string& sWhat) {
  // The loop runs to kParamCount, not nParamCount, so both tables must hold that many entries.
  // Names and item keys are not compared.
  for (int i = 0; i < kParamCount; ++i) {
    const RcParam& want = expected.pParams[i];
    const RcParam& got = actual.pParams[i];
    EXPECT_EQ(want.nIndex, got.nIndex) << sWhat << ": " << want.pszName;
    EXPECT_EQ(want.nValue, got.nValue) << sWhat << ": " << want.pszName;
    EXPECT_EQ(want.nMin, got.nMin) << sWhat << ": " << want.pszName;
    EXPECT_EQ(want.nMax, got.nMax) << sWhat << ": " << want.pszName;
    EXPECT_EQ(0, memcmp(want.anEnabled, got.anEnabled, sizeof want.anEnabled))
        << sWhat << ": " << want.pszName;
  }
}

}  // namespace qxtest
