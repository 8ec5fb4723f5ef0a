// The PPD of a printer, written from its catalogue: the page sizes with their
// paper and imaging area, exactly the settings the function list allows, and
// the lines that hand the job to rastertoqx as 8-bit RGB (or grey) raster at
// 600 dpi. Every setting's default is the choice kPpdPrinterSetting, "as the
// printer's rc file says": rastertoqx then takes the rc file's value (what
// qxprintconf sets), unless the queue's default (lpadmin -o, the CUPS web
// page) or the job names another choice. The page size is the exception: its
// default is the rc file's, since CUPS needs a real size, and so is the
// standard Duplex's, whose choices CUPS fixes: the PPD names that choice
// (kPpdRcDuplexKeyword), and while the queue's default is still that choice,
// the filter takes the rc file's value. The standard ColorModel defaults to
// colour, which leaves the colour to QXMonoColor.
#pragma once

#include <string>

#include "printer_data/printer_catalog.h"
#include "settings_store/ppd_lines.h"

// The PPD's file name for a printer ("QX7E.ppd").
std::string PpdFileName(const PrinterCatalog& catalog);

// The whole PPD text.
std::string BuildPpd(const PrinterCatalog& catalog, const char* pszVersion);
