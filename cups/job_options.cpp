// Job options. The PPD's option names map onto the table's parameters: the
// standard keywords (InputSlot, MediaType, Duplex, ColorModel) with their
// choices, the IPP attributes CUPS passes along (media-source, media-type,
// sides, print-color-mode, print-quality), and every rc name. The page size
// is not a setting here: each page's raster header carries it.
#include "cups/job_options.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "cups/ppd_writer.h"
#include "settings_store/job_option.h"

namespace {

// Values longer than this are refused before any setter sees them.
constexpr size_t kMaxValueLength = kLineBufferSize - 1;

// A value with no alias entry is used unchanged as the item key.
struct Alias {
  const char* pszValue;  // the option's value
  const char* pszKey;    // the table's item key
};

struct OptionMap {
  const char* pszName;     // the option's name
  int nId;                 // the parameter
  // Null for Duplex, whose PPD choices are already the rc keys.
  const Alias* pAliases;   // values that differ from the item keys, null-terminated
};

// A colour job keeps QXMonoColor as it is (Auto, FullColor or Mono): cupsd
// gives every job a print-color-mode, so "color" means no more than that
// the job does not ask for monochrome.
constexpr const char* kColourJob = "(colour)";
// "RGB" maps to kColourJob, which ApplyJobOption accepts without touching the setting.
constexpr Alias kColorModel[] = {{"RGB", kColourJob}, {"Gray", "Mono"}, {nullptr, nullptr}};
constexpr Alias kColorMode[] = {{"color", kColourJob}, {"monochrome", "Mono"},
                                {"auto", "Auto"}, {"auto-monochrome", "Auto"},
                                {"process-monochrome", "Mono"}, {nullptr, nullptr}};
constexpr Alias kSides[] = {{"one-sided", "None"}, {"two-sided-long-edge", "DuplexNoTumble"},
                            {"two-sided-short-edge", "DuplexTumble"}, {nullptr, nullptr}};
constexpr Alias kMediaSource[] = {{"auto", "AutoSelect"}, {"tray-1", "Tray1"},
                                  {"tray-2", "Tray2"}, {"manual", "Manual"},
                                  {"by-pass-tray", "MPTray"}, {nullptr, nullptr}};
constexpr Alias kMediaType[] = {{"stationery", "Plain"}, {"stationery-lightweight", "Thin"},
                                {"stationery-heavyweight", "Thick"}, {"cardstock", "Thicker"},
                                {"stationery-bond", "BOND"}, {"stationery-recycled", "Recycled"},
                                {"envelope", "Env"}, {"labels", "Label"},
                                {"photographic-glossy", "Glossy"}, {nullptr, nullptr}};
// The IPP numbers 3 and 4 (draft, normal) both become Normal and 5 (high) becomes Fine, and the
// PPD-style words map the same way.
constexpr Alias kPrintQuality[] = {{"3", "Normal"}, {"4", "Normal"}, {"5", "Fine"},
                                   {"Draft", "Normal"}, {"Normal", "Normal"}, {"High", "Fine"},
                                   {nullptr, nullptr}};

// Names that are not rc names.
constexpr OptionMap kOptionMaps[] = {
    {"ColorModel", kParamMonoColor, kColorModel},
    {"print-color-mode", kParamMonoColor, kColorMode},
    {"Duplex", kParamDuplex, nullptr},
    {"sides", kParamDuplex, kSides},
    {"media-source", kParamInputSlot, kMediaSource},
    {"media-type", kParamMediaType, kMediaType},
    {"print-quality", kParamResolution, kPrintQuality},
    {"cupsPrintQuality", kParamResolution, kPrintQuality},
};

// Linear scan by rc name; the index it returns is also the parameter id, since ApplyJobOption
// indexes pParams with it.
int ParamByName(std::string_view sName, const RcInfo* pRcInfo) {
  for (int i = 0; i < pRcInfo->nParamCount; ++i) {
    if (sName == pRcInfo->pParams[i].pszName) return i;
  }
  return -1;
}

// A number for a numeric setting: an optional sign and digits only, at
// most six characters.
bool ParseNumber(std::string_view sValue, long* plNumber) {
  // Skips one leading sign.
  size_t nPos = (!sValue.empty() && (sValue[0] == '-' || sValue[0] == '+')) ? 1 : 0;
  // Rejects an empty value, a lone sign, and anything over six characters including the sign, so
  // "-12345" passes but "1234567" fails, and the magnitude stays below 1000000 with no overflow.
  if (nPos >= sValue.size() || sValue.size() > 6) return false;
  long lNumber = 0;
  for (size_t i = nPos; i < sValue.size(); ++i) {
    if (sValue[i] < '0' || sValue[i] > '9') return false;
    // Accumulates decimal digits, so "+42" gives 42.
    lNumber = lNumber * 10 + (sValue[i] - '0');
  }
  *plNumber = sValue[0] == '-' ? -lNumber : lNumber;
  return true;
}

// Lets the unique_ptr close the file on every return path; a null pointer never reaches the
// deleter.
struct FileCloser {
  void operator()(FILE* pFile) const { fclose(pFile); }
};

}  // namespace

