// A printer's catalogue: everything its information files say about what it
// can print, read once and in full. The page sizes with raster size, paper
// size and imaging area; every setting with the items and ranges the function
// list allows; the rc file's defaults. The PPD generator writes a PPD from
// it and the CUPS filter checks a job's settings against it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/job_settings.h"
#include "settings_store/qxfiletool.h"

// One page size the printer takes, with the geometry of all three paper files.
struct CatalogPaper {
  const char* pszKey;         // item key of PageSize ("A4"), from the built-in table
  const char* pszName;        // display name ("JIS B5")
  int16_t nPaperCode;         // inner value
  int32_t nRasterWidth;       // paper list: raster pixels at 600 dpi
  int32_t nRasterHeight;
  int32_t nPaperWidth;        // PaperDimension: points
  int32_t nPaperLength;
  int32_t nAreaLeft;          // ImagingArea: points from the lower left corner
  int32_t nAreaBottom;
  int32_t nAreaRight;
  int32_t nAreaTop;
};

// One item of a selection setting.
struct CatalogItem {
  const char* pszKey;   // rc key ("DuplexTumble")
  const char* pszName;  // display name
  int16_t nInnerValue;
};

// One setting of the parameter table as this printer offers it.
struct CatalogSetting {
  int nId;                          // ParamId
  const char* pszName;              // rc name ("TonerSaveMode")
  bool bNumeric;
  std::vector<CatalogItem> vItems;  // selection: the allowed items, table order
  int nDefaultItem;                 // selection: index into vItems, -1 none allowed
  int16_t nMin;                     // numeric: the allowed range and the default
  int16_t nMax;
  int16_t nDefault;
};

struct PrinterCatalog {
  std::string sPrinter;
  std::string sInfDir;                         // "<root>/<printer>/inf/"
  std::array<RcParam, kParamCount> aTable;     // function list flags and ranges, rc values
  std::vector<CatalogSetting> vSettings;       // all kParamCount settings, ID order
  std::vector<CatalogPaper> vPapers;           // allowed page sizes with geometry, table order
  std::vector<std::string> vNotes;             // what was left out while loading, and why
};

// Status codes of LoadPrinterCatalog.
enum CatalogStatus {
  kCatalogOk = 0,
  kCatalogCannotOpen = 1,     // a file cannot be read (or the printer name is unusable)
  kCatalogBadRcFile = 5,      // the rc file's section line
  kCatalogBadPaperList = 6,   // the paper list is malformed
  kCatalogNoPaper = 7,        // no page size is left with full geometry
};

// Reads the printer's function list, rc file, paper list ("paperlist" in the
// information directory), ImagingArea and PaperDimension under the printers
// root (QX_PRINTERS_DIR honoured). 0, or a CatalogStatus with the reason in
// *psError. Page sizes without usable geometry and defaults the function
// list refuses are noted in vNotes and left out or replaced.
int LoadPrinterCatalog(const char* pszPrinter, PrinterCatalog* pCatalog, std::string* psError);

// An RcInfo over a copy of the catalogue's table (pParams: kParamCount
// entries), for a job's typed options (SetJobItem/SetJobNumber).
void CatalogRcInfo(const PrinterCatalog& catalog, RcInfo* pRcInfo, RcParam* pParams);

const CatalogSetting& CatalogSettingById(const PrinterCatalog& catalog, int nId);
const CatalogSetting* CatalogSettingByName(const PrinterCatalog& catalog, std::string_view sName);
// The allowed item with this key, or null.
const CatalogItem* CatalogFindItem(const CatalogSetting& setting, std::string_view sKey);
// The default item of a selection setting, or null when it allows none.
const CatalogItem* CatalogDefaultItem(const CatalogSetting& setting);

// The page size with this item key or this PPD name ("JISB5" or "B5").
const CatalogPaper* CatalogPaperByKey(const PrinterCatalog& catalog, std::string_view sKey);
// The PPD's name of a page size: Adobe's standard name where one exists
// ("B5" for JIS B5), for sizes without one the name CUPS derives from the
// paper's size ("184.15x260mm"); the item key where the two agree.
const char* PpdPageSizeName(const char* pszKey);
// The page size whose paper is nWidth x nLength points within nTolerance
// points each way; the paper is portrait, a landscape size does not match.
const CatalogPaper* CatalogPaperBySize(const PrinterCatalog& catalog, int32_t nWidth,
                                       int32_t nLength, int32_t nTolerance);

// Entry parsers of the three paper files, exposed for the tests. Each takes
// the whole text and a page-size key and returns the first matching entry:
// 1 found, 0 no entry, -1 malformed; the outputs are written only when found
// (nValues: at most 4). For the paper list, malformed means its header or any
// entry up to the match, since the entries are read in sequence.
int ParsePaperListEntry(std::string_view sText, std::string_view sKey, int32_t* pnWidth,
                        int32_t* pnHeight);
int ParsePaperFileEntry(std::string_view sText, std::string_view sKey, int nValues,
                        int32_t* pnValues);

// The page geometry of a page size, as the job settings keep it.
void GeometryFromPaper(const CatalogPaper& paper, PageGeometry* pGeometry);
