// The printer catalogue. The rc file and the function list go through the
// settings store's own loaders; the three paper files are read here whole,
// with the filter's matching rules: the first paper-list entry whose key is
// the page size's key followed by ":", and the first line of ImagingArea and
// PaperDimension that begins so. Every read is bounded by the text it has.
#include "printer_data/printer_catalog.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "settings_store/func_list.h"
#include "printer_data/paper_text.h"
#include "settings_store/settings_file.h"
#include "settings_store/printer_paths.h"

namespace {

// These header tokens come before the first entry of the paper list and are skipped before any
// entry is read.
constexpr int kPaperListHeaderTokens = 4;
constexpr int kMaxEntryValues = 4;  // ImagingArea has the most
constexpr size_t kMaxLineLength = kLineBufferSize - 1;  // longer lines are cut there
constexpr size_t kPathSize = 1024;
constexpr int32_t kMaxDimension = 32767;                // the filter keeps 16 bits
constexpr const char* kPaperListName = "paperlist";

// Reads a whole paper file through the settings-file opener (regular files
// of at most 1 MiB only): 0, or kCatalogCannotOpen with the reason.
int ReadSmallFile(const std::string& sPath, std::string* psText, std::string* psError) {
  SettingsFilePtr pFile(OpenSettingsFile(sPath.c_str()));
  if (!pFile) {
    *psError = "cannot open " + sPath + ": " + strerror(errno);
    return kCatalogCannotOpen;
  }
  psText->clear();
  char achBuf[4096];
  size_t nRead;
  while ((nRead = fread(achBuf, 1, sizeof achBuf, pFile.get())) > 0) psText->append(achBuf, nRead);
  if (ferror(pFile.get())) {
    *psError = errno == EFBIG ? sPath + " is larger than " + std::to_string(kMaxSettingsFileSize) +
                                    " bytes"
                              : "cannot read " + sPath + " (is it a directory?)";
    return kCatalogCannotOpen;
  }
  return kCatalogOk;
}

// A path of the printer, never cut short: 0 or kCatalogCannotOpen.
int PrinterPath(const char* pszPrinter, PrinterFile eFile, std::string* psPath,
                std::string* psError) {
  char szPath[kPathSize];
  if (BuildPrinterPath(szPath, sizeof szPath, pszPrinter, eFile) != 0) {
    *psError = "no usable path for printer \"" + std::string(pszPrinter) + "\"";
    return kCatalogCannotOpen;
  }
  *psPath = szPath;
  return kCatalogOk;
}

// Every size must lie in 1..32767, so the int16_t casts in GeometryFromPaper keep the values. The
// imaging area must lie in the paper: 0 <= left < right <= width and 0 <= bottom < top <= length.
// An area of 0 0 0 10 fails because left is not below right.
bool GeometryIsSane(const CatalogPaper& paper) {
  auto bInRange = [](int32_t n) { return n > 0 && n <= kMaxDimension; };
  return bInRange(paper.nRasterWidth) && bInRange(paper.nRasterHeight) &&
         bInRange(paper.nPaperWidth) && bInRange(paper.nPaperLength) && paper.nAreaLeft >= 0 &&
         paper.nAreaBottom >= 0 && paper.nAreaLeft < paper.nAreaRight &&
         paper.nAreaBottom < paper.nAreaTop && paper.nAreaRight <= paper.nPaperWidth &&
         paper.nAreaTop <= paper.nPaperLength;
}

// The setting of one parameter from the loaded table.
CatalogSetting MakeSetting(int nId, const RcParam& param, std::vector<std::string>* pvNotes) {
  // nDefaultItem starts at -1 and stays there until an enabled default item is found.
  CatalogSetting setting{nId, param.pszName, IsNumericParam(nId), {}, -1, 0, 0, 0};
  if (setting.bNumeric) {
    setting.nMin = param.nMin;
    setting.nMax = param.nMax;
    setting.nDefault = param.nValue;
    // An out-of-range numeric default is clamped, with a note. For example, min 1, max 10 and
    // value 12 give a default of 10.
    if (param.nValue < param.nMin || param.nValue > param.nMax) {
      int16_t nClamped = param.nValue < param.nMin ? param.nMin : param.nMax;
      pvNotes->push_back(std::string(param.pszName) + ": default " + std::to_string(param.nValue) +
                         " is outside " + std::to_string(param.nMin) + ".." +
                         std::to_string(param.nMax) + ", using " + std::to_string(nClamped));
      setting.nDefault = nClamped;
    }
    return setting;
  }
  int nItems = param.nItemCount < kMaxItems ? param.nItemCount : kMaxItems;
  for (int i = 0; i < nItems; ++i) {
    // Only items whose enabled flag is exactly 1 are offered, and the default index is renumbered
    // into vItems. If item 0 is disabled and item 2 is the default, nDefaultItem becomes 1.
    if (param.anEnabled[i] != 1) continue;
    if (i == param.nIndex) setting.nDefaultItem = static_cast<int>(setting.vItems.size());
    setting.vItems.push_back({param.ppszItemKeys[i], param.ppszDisplayNames[i],
                              param.pnInnerValues[i]});
  }
  // When the default item is disabled, the first offered item takes its place with a note. With no
  // offered items the default stays at -1.
  if (setting.nDefaultItem < 0 && !setting.vItems.empty()) {
    const char* pszOld = (param.nIndex >= 0 && param.nIndex < nItems)
                             ? param.ppszItemKeys[param.nIndex] : "(none)";
    pvNotes->push_back(std::string(param.pszName) + ": default " + pszOld +
                       " is not offered, using " + setting.vItems.front().pszKey);
    setting.nDefaultItem = 0;
  }
  return setting;
}

}  // namespace

