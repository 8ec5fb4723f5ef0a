// The rc file writer. The file is always written whole and in parameter
// order, so comments and unknown keys of the old file are not kept. A write
// that does not reach the disk completely (full disk, size limit) is a
// failure, so that the caller puts the old file back.
#include "printconf/rc_writer.h"

#include <sys/stat.h>

namespace {

constexpr mode_t kRcFileMode = 0644;  // the owner writes, everyone reads

}  // namespace

int WriteRcFile(const char* pszPath, const RcInfo* pRcInfo) {
  FILE* pFile = fopen(pszPath, "w");
  if (pFile == nullptr) return ReportError(1, pszPath);
  fprintf(pFile, "[%s]\n", pRcInfo->szPrinterName);
  for (int nId = 0; nId < pRcInfo->nParamCount; ++nId) WriteRcEntry(pFile, nId, pRcInfo);
  bool bFailed = fflush(pFile) != 0 || ferror(pFile) != 0;
  fchmod(fileno(pFile), kRcFileMode);  // as for chmod after closing, a refusal is no write error
  if (fclose(pFile) != 0) bFailed = true;
  return bFailed ? ReportError(1, pszPath) : 0;
}

int WriteRcEntry(FILE* pFile, int nId, const RcInfo* pRcInfo) {
  if (nId < 0 || nId >= pRcInfo->nParamCount || nId >= kParamCount) return -1;
  const RcParam* pParam = &pRcInfo->pParams[nId];
  if (IsNumericParam(nId)) {
    fprintf(pFile, "%s=%d\n", pParam->pszName, pParam->nValue);
    return 0;
  }
  if (pParam->ppszItemKeys == nullptr || pParam->nIndex < 0 ||
      pParam->nIndex >= pParam->nItemCount) {
    return -1;
  }
  fprintf(pFile, "%s=%s\n", pParam->pszName, pParam->ppszItemKeys[pParam->nIndex]);
  return 0;
}
