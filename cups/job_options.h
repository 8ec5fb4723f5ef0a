// A CUPS job's settings for the printer: the queue's PPD names the printer
// and holds the queue's defaults; the job's options override them. Every
// value goes through the settings store's checked setters over the
// function list, as qxprintconf checks a value; a refused value keeps the
// value before it and is reported.
#pragma once

#include <cups/cups.h>

#include <string>
#include <string_view>
#include <vector>

#include "src_header/qxfiletool.h"

// What the filter takes from the queue's PPD.
struct PpdFacts {
  std::string sPrinter;                                      // *QXPrinter
  std::vector<std::pair<std::string, std::string>> vDefaults;  // *Default<Option>: <choice>
};

// Reads the PPD's printer keyword and default lines: 0, or -1 with the
// reason in *psError (file unreadable or too large). A PPD without the
// printer keyword reads as 0 with an empty sPrinter.
int ReadPpdFacts(const char* pszPath, PpdFacts* pFacts, std::string* psError);

// One setting from an option name and value (the PPD's names, IPP names
// or rc names): 1 applied, 0 the option is not one of the printer's
// settings (ignored), -1 refused (*psWarning says what and why, the setting
// keeps its value).
int ApplyJobOption(std::string_view sName, std::string_view sValue, RcInfo* pRcInfo,
                   std::string* psWarning);

// The PPD's defaults, then the job's options, in that order. Refusals are
// appended to *pvWarnings.
void ApplyJobOptions(const PpdFacts& facts, int nOptions, cups_option_t* pOptions,
                     RcInfo* pRcInfo, std::vector<std::string>* pvWarnings);