// Returns 1 with the size when found, 0 when no entry has the key, and -1 for a short header or a
// malformed entry before the match. Entries after the match are not read.
int ParsePaperListEntry(std::string_view sText, std::string_view sKey, int32_t* pnWidth,
                        int32_t* pnHeight) {
  TextScanner scanner(sText);
  std::string_view sToken;
  for (int i = 0; i < kPaperListHeaderTokens; ++i) {
    if (!scanner.Token(&sToken)) return -1;
  }
  // Each entry is a token followed by two integers. One malformed triple stops the search, so
  // every key after it gets -1.
  while (!scanner.AtEnd()) {
    int nWidth = 0;
    int nHeight = 0;
    if (!scanner.Token(&sToken) || !scanner.Int(&nWidth) || !scanner.Int(&nHeight)) return -1;
    if (KeyMatches(sToken, sKey)) {
      *pnWidth = nWidth;
      *pnHeight = nHeight;
      return 1;
    }
  }
  return 0;
}

int ParsePaperFileEntry(std::string_view sText, std::string_view sKey, int nValues,
                        int32_t* pnValues) {
  // nValues may not exceed the size of the local anRead buffer.
  if (nValues < 0 || nValues > kMaxEntryValues) return -1;
  while (!sText.empty()) {
    size_t nEnd = sText.find('\n');
    std::string_view sLine = sText.substr(0, nEnd);
    // Lines split on '\n', and a last line without a newline is still read.
    sText.remove_prefix(nEnd == std::string_view::npos ? sText.size() : nEnd + 1);
    if (sLine.size() > kMaxLineLength) sLine = sLine.substr(0, kMaxLineLength);
    if (!KeyMatches(sLine, sKey)) continue;
    TextScanner scanner(sLine);
    std::string_view sToken;
    // The first token, the key with its ':', is skipped before the values are read.
    scanner.Token(&sToken);
    int anRead[kMaxEntryValues] = {};
    for (int i = 0; i < nValues; ++i) {
      // The first matching line decides: a malformed one gives -1 even when a later line would
      // parse. Values beyond nValues are ignored.
      if (!scanner.Int(&anRead[i])) return -1;
    }
    // The output is written only after every value has parsed, so pnValues stays unchanged on -1.
    for (int i = 0; i < nValues; ++i) pnValues[i] = anRead[i];
    return 1;
  }
  return 0;
}

