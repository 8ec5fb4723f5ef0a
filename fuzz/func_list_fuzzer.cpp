// Function lists: the loader on any bytes, then the command-line checks
// against the flags and ranges it set, and the usage text for a printer name
// taken from the file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "settings_store/func_list.h"
#include "settings_store/job_option.h"
#include "printconf/print_conf.h"
#include "settings_store/printer_paths.h"
#include "settings_store/qxfiletool.h"

namespace {

struct RcTable {
  RcParam aParams[kParamCount];
  RcInfo info;
  RcTable() { InitRcInfo(&info, aParams); }
};

// Text written to a memory stream, freed with the record.
struct MemoryText {
  char* pszText = nullptr;
  size_t nSize = 0;
  FILE* pFile = nullptr;
  MemoryText() { pFile = open_memstream(&pszText, &nSize); }
  ~MemoryText() {
    if (pFile != nullptr) fclose(pFile);
    free(pszText);
  }
  MemoryText(const MemoryText&) = delete;
  MemoryText& operator=(const MemoryText&) = delete;
  std::string_view Close() {
    if (pFile != nullptr && fclose(pFile) != 0) nSize = 0;
    pFile = nullptr;
    return pszText != nullptr ? std::string_view(pszText, nSize) : std::string_view();
  }
};

// The first "[name]" of the bytes: the name of a printer that the file could
// belong to, as far as the line's characters go.
std::string FirstSectionName(std::string_view svData) {
  size_t nOpen = svData.find('[');
  if (nOpen == std::string_view::npos) return "QX7E";
  svData.remove_prefix(nOpen + 1);
  size_t nEnd = svData.find_first_of("]\n");
  std::string sName(svData.substr(0, nEnd == std::string_view::npos ? svData.size() : nEnd));
  sName = sName.substr(0, strnlen(sName.c_str(), sName.size()));  // up to a NUL byte
  return sName.substr(0, kNameSize - 1);
}

// A selection item may be chosen on the command line exactly when the list
// enabled it; the setter then selects it and otherwise clears the choice.
void CheckSelection(int nId, RcTable* pTable) {
  RcParam& param = pTable->aParams[nId];
  for (int i = 0; i < param.nItemCount; ++i) {
    const int nResult = SetSelectionParam(nId, param.ppszItemKeys[i], &pTable->info, 1);
    if (param.anEnabled[i] == 1) {
      QX_FUZZ_CHECK(nResult == 0 && param.nIndex == i);
    } else {
      QX_FUZZ_CHECK(nResult == -2 && param.nIndex == -1);
    }
    // A job's typed option takes the same items and keeps the choice before a refusal.
    const int16_t nBefore = param.nIndex;
    const int nTyped = SetJobItem(nId, param.ppszItemKeys[i], &pTable->info);
    if (!IsJobSetting(nId)) {
      QX_FUZZ_CHECK(nTyped == kJobOptionNotForJobs && param.nIndex == nBefore);
    } else if (param.anEnabled[i] == 1) {
      QX_FUZZ_CHECK(nTyped == kJobOptionSet && param.nIndex == i);
    } else {
      QX_FUZZ_CHECK(nTyped == kJobOptionNotOffered && param.nIndex == nBefore);
    }
  }
  if (param.pszOption == nullptr || nId == kParamLanguage) return;
  // The same through the command line, with the last item.
  const int nLast = param.nItemCount - 1;
  char szProgram[] = "qxprintconf_QX7E";
  std::string sOption = param.pszOption;
  std::string sValue = param.ppszItemKeys[nLast];
  char* apszArgs[] = {szProgram, sOption.data(), sValue.data(), nullptr};
  const int nStatus = ApplyCommandParameters(3, apszArgs, &pTable->info);
  QX_FUZZ_CHECK(nStatus == (param.anEnabled[nLast] == 1 ? 0 : 11));
}

// A number may be set exactly when it lies in the range the list gave.
void CheckNumber(int nId, RcTable* pTable) {
  RcParam& param = pTable->aParams[nId];
  const long alTry[] = {long{param.nMin} - 1, param.nMin, param.nMax, long{param.nMax} + 1, 0};
  for (long lValue : alTry) {
    const std::string sValue = std::to_string(lValue);
    const bool bInRange = lValue >= param.nMin && lValue <= param.nMax;
    const int nResult = SetNumericalParam(nId, sValue.c_str(), &pTable->info, 1);
    QX_FUZZ_CHECK(nResult == (bInRange ? 0 : -3));
    if (bInRange) QX_FUZZ_CHECK(param.nValue == lValue);
    const int16_t nBefore = param.nValue;
    const int nTyped = SetJobNumber(nId, lValue, &pTable->info);
    if (!IsJobSetting(nId)) {
      QX_FUZZ_CHECK(nTyped == kJobOptionNotForJobs && param.nValue == nBefore);
    } else {
      QX_FUZZ_CHECK(nTyped == (bInRange ? kJobOptionSet : kJobOptionOutOfRange));
      QX_FUZZ_CHECK(param.nValue == (bInRange ? lValue : nBefore));
    }
  }
  if (param.pszOption == nullptr) return;
  char szProgram[] = "qxprintconf_QX7E";
  std::string sOption = param.pszOption;
  std::string sValue = std::to_string(param.nMax);
  char* apszArgs[] = {szProgram, sOption.data(), sValue.data(), nullptr};
  const int nStatus = ApplyCommandParameters(3, apszArgs, &pTable->info);
  QX_FUZZ_CHECK(nStatus == (param.nMin <= param.nMax ? 0 : 12));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const std::string sPath = WriteScratchFile("func", pData, nSize);
  if (sPath.empty()) return 0;
  RcTable defaults;
  RcTable table;
  QX_FUZZ_CHECK(LoadFuncFile(sPath.c_str(), &table.info) == 0);
  for (int nId = 0; nId < kParamCount; ++nId) {
    const RcParam& before = defaults.aParams[nId];
    const RcParam& after = table.aParams[nId];
    // The list only ever enables items; it selects nothing.
    for (int i = 0; i < kMaxItems; ++i) QX_FUZZ_CHECK(after.anEnabled[i] >= before.anEnabled[i]);
    QX_FUZZ_CHECK(after.nIndex == before.nIndex && after.nValue == before.nValue);
    switch (GetParamType(nId, &table.info)) {
      case 0:
        CheckSelection(nId, &table);
        break;
      case 1:
        CheckNumber(nId, &table);
        break;
      default:
        break;
    }
  }

  const std::string sPrinter =
      FirstSectionName(std::string_view(reinterpret_cast<const char*>(pData), nSize));
  MemoryText usage;
  QX_FUZZ_CHECK(usage.pFile != nullptr);
  QX_FUZZ_CHECK(PrintUsage("qxprintconf_QX7E", usage.pFile, sPrinter.c_str(), table.info) == 0);
  const std::string_view svUsage = usage.Close();
  QX_FUZZ_CHECK(svUsage.find("Usage on " + sPrinter + ":\n") != std::string_view::npos);
  QX_FUZZ_CHECK(svUsage.find(PrinterPathText(sPrinter.c_str(), kPrinterFuncList)) !=
                std::string_view::npos);
  return 0;
}
