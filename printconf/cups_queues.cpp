// The CUPS queues of a printer that set settings themselves.
#include "printconf/cups_queues.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "settings_store/ppd_lines.h"
#include "settings_store/qxfiletool.h"

namespace {

constexpr int kConnectTimeoutMs = 2000;

// The PPD option of a parameter: its rc name, but the standard Duplex.
std::string PpdOption(int nId) {
  // Every other parameter's PPD option carries the same name as its rc setting.
  if (nId == kParamDuplex) return "Duplex";
  return ParamName(nId);
}

// The value of "*<sKey>: <value>" in the PPD text, quotes removed; false
// when there is no such line.
bool PpdValue(std::string_view sPpd, std::string_view sKey, std::string* psValue) {
  std::string_view sRest = sPpd;
  std::string_view sEntryKey, sValue;
  // The first entry with the key wins, and later duplicates are never looked at.
  while (NextPpdEntry(&sRest, &sEntryKey, &sValue)) {
    if (sEntryKey != sKey) continue;
    *psValue = std::string(sValue);
    return true;
  }
  return false;
}

// Deleter for unique_ptr, so the temporary file is closed on every return of FetchPpd.
struct FileCloser {
  void operator()(FILE* pFile) const { fclose(pFile); }
};

// The queue's PPD as cupsd serves it (/printers/<queue>.ppd), at most
// kMaxPpdSize bytes; false when there is none.
bool FetchPpd(http_t* pHttp, const char* pszQueue, std::string* psText) {
  // tmpfile gives an unnamed file that is removed once it is closed. cupsGetFd writes through its
  // descriptor, so the FILE must be rewound before ReadPpdText reads it.
  std::unique_ptr<FILE, FileCloser> pFile(tmpfile());
  if (!pFile) return false;
  const std::string sResource = std::string("/printers/") + pszQueue + ".ppd";
  if (cupsGetFd(pHttp, sResource.c_str(), fileno(pFile.get())) != HTTP_STATUS_OK) return false;
  rewind(pFile.get());
  return ReadPpdText(pFile.get(), psText) == 0;
}

}  // namespace

std::vector<QueueOverride> QueueOverridesOf(std::string_view sQueue, std::string_view sPpd,
                                            const char* pszPrinter, int nOptions,
                                            const cups_option_t* pOptions,
                                            const std::vector<int>& vIds) {
  std::vector<QueueOverride> vFound;
  std::string sPrinter;
  // A PPD that names no printer, or names a different one, yields no overrides for this queue.
  if (!PpdValue(sPpd, kPpdPrinterKeyword, &sPrinter) || sPrinter != pszPrinter) return vFound;
  std::string sRcDuplex;
  // When the keyword is absent, sRcDuplex stays empty and serves only the Duplex comparison below.
  PpdValue(sPpd, kPpdRcDuplexKeyword, &sRcDuplex);
  for (int nId : vIds) {
    if (nId < 0 || nId >= kParamCount || nId == kParamCopies || nId == kParamCollate ||
        nId == kParamLanguage) {
      continue;  // CUPS makes the copies; the language is not the queue's
    }
    const std::string sOption = PpdOption(nId);
    QueueOverride found{std::string(sQueue), ParamName(nId), sOption, "", false};
    std::string sDefault;
    const char* pszJobDefault =
        cupsGetOption(sOption.c_str(), nOptions, const_cast<cups_option_t*>(pOptions));
    // The page size is reported even when it is the printer setting. Its sources, in order, are
    // the queue's own option, then "media", then the PPD's DefaultPageSize.
    if (nId == kParamPageSize) {
      found.bPageSize = true;
      const char* pszMedia =
          cupsGetOption("media", nOptions, const_cast<cups_option_t*>(pOptions));
      if (pszJobDefault != nullptr) {
        found.sValue = pszJobDefault;
      } else if (pszMedia != nullptr) {
        found.sValue = pszMedia;
      } else if (PpdValue(sPpd, "DefaultPageSize", &sDefault)) {
        found.sValue = sDefault;
      }
    } else if (pszJobDefault != nullptr && strcmp(pszJobDefault, kPpdPrinterSetting) != 0) {
      found.sValue = pszJobDefault;
    } else if (pszJobDefault == nullptr && PpdValue(sPpd, "Default" + sOption, &sDefault) &&
               sDefault != kPpdPrinterSetting && !(nId == kParamDuplex && sDefault == sRcDuplex)) {
      found.sValue = sDefault;
    } else if (nId == kParamMonoColor && PpdValue(sPpd, "DefaultColorModel", &sDefault) &&
               sDefault == "Gray") {
      found.sOption = "ColorModel";
      found.sValue = sDefault;
    }
    // An empty value means the queue leaves the setting to the rc file.
    if (!found.sValue.empty()) vFound.push_back(found);
  }
  return vFound;
}

int FindQueueOverrides(const char* pszPrinter, const std::vector<int>& vIds,
                       std::vector<QueueOverride>* pvFound) {
  http_t* pHttp = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                               kConnectTimeoutMs, nullptr);
  if (pHttp == nullptr) return -1;
  cups_dest_t* pDests = nullptr;
  const int nDests = cupsGetDests2(pHttp, &pDests);
  for (int i = 0; i < nDests; ++i) {
    const cups_dest_t& dest = pDests[i];
    // Instances are skipped, so each queue is examined once. A queue whose PPD cannot be fetched
    // is skipped silently.
    if (dest.instance != nullptr || dest.name == nullptr) continue;
    std::string sPpd;
    if (!FetchPpd(pHttp, dest.name, &sPpd)) continue;
    for (QueueOverride& found :
         QueueOverridesOf(dest.name, sPpd, pszPrinter, dest.num_options, dest.options, vIds)) {
      pvFound->push_back(std::move(found));
    }
  }
  cupsFreeDests(nDests, pDests);
  httpClose(pHttp);
  // This returns 0 even when nothing is found or every fetch fails; only a failed connect gives
  // -1.
  return 0;
}

std::string QueueOverrideNote(const std::vector<QueueOverride>& vFound) {
  std::string sNote;
  for (const QueueOverride& found : vFound) {
    // A page-size note offers no lpadmin command, since the queue takes the size from each job.
    if (found.bPageSize) {
      sNote += "Note: CUPS queue " + found.sQueue + " takes the page size from each job (default " +
               found.sValue + ")\n";
      continue;
    }
    // A monochrome ColorModel default makes every job monochrome.
    const char* pszBack = found.sOption == "ColorModel" ? "RGB" : kPpdPrinterSetting;
    sNote += "Note: CUPS queue " + found.sQueue + " sets " + found.sSetting + " itself (" +
             found.sOption + "=" + found.sValue + "); for this file's value: lpadmin -p " +
             found.sQueue + " -o " + found.sOption + "-default=" + pszBack + "\n";
  }
  return sNote;
}
