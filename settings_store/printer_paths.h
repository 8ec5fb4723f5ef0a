// The one place that builds the paths of a printer's files:
//   <root>/<printer>/inf/               the printer's information directory
//   <root>/<printer>/inf/qx<printer>func the function list
//   <root>/<printer>/inf/qx<printer>rc   the default rc file
//   <root>/<printer>/inf/ImagingArea, PaperDimension
//   <root>/<printer>/inf/lut/            dither-cache files
// <root> is QX_PRINTERS_DIR when that is set and not empty (staging, tests),
// else the root the build was configured with (/opt/quentax/Printers unless
// QX_PRINTERS_ROOT says otherwise).
// An installation may keep what administrators edit apart from the read-only
// printer files: with a settings root <settings> the rc file is
// <settings>/<printer>/qx<printer>rc and the dither-cache files are in
// <settings>/<printer>/lut/. <settings> is QX_SETTINGS_DIR when set and not
// empty; else none when QX_PRINTERS_DIR is set (a staged tree holds its own
// rc files); else the one the build was configured with (QX_SETTINGS_ROOT,
// none by default).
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

// The settings root in force; "" when the rc file and lut/ are in the
// printer's inf/ folder.
const char* GetSettingsRoot();

// A name that may become part of a path: not empty, no "/", not "." or "..".
bool IsValidPrinterName(const char* pszName);

// Writes the path into pszBuf. Returns 0, or -1 (pszBuf then holds "") when
// the name is not valid or the whole path does not fit nSize bytes: a path is
// never cut short.
int BuildPrinterPath(char* pszBuf, size_t nSize, const char* pszPrinter, PrinterFile eFile);

// The same path as text for display only (never opened): any name is taken
// as it stands and the path is never cut, whatever its length.
std::string PrinterPathText(const char* pszPrinter, PrinterFile eFile);
