// The printer models the application offers: one PAPPL driver per printer
// folder under the printers root, its IPP capabilities taken from the
// printer's catalogue, and the job settings built from a job's IPP options.
#pragma once

#include <pappl/pappl.h>

#include <memory>
#include <string>
#include <vector>

#include "device/job_settings.h"
#include "printer_data/printer_catalog.h"

// One of the printer's own settings offered as a vendor attribute.
struct VendorOption {
  int nParamId;                        // the parameter of the table
  std::string sName;                   // IPP name ("toner-save")
  std::vector<std::string> vKeywords;  // selection: keyword per allowed item, vItems order
};

// A printer model: its catalogue and the IPP names derived from it. The
// strings live as long as the model; PAPPL's driver data points into them.
struct PrinterModel {
  std::string sDriverName;               // "qx7e"
  std::string sDescription;              // "Quentax QX7E"
  PrinterCatalog Catalog;
  std::vector<std::string> vMediaNames;  // PWG size name per page size; empty: not offered
  std::vector<std::string> vSources;     // media-source keyword per allowed InputSlot item
  std::vector<std::string> vTypes;       // media-type keyword per allowed MediaType item
  std::vector<VendorOption> vVendor;
};

// Reads every printer folder under the printers root (QX_PRINTERS_DIR
// honoured): the models that load, sorted by driver name, and one message
// per folder that does not.
void LoadPrinterModels(std::vector<std::unique_ptr<PrinterModel>>* pvModels,
                       std::vector<std::string>* pvErrors);

// Builds a model from a loaded catalogue.
void BuildPrinterModel(PrinterCatalog catalog, PrinterModel* pModel);

// An IPP keyword from a table item key: a leading "QX" dropped, words
// split at capitals with "-", lower case ("QXLessPaperCurl" -> "less-paper-curl").
std::string KeywordFromKey(const char* pszKey);

// Fills PAPPL's driver data and the vendor attributes (*ppAttrs, created
// when null) from the model; the rc file's values are the defaults.
void FillDriverData(const PrinterModel& model, pappl_pr_driver_data_t* pData, ipp_t** ppAttrs);

// The vendor options of a job, owned.
struct VendorOptions {
  int nCount = 0;
  cups_option_t* pOptions = nullptr;
  VendorOptions() = default;
  VendorOptions(const VendorOptions&) = delete;
  VendorOptions& operator=(const VendorOptions&) = delete;
  ~VendorOptions() { cupsFreeOptions(nCount, pOptions); }
};

// A value of a vendor option the printer does not take: "name=value
// (what it takes)"; empty when the value is offered or the name is not a
// vendor option.
std::string RefusedVendorValue(const PrinterModel& model, const char* pszName, const char* pszValue);

// The vendor options a job prints with: its own that the printer takes
// (the others are appended to *pvIgnored, as RefusedVendorValue gives
// them), then for each one left the printer's current "xxx-default" from
// pPrinterAttrs (the defaults set on the web page or with
// Set-Printer-Attributes; PAPPL looks for them among the job's attributes
// only).
void VendorOptionsForJob(const PrinterModel& model, const pappl_pr_options_t& options,
                         ipp_t* pPrinterAttrs, VendorOptions* pVendor,
                         std::vector<std::string>* pvIgnored);

// The page size a job's media names: by PWG name, else by size; null when
// the printer has none like it.
const CatalogPaper* PaperForMedia(const PrinterModel& model, const pappl_media_col_t& media);

// The job's settings: the rc defaults, then the job's print-quality,
// print-color-mode, sides, media-source, media-type and vendor options as
// items and numbers through the typed setters of settings_store/job_option.h
// (no option strings), then the page geometry of pPaper. A value the
// printer refuses keeps the default and is appended to *pvWarnings.
void JobSettingsFromOptions(const PrinterModel& model, const pappl_pr_options_t& options,
                            const CatalogPaper& paper, JobSettings* pSettings,
                            std::vector<std::string>* pvWarnings);