int LoadPrinterCatalog(const char* pszPrinter, PrinterCatalog* pCatalog, std::string* psError) {
  psError->clear();
  // The name is checked before any path is built from it, and a null name appears as empty in the
  // message.
  if (pszPrinter == nullptr || !IsValidPrinterName(pszPrinter) ||
      strlen(pszPrinter) >= kNameSize) {
    *psError = "\"" + std::string(pszPrinter ? pszPrinter : "") + "\" cannot name a printer";
    return kCatalogCannotOpen;
  }
  pCatalog->sPrinter = pszPrinter;
  pCatalog->vSettings.clear();
  pCatalog->vPapers.clear();
  pCatalog->vNotes.clear();

  std::string sFuncPath, sRcPath, sInfDir, sAreaPath, sDimensionPath;
  // Each path is built only after the previous one succeeded, so psError keeps the first failure.
  int nStatus = PrinterPath(pszPrinter, kPrinterFuncList, &sFuncPath, psError);
  if (nStatus == 0) nStatus = PrinterPath(pszPrinter, kPrinterRcFile, &sRcPath, psError);
  if (nStatus == 0) nStatus = PrinterPath(pszPrinter, kPrinterInfDir, &sInfDir, psError);
  if (nStatus == 0) nStatus = PrinterPath(pszPrinter, kPrinterImagingArea, &sAreaPath, psError);
  if (nStatus == 0) {
    nStatus = PrinterPath(pszPrinter, kPrinterPaperDimension, &sDimensionPath, psError);
  }
  if (nStatus != 0) return nStatus;
  pCatalog->sInfDir = sInfDir;

  // The function list first, then the rc file, as qxprintconf loads them.
  RcInfo rcInfo;
  // InitRcInfo binds rcInfo to the catalogue's own table, so both loaders fill aTable directly.
  InitRcInfo(&rcInfo, pCatalog->aTable.data());
  if (LoadFuncFile(sFuncPath.c_str(), &rcInfo) != 0) {
    *psError = "cannot read the function list " + sFuncPath;
    return kCatalogCannotOpen;
  }
  nStatus = LoadRcFile(sRcPath.c_str(), &rcInfo);
  if (nStatus != 0) {
    *psError = nStatus == kCatalogBadRcFile ? "bad section line in the rc file " + sRcPath
                                            : "cannot read the rc file " + sRcPath;
    // A bad section line keeps its own code, and every other loader failure is reported as
    // unreadable.
    return nStatus == kCatalogBadRcFile ? kCatalogBadRcFile : kCatalogCannotOpen;
  }
  // One setting per parameter id in order, so vSettings[nId] is the setting of nId, which
  // CatalogSettingById and the PageSize lookup depend on.
  for (int nId = 0; nId < kParamCount; ++nId) {
    pCatalog->vSettings.push_back(MakeSetting(nId, pCatalog->aTable[nId], &pCatalog->vNotes));
  }

  std::string sPaperList, sArea, sDimension;
  const std::string sPaperListPath = sInfDir + kPaperListName;
  // Reading stops at the first paper file that fails, and its status is returned.
  if ((nStatus = ReadSmallFile(sPaperListPath, &sPaperList, psError)) != 0 ||
      (nStatus = ReadSmallFile(sAreaPath, &sArea, psError)) != 0 ||
      (nStatus = ReadSmallFile(sDimensionPath, &sDimension, psError)) != 0) {
    return nStatus;
  }
  // The header is checked once here for a clear message; ParsePaperListEntry skips it again for
  // each item.
  TextScanner header(sPaperList);
  std::string_view sToken;
  for (int i = 0; i < kPaperListHeaderTokens; ++i) {
    if (!header.Token(&sToken)) {
      *psError = "the paper list " + sPaperListPath + " is too short for its header";
      return kCatalogBadPaperList;
    }
  }

  // One paper per offered PageSize item. An item lacking data is noted and skipped instead of
  // failing the catalogue.
  for (const CatalogItem& item : pCatalog->vSettings[kParamPageSize].vItems) {
    CatalogPaper paper{item.pszKey, item.pszName, item.nInnerValue, 0, 0, 0, 0, 0, 0, 0, 0};
    int32_t anArea[4] = {};
    int32_t anDimension[2] = {};
    int nList = ParsePaperListEntry(sPaperList, item.pszKey, &paper.nRasterWidth,
                                    &paper.nRasterHeight);
    int nArea = ParsePaperFileEntry(sArea, item.pszKey, 4, anArea);
    int nDimension = ParsePaperFileEntry(sDimension, item.pszKey, 2, anDimension);
    const char* pszWhy = nullptr;
    // The reasons are tried in order (list, then ImagingArea, then PaperDimension), and only the
    // first one found is noted.
    if (nList < 0) {
      pszWhy = "the paper list is malformed before its entry";
    } else if (nList == 0) {
      pszWhy = "no paper list entry";
    } else if (nArea <= 0) {
      pszWhy = nArea == 0 ? "no ImagingArea entry" : "malformed ImagingArea entry";
    } else if (nDimension <= 0) {
      pszWhy = nDimension == 0 ? "no PaperDimension entry" : "malformed PaperDimension entry";
    }
    if (pszWhy == nullptr) {
      paper.nAreaLeft = anArea[0];
      paper.nAreaBottom = anArea[1];
      paper.nAreaRight = anArea[2];
      paper.nAreaTop = anArea[3];
      paper.nPaperWidth = anDimension[0];
      paper.nPaperLength = anDimension[1];
      if (!GeometryIsSane(paper)) pszWhy = "the geometry does not fit together";
    }
    if (pszWhy != nullptr) {
      pCatalog->vNotes.push_back(std::string("PageSize ") + item.pszKey + " left out: " + pszWhy);
      continue;
    }
    pCatalog->vPapers.push_back(paper);
  }
  // A printer with no complete page size fails as a whole with kCatalogNoPaper.
  if (pCatalog->vPapers.empty()) {
    *psError = "printer " + pCatalog->sPrinter + " has no page size with a complete geometry";
    return kCatalogNoPaper;
  }
  // The default page size must be one that is left.
  CatalogSetting& pageSize = pCatalog->vSettings[kParamPageSize];
  const CatalogItem* pDefault = CatalogDefaultItem(pageSize);
  // CatalogPaperByKey also accepts the PPD name. When the default has no paper, the item of the
  // first kept paper becomes the default, with a note.
  if (pDefault == nullptr || CatalogPaperByKey(*pCatalog, pDefault->pszKey) == nullptr) {
    const char* pszFirst = pCatalog->vPapers.front().pszKey;
    for (size_t i = 0; i < pageSize.vItems.size(); ++i) {
      if (strcmp(pageSize.vItems[i].pszKey, pszFirst) == 0) pageSize.nDefaultItem = static_cast<int>(i);
    }
    pCatalog->vNotes.push_back(std::string("PageSize: default ") +
                               (pDefault ? pDefault->pszKey : "(none)") +
                               " has no geometry, using " + pszFirst);
  }
  return kCatalogOk;
}

