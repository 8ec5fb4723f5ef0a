// A private parameter table for tests, and the expected state of a table
// written down as the changes from the built-in defaults.
#pragma once

#include <string>

#include "settings_store/qxfiletool.h"

namespace qxtest {

struct Table {
  RcParam aParams[kParamCount];
  RcInfo info;
  Table() { InitRcInfo(&info, aParams); }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
};

// Applies "Name=key Name=number …" straight to the table (no setter involved).
// Fails the current test on an unknown name or key.
void ApplyChanges(Table* pTable, const char* pszChanges);

// Expects selections, numbers, ranges and flags of both tables to agree.
void ExpectSameParams(const RcInfo& expected, const RcInfo& actual, const std::string& sWhat);

}  // namespace qxtest
