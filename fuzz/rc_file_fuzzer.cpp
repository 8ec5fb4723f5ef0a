// rc files: the loader on any bytes, the queries on the table it leaves, and
// the writer's file loaded again, which must give back the same table.
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "printconf/rc_writer.h"
#include "settings_store/qxfiletool.h"

namespace {

struct RcTable {
  RcParam aParams[kParamCount];
  RcInfo info;
  RcTable() { InitRcInfo(&info, aParams); }
};

// The queries a job makes of a loaded table: every answer must come from the
// table itself, whatever the file held.
void CheckQueries(const RcInfo& info) {
  for (int nId = 0; nId < info.nParamCount; ++nId) {
    const RcParam& param = info.pParams[nId];
    const int nType = GetParamType(nId, &info);
    QX_FUZZ_CHECK(nType >= 0 && nType <= 3);
    QX_FUZZ_CHECK((nType == 1) == IsNumericParam(nId));
    const char* pszKey = GetSelectedKey(param.pszName, &info);
    if (IsNumericParam(nId) || param.nIndex < 0) {
      QX_FUZZ_CHECK(pszKey == nullptr);
      continue;
    }
    QX_FUZZ_CHECK(param.nIndex < param.nItemCount);
    QX_FUZZ_CHECK(pszKey == param.ppszItemKeys[param.nIndex]);
    if (param.pnInnerValues != nullptr) {
      QX_FUZZ_CHECK(GetPjpInnerValue(nId, &info) == param.pnInnerValues[param.nIndex]);
    }
    if (param.pszOption != nullptr) QX_FUZZ_CHECK(FindParamByOption(param.pszOption, &info) == nId);
  }
  QX_FUZZ_CHECK(memchr(info.szPrinterName, '\0', sizeof info.szPrinterName) != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const std::string sPath = WriteScratchFile("rc", pData, nSize);
  if (sPath.empty()) return 0;
  RcTable loaded;
  const int nStatus = LoadRcFile(sPath.c_str(), &loaded.info);
  QX_FUZZ_CHECK(nStatus == 0 || nStatus == 5);
  CheckQueries(loaded.info);

  // The writer needs a section name to write a file the loader takes back.
  if (loaded.info.szPrinterName[0] == '\0') return 0;
  const std::string sCopy = FuzzScratchDir() + "/rc.written";
  QX_FUZZ_CHECK(WriteRcFile(sCopy.c_str(), &loaded.info) == 0);
  RcTable reloaded;
  QX_FUZZ_CHECK(LoadRcFile(sCopy.c_str(), &reloaded.info) == 0);
  CheckQueries(reloaded.info);
  QX_FUZZ_CHECK(strcmp(loaded.info.szPrinterName, reloaded.info.szPrinterName) == 0);
  for (int nId = 0; nId < kParamCount; ++nId) {
    const RcParam& before = loaded.aParams[nId];
    const RcParam& after = reloaded.aParams[nId];
    if (IsNumericParam(nId)) {
      QX_FUZZ_CHECK(before.nValue == after.nValue);
    } else {
      QX_FUZZ_CHECK(before.nIndex == after.nIndex);
    }
  }
  return 0;
}
