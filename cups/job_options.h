// A CUPS job's settings for the printer, in three layers: the printer's rc
// file (what qxprintconf sets), then the queue's defaults (the PPD's
// *Default lines, which lpadmin -o and the CUPS web page change), then the
// job's options (lp -o, and the queue's lpadmin -o defaults, which cupsd
// adds to every job). A queue default of kPpdPrinterSetting, the choice the
// generated PPD starts with, leaves the setting to the rc file (so does a
// Duplex default that is still the PPD's *QXRcDuplex choice); a job
// option of that value puts the rc file's value back. Every value, once
// parsed, goes through the typed setters of settings_store/job_option.h, which
// check it against the function list as qxprintconf checks a value; a
// refused value keeps the value before it and is reported.
#pragma once

#include <cups/cups.h>

#include <string>
#include <string_view>
#include <vector>

#include "settings_store/qxfiletool.h"

// What the filter takes from the queue's PPD.
struct PpdFacts {
  std::string sPrinter;                                      // *QXPrinter
  std::vector<std::pair<std::string, std::string>> vDefaults;  // *Default<Option>: <choice>
  std::string sRcDuplex;  // *QXRcDuplex: the Duplex default that leaves it to the rc file
};

// Reads the PPD's printer keyword and default lines: 0, or -1 with the
// reason in *psError (file unreadable or too large). A PPD without the
// printer keyword reads as 0 with an empty sPrinter.
int ReadPpdFacts(const char* pszPath, PpdFacts* pFacts, std::string* psError);

// One setting from an option name and value (the PPD's names, IPP names
// or rc names): 1 applied, 0 the option is not one of the printer's
// settings (ignored), -1 refused (*psWarning says what and why, the setting
// keeps its value). The value kPpdPrinterSetting sets the value of
// pRcValues (kParamCount entries; null: the setting keeps its value).
int ApplyJobOption(std::string_view sName, std::string_view sValue, RcInfo* pRcInfo,
                   std::string* psWarning, const RcParam* pRcValues = nullptr);

// Over the rc file's values in *pRcInfo: the PPD's defaults, then the job's
// options, in that order. Refusals are appended to *pvWarnings.
void ApplyJobOptions(const PpdFacts& facts, int nOptions, cups_option_t* pOptions,
                     RcInfo* pRcInfo, std::vector<std::string>* pvWarnings);
