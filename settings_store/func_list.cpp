// Function list loader. The file looks like an rc file: blanks are removed,
// "#" lines and empty lines skipped; only the entries inside "[SelectionItem]"
// sections count. A list entry enables items, a range entry bounds a number;
// flags are only ever set, never cleared. Malformed lines, and lines too long
// for the line buffer, are skipped silently.
#include "settings_store/func_list.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "settings_store/settings_file.h"

namespace {

constexpr const char* kSelectionSection = "[SelectionItem]";

// Copies a piece of a value (the caller keeps values shorter than a line
// buffer, so nothing is ever cut) as a string.
void CopyPiece(char (&szOut)[kLineBufferSize], std::string_view svPiece) {
  size_t nLength = svPiece.size() < sizeof szOut - 1 ? svPiece.size() : sizeof szOut - 1;
  memcpy(szOut, svPiece.data(), nLength);
  szOut[nLength] = '\0';
}

}  // namespace

int LoadFuncFile(const char* pszPath, RcInfo* pRcInfo) {
  SettingsFilePtr pFile(OpenSettingsFile(pszPath));
  if (!pFile) return ReportError(1, pszPath);
  DebugTrace("LoadFuncFile: file(%s)\n", pszPath);

  char szLine[kLineBufferSize];
  char szValue[kLineBufferSize];
  bool bInSelection = false;
  while (ReadLine(szLine, sizeof szLine, pFile.get()) != nullptr) {
    StripBlanks(szLine);
    if (szLine[0] == '\0' || szLine[0] == '#') continue;
    if (szLine[0] == '[') {
      bInSelection = strcmp(szLine, kSelectionSection) == 0;
      if (bInSelection) DebugTrace("Section OK :%s\n", szLine);
      continue;
    }
    if (!bInSelection) continue;
    int nId = ParseKeyValue(szLine, szValue, sizeof szValue, pRcInfo);
    int nType = GetParamType(nId, pRcInfo);
    if (nType == 1) {
      EntrySelectRange(nId, szValue, pRcInfo);
    } else if (nType == 0) {
      EntrySelectList(nId, szValue, pRcInfo);
    }
  }
  if (ferror(pFile.get())) return ReportError(1, pszPath);
  return 0;
}

int EntrySelectList(int nId, const char* pszValue, RcInfo* pRcInfo) {
  if (nId < 0 || nId >= pRcInfo->nParamCount || pszValue[0] != '{') return -1;
  RcParam* pParam = &pRcInfo->pParams[nId];
  std::string_view svRest(pszValue + 1);
  char szKey[kLineBufferSize];
  bool bMatched = false;
  for (;;) {
    size_t nEnd = svRest.find(',');
    bool bLast = nEnd == std::string_view::npos;
    if (bLast) {
      nEnd = svRest.find('}');
      if (nEnd == std::string_view::npos) return -1;  // pieces before stay enabled
    }
    if (nEnd < sizeof szKey) {  // a longer piece cannot be an item key
      memcpy(szKey, svRest.data(), nEnd);
      szKey[nEnd] = '\0';
      if (EnableItem(szKey, pParam) != 0) bMatched = true;
    }
    if (bLast) break;
    svRest.remove_prefix(nEnd + 1);
  }
  return bMatched ? 0 : -1;
}

int EnableItem(const char* pszKey, RcParam* pParam) {
  if (pParam->ppszItemKeys == nullptr) return 0;
  int nItems = pParam->nItemCount < kMaxItems ? pParam->nItemCount : kMaxItems;
  for (int i = 0; i < nItems; ++i) {
    if (strcmp(pszKey, pParam->ppszItemKeys[i]) == 0) {
      pParam->anEnabled[i] = 1;
      return 1;
    }
  }
  return 0;
}

int EntrySelectRange(int nId, const char* pszValue, RcInfo* pRcInfo) {
  DebugTrace("EntrySelectRange: index(%d) param(%s)\n", nId, pszValue);
  std::string_view svValue(pszValue);
  if (nId < 0 || nId >= pRcInfo->nParamCount || svValue.size() >= kLineBufferSize) return -1;
  size_t nTilde = std::string_view::npos;
  size_t nQuote = std::string_view::npos;
  if (svValue.size() >= 2 && svValue[0] == '{' && svValue[1] == '"') {
    nTilde = svValue.find('~', 2);
    if (nTilde != std::string_view::npos) nQuote = svValue.find('"', nTilde + 1);
  }
  if (nQuote == std::string_view::npos) {
    DebugTrace("EntrySelectRange error: ([0]=%c) (~=%d) (\"=%d)\n",
               svValue.size() >= 2 ? svValue[1] : ' ', static_cast<int>(nTilde),
               static_cast<int>(nQuote));
    return -1;
  }
  char szFirst[kLineBufferSize];
  char szSecond[kLineBufferSize];
  CopyPiece(szFirst, svValue.substr(2, nTilde - 2));
  CopyPiece(szSecond, svValue.substr(nTilde + 1, nQuote - nTilde - 1));
  DebugTrace("EntrySelectRange: Min(%s) Max(%s)\n", szFirst, szSecond);
  long lFirst = strtol(szFirst, nullptr, 10);
  long lSecond = strtol(szSecond, nullptr, 10);
  RcParam* pParam = &pRcInfo->pParams[nId];
  pParam->nMin = static_cast<int16_t>(static_cast<uint16_t>(lFirst < lSecond ? lFirst : lSecond));
  pParam->nMax = static_cast<int16_t>(static_cast<uint16_t>(lFirst < lSecond ? lSecond : lFirst));
  return 0;
}
