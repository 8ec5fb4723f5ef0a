// The printer models: catalogue in, PAPPL driver data and job settings out.
#include "printer_app/printer_models.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "raster_page/page_placement.h"
#include "printer_data/rc_job_settings.h"
#include "settings_store/job_option.h"
#include "settings_store/printer_paths.h"

namespace {

constexpr int kDpi = 600;

// Hundredths of millimetres from points, rounded up so that a margin is
// never smaller than the printer's.
int HundredthsMmFromPoints(int32_t nPoints) {
  // The factor is 2540/72 hundredths per point; adding 71 before the division rounds a
  // non-negative value up, e.g. 12 pt gives (30480 + 71) / 72 = 424, where the exact value is
  // 423.33, while an exact 612 pt stays 21590.
  return static_cast<int>((static_cast<int64_t>(nPoints) * 2540 + 71) / 72);
}

// The inverse conversion rounds to the nearest point instead: adding 1270, half of 2540, before
// dividing, e.g. 21590 gives (1554480 + 1270) / 2540 = 612.
int32_t PointsFromHundredthsMm(int nHundredths) {
  return static_cast<int32_t>((static_cast<int64_t>(nHundredths) * 72 + 1270) / 2540);
}

// One catalogue item key and the IPP keyword offered for it; a key missing from a table is spelled
// by KeywordFromKey instead.
struct KeywordPair {
  const char* pszKey;      // the table's item key
  const char* pszKeyword;  // the IPP keyword
};

// Input slots with a standard IPP keyword; any other slot, e.g. "Tray3", goes through
// KeywordFromKey and becomes "tray3".
constexpr KeywordPair kSourceKeywords[] = {
    {"AutoSelect", "auto"}, {"Tray1", "tray-1"}, {"Tray2", "tray-2"},
    {"MPTray", "by-pass-tray"}, {"Manual", "manual"},
};

// Media types with a standard IPP keyword; the rest are derived from their keys the same way.
constexpr KeywordPair kTypeKeywords[] = {
    {"Plain", "stationery"}, {"Thin", "stationery-lightweight"},
    {"Thick", "stationery-heavyweight"}, {"Thicker", "cardstock"},
    {"BOND", "stationery-bond"}, {"Recycled", "stationery-recycled"},
    {"Env", "envelope"}, {"EnvThin", "envelope-lightweight"},
    {"EnvThick", "envelope-heavyweight"}, {"PostCard", "cardstock-postcard"},
    {"Label", "labels"}, {"Glossy", "photographic-glossy"},
};

// The printer's own settings shown as vendor attributes, and their IPP names.
struct VendorName {
  int nParamId;
  const char* pszName;
};
// The order here is the order of the vendor attributes; a setting that BuildPrinterModel finds
// empty in the catalogue is left out of the model.
constexpr VendorName kVendorNames[] = {
    {kParamReverse, "reverse-order"},     {kParamColorMatching, "color-matching"},
    {kParamGray, "improve-gray"},         {kParamEnhanceBlkPrt, "enhance-black"},
    {kParamTonerSave, "toner-save"},      {kParamImproveOutput, "improve-output"},
    {kParamBrightness, "brightness"},     {kParamContrast, "contrast"},
    {kParamRedKey, "red-key"},            {kParamGreenKey, "green-key"},
    {kParamBlueKey, "blue-key"},          {kParamSaturation, "saturation"},
    {kParamSkipBlank, "skip-blank-pages"},
};

template <size_t N>
std::string KeywordFor(const KeywordPair (&aPairs)[N], const char* pszKey) {
  for (const KeywordPair& pair : aPairs) {
    if (strcmp(pair.pszKey, pszKey) == 0) return pair.pszKeyword;
  }
  return KeywordFromKey(pszKey);
}

// Keywords per allowed item of a selection setting.
template <size_t N>
std::vector<std::string> ItemKeywords(const CatalogSetting& setting,
                                      const KeywordPair (&aPairs)[N]) {
  // One keyword per item, in the catalogue's order, so a keyword's index in the list is the item's
  // index in setting.vItems, which SetCatalogItem relies on.
  std::vector<std::string> vKeywords;
  for (const CatalogItem& item : setting.vItems) vKeywords.push_back(KeywordFor(aPairs, item.pszKey));
  return vKeywords;
}

std::string MediaNameFor(const CatalogPaper& paper) {
  // The paper's key is tried first as a PPD size name, and its PWG name is kept only if both sides
  // lie within 1 mm (100 hundredths) of the paper's own size.
  pwg_media_t* pMedia = pwgMediaForPPD(paper.pszKey);
  const int nWidth = HundredthsMmFromPoints(paper.nPaperWidth);
  const int nLength = HundredthsMmFromPoints(paper.nPaperLength);
  // A name that stands for another size (the printer's own sizes) is not used.
  if (pMedia != nullptr && std::abs(pMedia->width - nWidth) <= 100 &&
      std::abs(pMedia->length - nLength) <= 100) {
    return pMedia->pwg;
  }
  // Otherwise a standard size of these dimensions is looked up; failing that, a name of the
  // "custom" class is built from the width and length.
  pMedia = pwgMediaForSize(nWidth, nLength);
  if (pMedia != nullptr && pMedia->pwg != nullptr) return pMedia->pwg;
  char szName[128];
  pwgFormatSizeName(szName, sizeof szName, "custom", nullptr, nWidth, nLength, nullptr);
  return szName;
}

// The index of a keyword in a list, or -1.
int KeywordIndex(const std::vector<std::string>& vKeywords, const char* pszKeyword) {
  // A null keyword is never found.
  if (pszKeyword == nullptr) return -1;
  for (size_t i = 0; i < vKeywords.size(); ++i) {
    if (vKeywords[i] == pszKeyword) return static_cast<int>(i);
  }
  return -1;
}

// A refused value is reported as the job asked for it: "<sAsked> <why>".
void Report(int nStatus, int nParamId, const RcInfo& rcInfo, const std::string& sAsked,
            std::vector<std::string>* pvWarnings) {
  // Negative statuses are refusals; zero or more adds no warning.
  if (nStatus >= 0) return;
  pvWarnings->push_back(sAsked + " " + JobOptionRefusal(JobOptionReason(nStatus), nParamId, rcInfo));
}

// Selects the item of key pszKey, asked for as sAsked.
void SetItem(int nParamId, const char* pszKey, const std::string& sAsked, RcInfo* pRcInfo,
             std::vector<std::string>* pvWarnings) {
  // SetJobItem may refuse the item; the warning then names the setting as the job asked for it.
  Report(SetJobItem(nParamId, pszKey, pRcInfo), nParamId, *pRcInfo, sAsked, pvWarnings);
}

// Selects the item of a selection setting at nIndex of the catalogue's items.
void SetCatalogItem(const PrinterModel& model, int nParamId, int nIndex, const std::string& sAsked,
                    RcInfo* pRcInfo, std::vector<std::string>* pvWarnings) {
  const CatalogSetting& setting = CatalogSettingById(model.Catalog, nParamId);
  // An index out of range, including the -1 KeywordIndex gives for an unknown keyword, changes
  // nothing and adds no warning, so the setting keeps its catalogue value.
  if (nIndex < 0 || nIndex >= static_cast<int>(setting.vItems.size())) return;
  SetItem(nParamId, setting.vItems[static_cast<size_t>(nIndex)].pszKey, sAsked, pRcInfo, pvWarnings);
}

// The integer of a vendor attribute as PAPPL passes it on (its text): an
// optional sign and at most six digits.
bool VendorNumber(std::string_view sValue, long* plNumber) {
  // Skips one leading sign, e.g. "-12" reads digits from position 1 and gives -12, "+7" gives 7.
  const size_t nPos = !sValue.empty() && (sValue[0] == '-' || sValue[0] == '+') ? 1 : 0;
  // Empty text, a lone sign or more than six digits are refused, so the value stays within 999999
  // and cannot overflow a long.
  if (nPos >= sValue.size() || sValue.size() - nPos > 6) return false;
  long lNumber = 0;
  for (size_t i = nPos; i < sValue.size(); ++i) {
    if (sValue[i] < '0' || sValue[i] > '9') return false;
    lNumber = lNumber * 10 + (sValue[i] - '0');
  }
  *plNumber = sValue[0] == '-' ? -lNumber : lNumber;
  return true;
}

}  // namespace

