// Typed job options over the checked setters of the settings store.
#include "settings_store/job_option.h"

// Only four IDs are excluded; any other number, even one outside the table, counts as a job
// setting, so callers check the range first (as both setters do). For example, kParamDuplex gives
// true and kParamCopies gives false.
bool IsJobSetting(int nId) {
  return nId != kParamCopies && nId != kParamCollate && nId != kParamPageSize &&
         nId != kParamLanguage;
}

// The checks run in this order: range, job setting, numeric. So Copies, which is both numeric and
// not for jobs, comes back as kJobOptionNotForJobs, not kJobOptionUnknown.
int SetJobItem(int nId, std::string_view sKey, RcInfo* pRcInfo) {
  if (nId < 0 || nId >= pRcInfo->nParamCount) return kJobOptionUnknown;
  if (!IsJobSetting(nId)) return kJobOptionNotForJobs;
  if (IsNumericParam(nId)) return kJobOptionUnknown;
  // No item key is as long as a line of the rc file.
  if (sKey.size() >= static_cast<size_t>(kLineBufferSize)) return kJobOptionUnknown;
  RcParam* pParam = &pRcInfo->pParams[nId];
  // Saved so that a refused item can be undone: with the check on, a refusal leaves the selection
  // cleared.
  const int16_t nOldIndex = pParam->nIndex;
  // The view need not end in a null character, and the setter takes a C string, so the key is
  // copied.
  const std::string sKeyText(sKey);
  const int nResult = SetSelectionParam(nId, sKeyText.c_str(), pRcInfo, 1);
  if (nResult == 0) return kJobOptionSet;
  pParam->nIndex = nOldIndex;  // the setter clears the selection of a refused item
  // Only -2 means the key exists but the function list leaves it off; -1 and any other failure
  // both count as unknown.
  return nResult == -2 ? kJobOptionNotOffered : kJobOptionUnknown;
}

int SetJobNumber(int nId, long nValue, RcInfo* pRcInfo) {
  if (nId < 0 || nId >= pRcInfo->nParamCount) return kJobOptionUnknown;
  if (!IsJobSetting(nId)) return kJobOptionNotForJobs;
  if (!IsNumericParam(nId)) return kJobOptionUnknown;
  // With the check on, the setter refuses a number outside nMin..nMax; every nonzero result is
  // reported as out of range.
  return SetNumberParam(nId, nValue, pRcInfo, 1) == 0 ? kJobOptionSet : kJobOptionOutOfRange;
}

// Both kJobOptionSet and kJobOptionNotForJobs fall to the default and read "is unknown".
const char* JobOptionReason(int nStatus) {
  switch (nStatus) {
    case kJobOptionNotOffered:
      return "is not offered by this printer";
    case kJobOptionOutOfRange:
      return "is out of range";
    default:
      return "is unknown";
  }
}

// The parameter is treated as numeric when it has no item keys. For example, Brightness with range
// -5..5 and value 0 gives "is out of range; printer takes -5 to 5; keeping 0".
std::string JobOptionRefusal(const char* pszWhy, int nId, const RcInfo& rcInfo) {
  // For an ID outside the table, only the reason comes back.
  if (nId < 0 || nId >= rcInfo.nParamCount) return pszWhy;
  const RcParam& param = rcInfo.pParams[nId];
  std::string sAllowed;
  std::string sKept;
  if (param.ppszItemKeys == nullptr) {
    sAllowed = std::to_string(param.nMin) + " to " + std::to_string(param.nMax);
    sKept = std::to_string(param.nValue);
  } else {
    // The loop is capped at kMaxItems because anEnabled has no more slots. Keys are listed in
    // table order, and only those flagged 1 count.
    for (int i = 0; i < param.nItemCount && i < kMaxItems; ++i) {
      if (param.anEnabled[i] != 1) continue;
      if (!sAllowed.empty()) sAllowed += ", ";
      sAllowed += param.ppszItemKeys[i];
    }
    if (sAllowed.empty()) sAllowed = "nothing";
    // A selection of -1, or one past the items, reads "none".
    sKept = param.nIndex >= 0 && param.nIndex < param.nItemCount ? param.ppszItemKeys[param.nIndex]
                                                                  : "none";
  }
  return std::string(pszWhy) + "; printer takes " + sAllowed + "; keeping " + sKept;
}
