// A job's own value for one setting, typed: the setting's ID and the item
// key or the number, checked against the function list exactly as
// qxprintconf checks a command-line value (SetSelectionParam and
// SetNumericalParam with the check on). Both front ends set a job's options
// through these two calls: the CUPS filter after parsing an option string,
// the printer application straight from its typed IPP options.
#pragma once

#include <string>
#include <string_view>

#include "settings_store/qxfiletool.h"

// Results of SetJobItem and SetJobNumber.
enum JobOptionStatus {
  kJobOptionSet = 1,          // the setting holds the value now
  kJobOptionNotForJobs = 0,   // a setting no job chooses (copies, collate,
                              // page size, language): left alone
  kJobOptionUnknown = -1,     // the setting has no item of that key
  kJobOptionNotOffered = -2,  // the function list does not offer the item
  kJobOptionOutOfRange = -3,  // the number lies outside the function list's range
};

// Settings a job may choose: CUPS and the printer application make the
// copies; the page size comes with every page; the language is not the job's.
bool IsJobSetting(int nId);

// Selects the item sKey of the selection setting nId. A refused item keeps
// the item selected before. kJobOptionUnknown also for an ID out of the
// table or a numeric setting.
int SetJobItem(int nId, std::string_view sKey, RcInfo* pRcInfo);

// Sets the numeric setting nId to nValue. A refused number keeps the value
// before. kJobOptionUnknown also for an ID out of the table or a selection
// setting.
int SetJobNumber(int nId, long nValue, RcInfo* pRcInfo);

// What a refusal says about the status: "is unknown", "is not offered by
// this printer" or "is out of range".
const char* JobOptionReason(int nStatus);

// The rest of a refusal after the value: "<pszWhy>; printer takes <the
// allowed items, or min to max>; keeping <the value it keeps>".
std::string JobOptionRefusal(const char* pszWhy, int nId, const RcInfo& rcInfo);
