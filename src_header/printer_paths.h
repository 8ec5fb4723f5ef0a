// The one place that builds the paths of a printer's files:
//   <root>/<printer>/inf/               the printer's information directory
//   <root>/<printer>/inf/qx<printer>func the function list
//   <root>/<printer>/inf/qx<printer>rc   the default rc file
//   <root>/<printer>/inf/ImagingArea, PaperDimension
//   <root>/<printer>/inf/lut/            dither-cache files
// <root> is "/opt/quentax/Printers", or QX_PRINTERS_DIR when that is set
// and not empty (packaging, staging, tests).
#pragma once

#include <cstddef>
#include <string>

enum PrinterFile {
  kPrinterInfDir,
  kPrinterFuncList,
  kPrinterRcFile,
  kPrinterImagingArea,
  kPrinterPaperDimension,
  kPrinterLutDir,
};

// The printers root in force.
const char* GetPrintersRoot();

// A name that may become part of a path: not empty, no "/", not "." or "..".
bool IsValidPrinterName(const char* pszName);

// Writes the path into pszBuf. Returns 0, or -1 (pszBuf then holds "") when
// the name is not valid or the whole path does not fit nSize bytes: a path is
// never cut short.
int BuildPrinterPath(char* pszBuf, size_t nSize, const char* pszPrinter, PrinterFile eFile);

// The same path as text for display only (never opened): any name is taken
// as it stands and the path is never cut, whatever its length.
std::string PrinterPathText(const char* pszPrinter, PrinterFile eFile);