void CatalogRcInfo(const PrinterCatalog& catalog, RcInfo* pRcInfo, RcParam* pParams) {
  InitRcInfo(pRcInfo, pParams);
  // The loaded table is copied into the caller's array after InitRcInfo binds it, and snprintf
  // cuts the printer name to its buffer.
  for (int i = 0; i < kParamCount; ++i) pParams[i] = catalog.aTable[i];
  snprintf(pRcInfo->szPrinterName, sizeof pRcInfo->szPrinterName, "%s", catalog.sPrinter.c_str());
}

const CatalogSetting& CatalogSettingById(const PrinterCatalog& catalog, int nId) {
  // at() throws std::out_of_range for an id outside 0..kParamCount-1.
  return catalog.vSettings.at(static_cast<size_t>(nId));
}

const CatalogSetting* CatalogSettingByName(const PrinterCatalog& catalog, std::string_view sName) {
  for (const CatalogSetting& setting : catalog.vSettings) {
    if (sName == setting.pszName) return &setting;
  }
  return nullptr;
}

const CatalogItem* CatalogFindItem(const CatalogSetting& setting, std::string_view sKey) {
  for (const CatalogItem& item : setting.vItems) {
    if (sKey == item.pszKey) return &item;
  }
  return nullptr;
}

const CatalogItem* CatalogDefaultItem(const CatalogSetting& setting) {
  if (setting.nDefaultItem < 0 || static_cast<size_t>(setting.nDefaultItem) >= setting.vItems.size()) {
    return nullptr;
  }
  return &setting.vItems[static_cast<size_t>(setting.nDefaultItem)];
}