// A leading "QX" is dropped when more follows, a hyphen goes between a lower-case letter and an
// upper-case one, and all is lowered: "QXMonoColor" gives "mono-color", "DuplexNoTumble" gives
// "duplex-no-tumble", "A4" gives "a4".
std::string KeywordFromKey(const char* pszKey) {
  std::string_view sKey(pszKey);
  if (sKey.size() > 2 && sKey.substr(0, 2) == "QX") sKey.remove_prefix(2);
  std::string sOut;
  for (size_t i = 0; i < sKey.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(sKey[i]);
    const bool bUpper = isupper(ch) != 0;
    if (bUpper && i > 0 && islower(static_cast<unsigned char>(sKey[i - 1])) != 0) sOut += '-';
    // Any other character than a letter or digit becomes a hyphen.
    sOut += static_cast<char>(isalnum(ch) ? tolower(ch) : '-');
  }
  return sOut;
}

// Every list built here refers to the catalogue by index, so it is moved into the model first and
// the lists are rebuilt from it; the driver name is the printer's name in lower case.
void BuildPrinterModel(PrinterCatalog catalog, PrinterModel* pModel) {
  pModel->Catalog = std::move(catalog);
  const PrinterCatalog& cat = pModel->Catalog;
  pModel->sDriverName.clear();
  for (char ch : cat.sPrinter) {
    pModel->sDriverName += static_cast<char>(tolower(static_cast<unsigned char>(ch)));
  }
  pModel->sDescription = "Quentax " + cat.sPrinter;
  pModel->vMediaNames.clear();
  for (const CatalogPaper& paper : cat.vPapers) {
    std::string sName = MediaNameFor(paper);
    // Two page sizes of one PWG name: the first is offered.
    if (std::find(pModel->vMediaNames.begin(), pModel->vMediaNames.end(), sName) !=
        pModel->vMediaNames.end()) {
      // The duplicate keeps an empty entry rather than being dropped, so vMediaNames stays index
      // for index with cat.vPapers; FillDriverData and PaperForMedia skip empty names.
      sName.clear();
    }
    pModel->vMediaNames.push_back(sName);
  }
  pModel->vSources = ItemKeywords(CatalogSettingById(cat, kParamInputSlot), kSourceKeywords);
  pModel->vTypes = ItemKeywords(CatalogSettingById(cat, kParamMediaType), kTypeKeywords);
  pModel->vVendor.clear();
  for (const VendorName& vendor : kVendorNames) {
    const CatalogSetting& setting = CatalogSettingById(cat, vendor.nParamId);
    // A numeric setting whose minimum exceeds its maximum, or a selection with no items, is not
    // offered as a vendor attribute.
    if (setting.bNumeric ? setting.nMin > setting.nMax : setting.vItems.empty()) continue;
    VendorOption option;
    option.nParamId = vendor.nParamId;
    option.sName = vendor.pszName;
    // Vendor keywords come from KeywordFromKey only, without the source and type tables.
    for (const CatalogItem& item : setting.vItems) option.vKeywords.push_back(KeywordFromKey(item.pszKey));
    pModel->vVendor.push_back(std::move(option));
  }
}

