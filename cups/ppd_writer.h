// The PPD of a printer, written from its catalogue: the page sizes with their
// paper and imaging area, exactly the settings the function list allows, the
// rc file's defaults, and the lines that hand the job to rastertoqx as 8-bit
// RGB (or grey) raster at 600 dpi.
#pragma once

#include <string>

#include "printer_data/printer_catalog.h"

// The PPD's file name for a printer ("QX7E.ppd").
std::string PpdFileName(const PrinterCatalog& catalog);

// The whole PPD text.
std::string BuildPpd(const PrinterCatalog& catalog, const char* pszVersion);

// The PPD keyword that names the printer whose files the filter reads.
constexpr const char* kPpdPrinterKeyword = "QXPrinter";