// From ReadPpdText, a positive result means too large, a negative one a read error, and zero a
// complete text.
int ReadPpdFacts(const char* pszPath, PpdFacts* pFacts, std::string* psError) {
  std::unique_ptr<FILE, FileCloser> pFile(fopen(pszPath, "rb"));
  if (!pFile) {
    *psError = std::string("cannot open the PPD ") + pszPath + ": " + strerror(errno);
    return -1;
  }
  std::string sText;
  const int nRead = ReadPpdText(pFile.get(), &sText);
  if (nRead > 0) {
    *psError = std::string("the PPD ") + pszPath + " is larger than 4 MB";
    return -1;
  }
  if (nRead < 0) {
    *psError = std::string("cannot read the PPD ") + pszPath;
    return -1;
  }
  std::string_view sRest(sText);
  std::string_view sKey, sValue;
  while (NextPpdEntry(&sRest, &sKey, &sValue)) {
    // A repeated printer keyword overwrites the earlier one.
    if (sKey == kPpdPrinterKeyword) {
      pFacts->sPrinter = std::string(sValue);
    } else if (sKey == kPpdRcDuplexKeyword) {
      pFacts->sRcDuplex = std::string(sValue);
    } else if (sKey.size() > 7 && sKey.substr(0, 7) == "Default") {
      pFacts->vDefaults.emplace_back(std::string(sKey.substr(7)), std::string(sValue));
    }
  }
  return 0;
}

int ApplyJobOption(std::string_view sName, std::string_view sValue, RcInfo* pRcInfo,
                   std::string* psWarning, const RcParam* pRcValues) {
  int nId = -1;
  const Alias* pAliases = nullptr;
  // The loop does not stop at a match, so with duplicate names the last entry would win.
  for (const OptionMap& map : kOptionMaps) {
    if (sName == map.pszName) {
      nId = map.nId;
      pAliases = map.pAliases;
    }
  }
  // Names outside the map fall back to the rc parameter names.
  if (nId < 0) nId = ParamByName(sName, pRcInfo);
  // Unknown names and parameters that are not job settings are ignored and return 0, not a
  // refusal.
  if (nId < 0 || !IsJobSetting(nId)) return 0;
  RcParam* pParam = &pRcInfo->pParams[nId];
  // Tested before aliasing and the length check: it copies back the rc snapshot's index and value,
  // and with a null snapshot it returns 1 and changes nothing.
  if (sValue == kPpdPrinterSetting) {
    if (pRcValues != nullptr) {
      pParam->nIndex = pRcValues[nId].nIndex;
      pParam->nValue = pRcValues[nId].nValue;
    }
    return 1;
  }
  // The warning quotes at most 64 characters of the value, followed by the refusal text built from
  // the reason and the parameter.
  auto fnRefuse = [&](const char* pszWhy) {
    *psWarning = std::string(sName) + "=" + std::string(sValue.substr(0, 64)) + " " +
                 JobOptionRefusal(pszWhy, nId, *pRcInfo);
    return -1;
  };
  std::string_view sKey = sValue;
  // If no alias matches, the raw value is used as the item key.
  for (const Alias* pAlias = pAliases; pAlias != nullptr && pAlias->pszValue != nullptr; ++pAlias) {
    if (sValue == pAlias->pszValue) sKey = pAlias->pszKey;
  }
  // The limit applies to the raw value, not the aliased key.
  if (sValue.size() > kMaxValueLength) return fnRefuse("is too long");
  // A colour job leaves QXMonoColor as the rc file or an earlier default set it.
  if (sKey == kColourJob) return 1;
  int nResult;
  if (IsNumericParam(nId)) {
    long lNumber = 0;
    if (!ParseNumber(sKey, &lNumber)) return fnRefuse("is not a number");
    nResult = SetJobNumber(nId, lNumber, pRcInfo);
  } else {
    nResult = SetJobItem(nId, sKey, pRcInfo);
  }
  // Any result other than kJobOptionSet becomes a refusal whose text JobOptionReason supplies.
  return nResult == kJobOptionSet ? 1 : fnRefuse(JobOptionReason(nResult));
}

void ApplyJobOptions(const PpdFacts& facts, int nOptions, cups_option_t* pOptions,
                     RcInfo* pRcInfo, std::vector<std::string>* pvWarnings) {
  std::string sWarning;
  // The snapshot is taken before any default or option is applied, so kPpdPrinterSetting restores
  // the rc file's value even after a PPD default changed it.
  std::vector<RcParam> vRcValues(pRcInfo->pParams, pRcInfo->pParams + pRcInfo->nParamCount);
  // Padded to kParamCount so every id can index the snapshot, even when the table holds fewer
  // parameters.
  vRcValues.resize(kParamCount);
  for (const auto& [sName, sValue] : facts.vDefaults) {
    // A Duplex default still equal to the PPD's *QXRcDuplex choice leaves duplex to the rc file.
    if (sName == "Duplex" && sValue == facts.sRcDuplex) continue;
    if (ApplyJobOption(sName, sValue, pRcInfo, &sWarning, vRcValues.data()) < 0) {
      // The prefix tells queue defaults apart from job options in the warnings.
      pvWarnings->push_back("PPD default " + sWarning);
    }
  }
  for (int i = 0; i < nOptions; ++i) {
    // Options without a name or value are skipped.
    if (pOptions[i].name == nullptr || pOptions[i].value == nullptr) continue;
    if (ApplyJobOption(pOptions[i].name, pOptions[i].value, pRcInfo, &sWarning,
                       vRcValues.data()) < 0) {
      pvWarnings->push_back(sWarning);
    }
  }
}
