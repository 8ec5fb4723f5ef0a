// Queries on the parameter table (by ID, by name, by command-line option) and
// the trace hook that every trace point of both programs passes through.
//
// The two assertions guard calls that the programs never make with ordinary
// input; they stay in force in optimised builds, where reading past the table
// would be the alternative.
#undef NDEBUG
#include "settings_store/qxfiletool.h"

#include <cassert>
#include <cstring>

int16_t GetPjpInnerValue(int nId, const RcInfo* pRcInfo) {
  assert(nId >= 0 && nId < pRcInfo->nParamCount);
  const RcParam* pParam = &pRcInfo->pParams[nId];
  if (pParam->nIndex < 0) {
    DebugTrace("ID(%d) index(%d)\n", nId, pParam->nIndex);
  }
  assert(pParam->nIndex >= 0);
  assert(pParam->pnInnerValues != nullptr && pParam->nIndex < pParam->nItemCount);
  return pParam->pnInnerValues[pParam->nIndex];
}

const char* GetSelectedKey(const char* pszName, const RcInfo* pRcInfo) {
  if (pszName == nullptr) return nullptr;
  int nCount = pRcInfo->nParamCount < kParamCount ? pRcInfo->nParamCount : kParamCount;
  for (int i = 0; i < nCount; ++i) {
    const RcParam* pParam = &pRcInfo->pParams[i];
    if (strcmp(pszName, pParam->pszName) != 0) continue;
    // A numeric parameter has no selected item.
    if (pParam->ppszItemKeys == nullptr || pParam->nIndex < 0 ||
        pParam->nIndex >= pParam->nItemCount) {
      return nullptr;
    }
    return pParam->ppszItemKeys[pParam->nIndex];
  }
  return nullptr;
}

int GetParamType(int nId, const RcInfo* pRcInfo) {
  assert(pRcInfo);
  if (nId < 0 || nId >= pRcInfo->nParamCount) return 3;
  if (IsNumericParam(nId)) return 1;
  if (nId == kParamLanguage) return 2;
  if (nId == kParamSkipBlank) return 3;
  return 0;
}

int FindParamByOption(const char* pszWord, const RcInfo* pRcInfo) {
  if (pszWord == nullptr) return -1;
  for (int i = 0; i < pRcInfo->nParamCount; ++i) {
    const char* pszOption = pRcInfo->pParams[i].pszOption;
    if (pszOption != nullptr && strcmp(pszOption, pszWord) == 0) return i;
  }
  return -1;
}

int DebugTrace(const char* /*pszFormat*/, ...) {
  return 0;
}