// Each folder under the printers root with a valid printer name becomes one model; a catalogue
// that fails to load is reported in pvErrors and the others still load.
void LoadPrinterModels(std::vector<std::unique_ptr<PrinterModel>>* pvModels,
                       std::vector<std::string>* pvErrors) {
  const char* pszRoot = GetPrintersRoot();
  DIR* pDir = opendir(pszRoot);
  if (pDir == nullptr) {
    pvErrors->push_back(std::string("cannot read the printers folder ") + pszRoot + ": " +
                        strerror(errno));
    return;
  }
  std::vector<std::string> vNames;
  while (dirent* pEntry = readdir(pDir)) {
    // Skips ".", ".." and every other hidden entry.
    if (pEntry->d_name[0] == '.' || !IsValidPrinterName(pEntry->d_name)) continue;
    const std::string sPath = std::string(pszRoot) + "/" + pEntry->d_name;
    struct stat info;
    // stat follows symbolic links, so a link to a folder counts as a printer folder.
    if (stat(sPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) vNames.push_back(pEntry->d_name);
  }
  closedir(pDir);
  // Sorted, so the models come in the same order whatever order readdir gives.
  std::sort(vNames.begin(), vNames.end());
  for (const std::string& sName : vNames) {
    PrinterCatalog catalog;
    std::string sError;
    if (LoadPrinterCatalog(sName.c_str(), &catalog, &sError) != kCatalogOk) {
      pvErrors->push_back("printer " + sName + ": " + sError);
      continue;
    }
    // Each model sits behind its own pointer, so it does not move when the vector grows; the
    // driver data keeps pointers into its strings.
    auto pModel = std::make_unique<PrinterModel>();
    BuildPrinterModel(std::move(catalog), pModel.get());
    pvModels->push_back(std::move(pModel));
  }
}

// pData receives pointers into the model's strings (media, sources, types, vendor names), so the
// model must outlive the driver data and not change while it is in use.
void FillDriverData(const PrinterModel& model, pappl_pr_driver_data_t* pData, ipp_t** ppAttrs) {
  const PrinterCatalog& cat = model.Catalog;
  snprintf(pData->make_and_model, sizeof pData->make_and_model, "%s", model.sDescription.c_str());
  pData->format = "application/vnd.quentax-pclxl";
  pData->kind = PAPPL_KIND_DOCUMENT | PAPPL_KIND_ENVELOPE | PAPPL_KIND_POSTCARD;
  pData->ppm = 20;
  pData->ppm_color = 20;
  pData->orient_default = IPP_ORIENT_NONE;
  pData->content_default = PAPPL_CONTENT_AUTO;
  pData->scaling_default = PAPPL_SCALING_AUTO;
  // 8-bit sRGB and 8-bit sGray rasters are the only raster types offered, at one resolution.
  pData->raster_types = PAPPL_PWG_RASTER_TYPE_SRGB_8 | PAPPL_PWG_RASTER_TYPE_SGRAY_8;
  pData->num_resolution = 1;
  pData->x_resolution[0] = pData->y_resolution[0] = kDpi;
  pData->x_default = pData->y_default = kDpi;

  // Colour modes and the default from QXMonoColor.
  pData->color_supported = PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_COLOR | PAPPL_COLOR_MODE_MONOCHROME;
  // Auto unless the catalogue's default item is "Mono" or "FullColor"; with no default item it
  // stays auto.
  pData->color_default = PAPPL_COLOR_MODE_AUTO;
  if (const CatalogItem* pItem = CatalogDefaultItem(CatalogSettingById(cat, kParamMonoColor))) {
    if (strcmp(pItem->pszKey, "Mono") == 0) pData->color_default = PAPPL_COLOR_MODE_MONOCHROME;
    if (strcmp(pItem->pszKey, "FullColor") == 0) pData->color_default = PAPPL_COLOR_MODE_COLOR;
  }
  // Print quality: normal and high, the two resolution classes.
  pData->quality_default = IPP_QUALITY_HIGH;
  // With no default item, or any default other than "Normal", high quality is the default.
  if (const CatalogItem* pItem = CatalogDefaultItem(CatalogSettingById(cat, kParamResolution))) {
    if (strcmp(pItem->pszKey, "Normal") == 0) pData->quality_default = IPP_QUALITY_NORMAL;
  }
  // Sides from the duplex items.
  const CatalogSetting& duplex = CatalogSettingById(cat, kParamDuplex);
  pData->sides_supported = PAPPL_SIDES_ONE_SIDED;
  pData->sides_default = PAPPL_SIDES_ONE_SIDED;
  for (const CatalogItem& item : duplex.vItems) {
    if (strcmp(item.pszKey, "DuplexNoTumble") == 0) pData->sides_supported |= PAPPL_SIDES_TWO_SIDED_LONG_EDGE;
    if (strcmp(item.pszKey, "DuplexTumble") == 0) pData->sides_supported |= PAPPL_SIDES_TWO_SIDED_SHORT_EDGE;
  }
  // Duplex is normal as soon as either two-sided item is in the catalogue.
  pData->duplex = pData->sides_supported != PAPPL_SIDES_ONE_SIDED ? PAPPL_DUPLEX_NORMAL : PAPPL_DUPLEX_NONE;
  if (const CatalogItem* pItem = CatalogDefaultItem(duplex)) {
    if (strcmp(pItem->pszKey, "DuplexNoTumble") == 0) pData->sides_default = PAPPL_SIDES_TWO_SIDED_LONG_EDGE;
    if (strcmp(pItem->pszKey, "DuplexTumble") == 0) pData->sides_default = PAPPL_SIDES_TWO_SIDED_SHORT_EDGE;
  }

  // Media sizes; the margins are the widest of the imaging areas, so that
  // a document laid out within them prints whole on every size.
  int nLeftRight = 0;
  // Example: a paper 612 pt wide whose imaging area ends at 600 pt has a 12 pt right margin, 424
  // hundredths; the largest such value over all offered papers is used.
  int nBottomTop = 0;
  pData->num_media = 0;
  const CatalogPaper* pDefaultPaper = nullptr;
  const CatalogItem* pDefaultSize = CatalogDefaultItem(CatalogSettingById(cat, kParamPageSize));
  // Papers beyond PAPPL_MAX_MEDIA are not offered and add nothing to the margins.
  for (size_t i = 0; i < cat.vPapers.size() && pData->num_media < PAPPL_MAX_MEDIA; ++i) {
    // A duplicate name was cleared in BuildPrinterModel: that paper is neither offered nor counted
    // in the margins, and cannot become the default.
    if (model.vMediaNames[i].empty()) continue;
    const CatalogPaper& paper = cat.vPapers[i];
    pData->media[pData->num_media++] = model.vMediaNames[i].c_str();
    nLeftRight = std::max({nLeftRight, HundredthsMmFromPoints(paper.nAreaLeft),
                           HundredthsMmFromPoints(paper.nPaperWidth - paper.nAreaRight)});
    nBottomTop = std::max({nBottomTop, HundredthsMmFromPoints(paper.nAreaBottom),
                           HundredthsMmFromPoints(paper.nPaperLength - paper.nAreaTop)});
    // The first offered paper is the default unless a later offered one has the catalogue's
    // default size key.
    if (pDefaultPaper == nullptr ||
        (pDefaultSize != nullptr && strcmp(paper.pszKey, pDefaultSize->pszKey) == 0)) {
      pDefaultPaper = &paper;
    }
  }
  pData->left_right = nLeftRight;
  pData->bottom_top = nBottomTop;

  // Sources, types and the default media of every source.
  const CatalogSetting& slot = CatalogSettingById(cat, kParamInputSlot);
  const CatalogSetting& type = CatalogSettingById(cat, kParamMediaType);
  pData->num_source = 0;
  // "auto" is a source of its own: PAPPL's page of defaults offers only the
  // listed sources, and a default it cannot show becomes the first of them
  // when the page is saved.
  for (size_t i = 0; i < model.vSources.size() && pData->num_source < PAPPL_MAX_SOURCE; ++i) {
    pData->source[pData->num_source++] = model.vSources[i].c_str();
  }
  pData->num_type = 0;
  for (size_t i = 0; i < model.vTypes.size() && pData->num_type < PAPPL_MAX_TYPE; ++i) {
    pData->type[pData->num_type++] = model.vTypes[i].c_str();
  }
  // The catalogue's default slot, or the first; "auto" when that index is past the list, as when
  // the slot setting has no items.
  const int nDefaultSource = slot.nDefaultItem >= 0 ? slot.nDefaultItem : 0;
  const std::string sDefaultSource = nDefaultSource < static_cast<int>(model.vSources.size())
                                         ? model.vSources[static_cast<size_t>(nDefaultSource)]
                                         : "auto";
  // The catalogue's default media type, or the first.
  const int nDefaultType = type.nDefaultItem >= 0 ? type.nDefaultItem : 0;
  if (pDefaultPaper != nullptr) {
    pappl_media_col_t media;
    memset(&media, 0, sizeof media);
    // The default paper points into cat.vPapers, so the difference is its index there and in
    // vMediaNames.
    const size_t nIndex = static_cast<size_t>(pDefaultPaper - cat.vPapers.data());
    snprintf(media.size_name, sizeof media.size_name, "%s", model.vMediaNames[nIndex].c_str());
    media.size_width = HundredthsMmFromPoints(pDefaultPaper->nPaperWidth);
    media.size_length = HundredthsMmFromPoints(pDefaultPaper->nPaperLength);
    media.left_margin = media.right_margin = nLeftRight;
    media.top_margin = media.bottom_margin = nBottomTop;
    // No type is set when the model has none at that index.
    if (nDefaultType < pData->num_type) snprintf(media.type, sizeof media.type, "%s", pData->type[nDefaultType]);
    // Every source is loaded with the same default media, each under its own source name.
    for (int i = 0; i < pData->num_source; ++i) {
      pData->media_ready[i] = media;
      snprintf(pData->media_ready[i].source, sizeof media.source, "%s", pData->source[i]);
    }
    pData->media_default = media;
    snprintf(pData->media_default.source, sizeof media.source, "%s", sDefaultSource.c_str());
  }

  // The printer's own settings as vendor attributes, rc values as defaults.
  if (*ppAttrs == nullptr) *ppAttrs = ippNew();
  // Vendor attributes are added to the printer attributes made here or passed in by the caller.
  pData->num_vendor = 0;
  for (const VendorOption& option : model.vVendor) {
    // Options past PAPPL_MAX_VENDOR are left out, attributes and all.
    if (pData->num_vendor >= PAPPL_MAX_VENDOR) break;
    const CatalogSetting& setting = CatalogSettingById(cat, option.nParamId);
    const std::string sSupported = option.sName + "-supported";
    const std::string sDefault = option.sName + "-default";
    if (setting.bNumeric) {
      // A numeric setting is a range attribute with its catalogue default.
      ippAddRange(*ppAttrs, IPP_TAG_PRINTER, sSupported.c_str(), setting.nMin, setting.nMax);
      ippAddInteger(*ppAttrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, sDefault.c_str(), setting.nDefault);
    } else {
      std::vector<const char*> vValues;
      for (const std::string& sKeyword : option.vKeywords) vValues.push_back(sKeyword.c_str());
      ippAddStrings(*ppAttrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, sSupported.c_str(),
                    static_cast<int>(vValues.size()), nullptr, vValues.data());
      // A selection without a default item shows its first keyword as the default.
      const int nDefault = setting.nDefaultItem >= 0 ? setting.nDefaultItem : 0;
      ippAddString(*ppAttrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, sDefault.c_str(), nullptr,
                   option.vKeywords[static_cast<size_t>(nDefault)].c_str());
    }
    pData->vendor[pData->num_vendor++] = option.sName.c_str();
  }
  // Identify-Printer shows a message on the printer's panel.
  pData->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
  pData->identify_default = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
}

// Empty text when the value is accepted or the name is none of this model's vendor options;
// otherwise "name=value (allowed)", e.g. a range of 0 to 10 and the value 12 give "brightness=12
// (0 to 10)".
std::string RefusedVendorValue(const PrinterModel& model, const char* pszName,
                               const char* pszValue) {
  for (const VendorOption& option : model.vVendor) {
    if (pszName == nullptr || option.sName != pszName) continue;
    // A null value is checked as empty text, which is not a number.
    const std::string_view sValue(pszValue != nullptr ? pszValue : "");
    const CatalogSetting& setting = CatalogSettingById(model.Catalog, option.nParamId);
    // At most 32 characters of the value are shown in the message.
    const std::string sShown(sValue.substr(0, 32));
    if (setting.bNumeric) {
      // A number within the range.
      long lValue = 0;
      if (VendorNumber(sValue, &lValue) && lValue >= setting.nMin && lValue <= setting.nMax) {
        return std::string();
      }
      return option.sName + "=" + sShown + " (" + std::to_string(setting.nMin) + " to " +
             std::to_string(setting.nMax) + ")";
    }
    std::string sAllowed;
    for (const std::string& sKeyword : option.vKeywords) {
      if (sKeyword == sValue) return std::string();
      sAllowed += (sAllowed.empty() ? "" : ", ") + sKeyword;
    }
    return option.sName + "=" + sShown + " (" + sAllowed + ")";
  }
  // A name that matches no option is not refused here.
  return std::string();
}

// The job's vendor values come first, refused ones noted in pvIgnored and left out; then each
// option the job did not set takes the printer's "-default" attribute as text.
void VendorOptionsForJob(const PrinterModel& model, const pappl_pr_options_t& options,
                         ipp_t* pPrinterAttrs, VendorOptions* pVendor,
                         std::vector<std::string>* pvIgnored) {
  for (int i = 0; i < options.num_vendor; ++i) {
    const std::string sRefused =
        RefusedVendorValue(model, options.vendor[i].name, options.vendor[i].value);
    if (!sRefused.empty()) {
      pvIgnored->push_back(sRefused);
      continue;
    }
    pVendor->nCount = cupsAddOption(options.vendor[i].name, options.vendor[i].value,
                                    pVendor->nCount, &pVendor->pOptions);
  }
  for (const VendorOption& option : model.vVendor) {
    // A value the job gave is kept; the printer default fills only what is missing.
    if (cupsGetOption(option.sName.c_str(), pVendor->nCount, pVendor->pOptions) != nullptr) continue;
    const std::string sDefault = option.sName + "-default";
    ipp_attribute_t* pAttr = ippFindAttribute(pPrinterAttrs, sDefault.c_str(), IPP_TAG_ZERO);
    // Only a default holding exactly one value is used.
    if (pAttr == nullptr || ippGetCount(pAttr) != 1) continue;
    char szValue[256];
    // The attribute is rendered as text, e.g. an integer 3 as "3", as VendorNumber later reads it.
    ippAttributeString(pAttr, szValue, sizeof szValue);
    pVendor->nCount = cupsAddOption(option.sName.c_str(), szValue, pVendor->nCount, &pVendor->pOptions);
  }
}

// Looks by PWG name first, through the same index shared by vMediaNames and cat.vPapers; otherwise
// by size, converted to points, within kPageSizeTolerance.
const CatalogPaper* PaperForMedia(const PrinterModel& model, const pappl_media_col_t& media) {
  const PrinterCatalog& cat = model.Catalog;
  for (size_t i = 0; i < cat.vPapers.size(); ++i) {
    if (!model.vMediaNames[i].empty() && model.vMediaNames[i] == media.size_name) {
      return &cat.vPapers[i];
    }
  }
  // Without a positive width and length there is no size to match: nullptr.
  if (media.size_width <= 0 || media.size_length <= 0) return nullptr;
  return CatalogPaperBySize(cat, PointsFromHundredthsMm(media.size_width),
                            PointsFromHundredthsMm(media.size_length), kPageSizeTolerance);
}

// Starts from the catalogue's values, sets each IPP choice through calls that may refuse it with a
// warning, and only then computes the job settings, geometry and LUT folder.
void JobSettingsFromOptions(const PrinterModel& model, const pappl_pr_options_t& options,
                            const CatalogPaper& paper, JobSettings* pSettings,
                            std::vector<std::string>* pvWarnings) {
  RcInfo rcInfo;
  RcParam aParams[kParamCount];
  // The rc values start from the catalogue before any job choice is applied.
  CatalogRcInfo(model.Catalog, &rcInfo, aParams);

  // print-quality: high is the fine class, draft and normal the normal class.
  const bool bHigh = options.print_quality == IPP_QUALITY_HIGH;
  // Draft and normal both map to the "Normal" class; only high asks for "Fine".
  SetItem(kParamResolution, bHigh ? "Fine" : "Normal",
          std::string("print-quality=") + (bHigh ? "high" : "normal"), &rcInfo, pvWarnings);
  // print-color-mode: a colour job keeps QXMonoColor as it is (Auto,
  // FullColor or Mono); only monochrome and auto choose.
  if (options.print_color_mode & (PAPPL_COLOR_MODE_MONOCHROME | PAPPL_COLOR_MODE_BI_LEVEL |
                                  PAPPL_COLOR_MODE_PROCESS_MONOCHROME)) {
    // Any of the monochrome modes selects "Mono"; a mode with neither these bits nor colour
    // selects "Auto".
    SetItem(kParamMonoColor, "Mono", "print-color-mode=monochrome", &rcInfo, pvWarnings);
  } else if (!(options.print_color_mode & PAPPL_COLOR_MODE_COLOR)) {
    SetItem(kParamMonoColor, "Auto", "print-color-mode=auto", &rcInfo, pvWarnings);
  }
  // Long edge is tested first, so a value carrying both two-sided bits prints long edge.
  if (options.sides & PAPPL_SIDES_TWO_SIDED_LONG_EDGE) {
    SetItem(kParamDuplex, "DuplexNoTumble", "sides=two-sided-long-edge", &rcInfo, pvWarnings);
  } else if (options.sides & PAPPL_SIDES_TWO_SIDED_SHORT_EDGE) {
    SetItem(kParamDuplex, "DuplexTumble", "sides=two-sided-short-edge", &rcInfo, pvWarnings);
  } else {
    SetItem(kParamDuplex, "None", "sides=one-sided", &rcInfo, pvWarnings);
  }
  // The source keyword's index is the slot item's index; an unknown source gives -1 and leaves the
  // slot unchanged without a warning.
  SetCatalogItem(model, kParamInputSlot, KeywordIndex(model.vSources, options.media.source),
                 std::string("media-source=") + options.media.source, &rcInfo, pvWarnings);
  SetCatalogItem(model, kParamMediaType, KeywordIndex(model.vTypes, options.media.type),
                 std::string("media-type=") + options.media.type, &rcInfo, pvWarnings);
  for (int i = 0; i < options.num_vendor; ++i) {
    const cups_option_t& vendor = options.vendor[i];
    // A vendor option without a name or value is skipped.
    if (vendor.name == nullptr || vendor.value == nullptr) continue;
    for (const VendorOption& option : model.vVendor) {
      if (option.sName != vendor.name) continue;
      // At most 64 characters of the value are quoted in a warning.
      const std::string sAsked = option.sName + "=" + std::string(vendor.value).substr(0, 64);
      const CatalogSetting& setting = CatalogSettingById(model.Catalog, option.nParamId);
      if (setting.bNumeric) {
        long lNumber = 0;
        // A value that is not a number is refused here, before SetJobNumber checks the range.
        if (!VendorNumber(vendor.value, &lNumber)) {
          pvWarnings->push_back(sAsked + " " +
                                JobOptionRefusal("is not a number", option.nParamId, rcInfo));
          continue;
        }
        Report(SetJobNumber(option.nParamId, lNumber, &rcInfo), option.nParamId, rcInfo, sAsked,
               pvWarnings);
      } else {
        // A keyword's index in vKeywords is its item's index in the catalogue.
        const int nIndex = KeywordIndex(option.vKeywords, vendor.value);
        if (nIndex < 0) {
          pvWarnings->push_back(sAsked + " is not offered");
          continue;
        }
        SetCatalogItem(model, option.nParamId, nIndex, sAsked, &rcInfo, pvWarnings);
      }
    }
  }
  // Applied once, after every choice, so refusals and dependencies between settings are settled
  // first.
  ApplyRcValues(&rcInfo, pSettings);
  GeometryFromPaper(paper, &pSettings->Geometry);
  // A non-zero return is taken as failure, and the LUT folder is left empty.
  if (SetLutDirectory(model.Catalog.sPrinter.c_str(), &pSettings->sLutDir) != 0) {
    pSettings->sLutDir.clear();
  }
}
