// The rc file loader: one "[printer]" section line, then key=value entries
// that select items and numbers in the built-in parameter table. Lines it
// cannot use (a line too long for the line buffer among them) are skipped
// silently; only a file that cannot be read and a bad section line are errors.
#include "settings_store/qxfiletool.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "settings_store/settings_file.h"

namespace {

constexpr size_t kMaxKeyLength = 1024;  // keys longer than this match no parameter

// Reads the section line "[name]…" into szPrinterName: 0, or 5 when the line
// is no section line or the name is empty or longer than 31 characters.
int ReadSectionLine(const char* pszLine, RcInfo* pRcInfo) {
  if (pszLine[0] != '[') return 5;
  std::string_view svName(pszLine + 1);
  size_t nEnd = svName.find(']');
  if (nEnd != std::string_view::npos) svName = svName.substr(0, nEnd);
  if (svName.empty() || svName.size() >= sizeof pRcInfo->szPrinterName) return 5;
  memcpy(pRcInfo->szPrinterName, svName.data(), svName.size());
  pRcInfo->szPrinterName[svName.size()] = '\0';
  return 0;
}

}  // namespace

int LoadRcFile(const char* pszPath, RcInfo* pRcInfo) {
  SettingsFilePtr pFile(OpenSettingsFile(pszPath));
  if (!pFile) return ReportError(1, pszPath);

  char szLine[kLineBufferSize];
  char szValue[kLineBufferSize];
  bool bInSection = false;
  int nStatus = 0;
  while (ReadLine(szLine, sizeof szLine, pFile.get()) != nullptr) {
    StripBlanks(szLine);
    if (szLine[0] == '\0' || szLine[0] == '#') continue;
    if (!bInSection) {
      nStatus = ReadSectionLine(szLine, pRcInfo);
      if (nStatus != 0) break;
      bInSection = true;
      continue;
    }
    if (szLine[0] == '[') {  // an rc file has exactly one section
      nStatus = 5;
      break;
    }
    int nId = ParseKeyValue(szLine, szValue, sizeof szValue, pRcInfo);
    if (nId < 0) continue;
    if (IsNumericParam(nId)) {
      SetNumericalParam(nId, szValue, pRcInfo, 0);
    } else {
      SetSelectionParam(nId, szValue, pRcInfo, 0);
    }
  }
  if (nStatus == 0 && ferror(pFile.get())) return ReportError(1, pszPath);
  pFile.reset();
  if (nStatus != 0) return ReportError(nStatus, nullptr);
  return 0;
}

char* ReadLine(char* pszBuf, int nSize, FILE* pFile) {
  if (nSize <= 1) return nullptr;
  const size_t nMax = static_cast<size_t>(nSize) - 1;
  size_t nLength = 0;
  bool bTooLong = false;
  int ch = getc(pFile);
  if (ch == EOF) return nullptr;
  for (; ch != EOF && ch != '\n'; ch = getc(pFile)) {
    // One byte more than fits is kept while it may be the "\r" of "\r\n".
    if (nLength < nMax || (nLength == nMax && ch == '\r')) {
      pszBuf[nLength++] = static_cast<char>(ch);
    } else {
      bTooLong = true;  // the rest of the line is read and dropped
    }
  }
  // A byte kept beyond nMax is always that "\r", so nLength is at most nMax now.
  if (nLength > 0 && pszBuf[nLength - 1] == '\r') --nLength;
  pszBuf[bTooLong ? 0 : nLength] = '\0';
  return pszBuf;
}

char* StripBlanks(char* pszLine) {
  char* pOut = pszLine;
  for (const char* pIn = pszLine; *pIn != '\0'; ++pIn) {
    if (*pIn != ' ' && *pIn != '\t') *pOut++ = *pIn;
  }
  *pOut = '\0';
  return pszLine;
}

int ParseKeyValue(const char* pszLine, char* pszValue, size_t nValueSize,
                  const RcInfo* pRcInfo) {
  if (nValueSize > 0) pszValue[0] = '\0';
  const char* pEqual = strchr(pszLine, '=');
  if (pEqual == nullptr) return -2;
  std::string_view svKey(pszLine, static_cast<size_t>(pEqual - pszLine));
  if (svKey.size() > kMaxKeyLength) return -1;
  size_t nValueLength = strlen(pEqual + 1);
  if (nValueLength >= nValueSize) return -1;
  memcpy(pszValue, pEqual + 1, nValueLength + 1);
  for (int i = 0; i < pRcInfo->nParamCount; ++i) {
    if (svKey == pRcInfo->pParams[i].pszName) return i;
  }
  return -1;
}

int SetNumericalParam(int nId, const char* pszValue, RcInfo* pRcInfo, int bCheck) {
  return SetNumberParam(nId, strtol(pszValue != nullptr ? pszValue : "", nullptr, 10), pRcInfo,
                        bCheck);
}

int SetNumberParam(int nId, long lNumber, RcInfo* pRcInfo, int bCheck) {
  if (nId < 0 || nId >= pRcInfo->nParamCount) return -3;
  RcParam* pParam = &pRcInfo->pParams[nId];
  int nResult = -3;
  if (bCheck == 0 || (lNumber >= pParam->nMin && lNumber <= pParam->nMax)) {
    // Only the low 16 bits are kept.
    pParam->nValue = static_cast<int16_t>(static_cast<uint16_t>(lNumber));
    nResult = 0;
  }
  DebugTrace("SetNumericalParam: check(%d) index(%d) val(%d) min(%d) max(%d) nResult(%d)\n",
             bCheck, nId, static_cast<int>(lNumber), pParam->nMin, pParam->nMax, nResult);
  return nResult;
}

int SetSelectionParam(int nId, const char* pszValue, RcInfo* pRcInfo, int bCheck) {
  if (nId < 0 || nId >= pRcInfo->nParamCount || pszValue == nullptr) return -1;
  RcParam* pParam = &pRcInfo->pParams[nId];
  if (pParam->ppszItemKeys == nullptr) return -1;
  int nItems = pParam->nItemCount < kMaxItems ? pParam->nItemCount : kMaxItems;
  for (int i = 0; i < nItems; ++i) {
    if (strcmp(pszValue, pParam->ppszItemKeys[i]) != 0) continue;
    if (bCheck != 0 && pParam->anEnabled[i] != 1) {
      pParam->nIndex = -1;
      return -2;
    }
    pParam->nIndex = static_cast<int16_t>(i);
    return 0;
  }
  return -1;
}