// Keys not in the table are returned unchanged.
const char* PpdPageSizeName(const char* pszKey) {
  // Item keys that differ from the PPD's names. The sizes after 3x5 have no
  // standard name; theirs are the ones CUPS makes of their PaperDimension.
  static constexpr std::pair<const char*, const char*> kNames[] = {
      {"JISB5", "B5"},
      {"JISB6", "B6"},
      {"Qx3x5", "3x5"},
      {"210x270mm", "209.9x269.88mm"},
      {"195x270mm", "195.09x269.88mm"},
      {"184x260mm", "184.15x260mm"},
      {"197x273mm", "7.75x10.75"},
  };
  for (const auto& [pszItem, pszPpd] : kNames) {
    if (strcmp(pszKey, pszItem) == 0) return pszPpd;
  }
  return pszKey;
}

const CatalogPaper* CatalogPaperByKey(const PrinterCatalog& catalog, std::string_view sKey) {
  for (const CatalogPaper& paper : catalog.vPapers) {
    // Either form of the name finds the paper, so "B5" finds the paper of the item "JISB5".
    if (sKey == paper.pszKey || sKey == PpdPageSizeName(paper.pszKey)) return &paper;
  }
  return nullptr;
}

// The result is the paper within nTolerance on both axes with the smallest summed difference; on a
// tie the first one is kept. For example, with tolerance 5, a paper of 2100x2970 against 2102x2968
// scores 4. int64_t keeps the differences from overflowing.
const CatalogPaper* CatalogPaperBySize(const PrinterCatalog& catalog, int32_t nWidth,
                                       int32_t nLength, int32_t nTolerance) {
  const CatalogPaper* pBest = nullptr;
  int64_t nBestError = INT64_MAX;
  for (const CatalogPaper& paper : catalog.vPapers) {
    int64_t nDw = static_cast<int64_t>(paper.nPaperWidth) - nWidth;
    int64_t nDl = static_cast<int64_t>(paper.nPaperLength) - nLength;
    if (nDw < 0) nDw = -nDw;
    if (nDl < 0) nDl = -nDl;
    if (nDw > nTolerance || nDl > nTolerance) continue;
    if (nDw + nDl < nBestError) {
      nBestError = nDw + nDl;
      pBest = &paper;
    }
  }
  return pBest;
}

void GeometryFromPaper(const CatalogPaper& paper, PageGeometry* pGeometry) {
  pGeometry->nPaperCode = paper.nPaperCode;
  pGeometry->nPaperWidth = static_cast<int16_t>(paper.nPaperWidth);
  pGeometry->nPaperLength = static_cast<int16_t>(paper.nPaperLength);
  pGeometry->nImageWidth = static_cast<int16_t>(paper.nRasterWidth);
  pGeometry->nImageHeight = static_cast<int16_t>(paper.nRasterHeight);
  // The ImagingArea edges are measured from the bottom-left; here they become distances from the
  // top. With length 842, bottom 12 and top 830, nAreaBottomFromTop is 830 and nMarginTop is 12.
  pGeometry->nAreaBottomFromTop = static_cast<int16_t>(paper.nPaperLength - paper.nAreaBottom);
  // Likewise across the width: with width 595 and left 12, nAreaLeftFromRight is 583 and
  // nMarginLeft is 12.
  pGeometry->nAreaLeftFromRight = static_cast<int16_t>(paper.nPaperWidth - paper.nAreaLeft);
  pGeometry->nMarginTop = static_cast<int16_t>(paper.nPaperLength - paper.nAreaTop);
  pGeometry->nMarginLeft = static_cast<int16_t>(paper.nAreaLeft);
}
