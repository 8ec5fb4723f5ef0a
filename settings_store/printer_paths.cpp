// Paths of a printer's files under the printers root. Every per-printer path
// of both programs is built here, and none is ever cut short: a path that does
// not fit its buffer is refused, since a shortened path can name another file.
#include "settings_store/printer_paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef QX_DEFAULT_PRINTERS_ROOT
// A build may define this root; otherwise this default applies.
#define QX_DEFAULT_PRINTERS_ROOT "/opt/quentax/Printers"
#endif
#ifndef QX_DEFAULT_SETTINGS_ROOT
// An empty settings root means the rc file and lut/ stay under the printer's inf/ folder.
#define QX_DEFAULT_SETTINGS_ROOT ""
#endif

namespace {

constexpr const char* kDefaultPrintersRoot = QX_DEFAULT_PRINTERS_ROOT;
constexpr const char* kDefaultSettingsRoot = QX_DEFAULT_SETTINGS_ROOT;

// An empty variable counts as unset.
const char* NonEmptyEnv(const char* pszName) {
  const char* pszValue = getenv(pszName);
  return (pszValue != nullptr && pszValue[0] != '\0') ? pszValue : nullptr;
}

}  // namespace

const char* GetPrintersRoot() {
  const char* pszRoot = NonEmptyEnv("QX_PRINTERS_DIR");
  return pszRoot != nullptr ? pszRoot : kDefaultPrintersRoot;
}

const char* GetSettingsRoot() {
  if (const char* pszRoot = NonEmptyEnv("QX_SETTINGS_DIR")) return pszRoot;
  // When a printers root is set without its own settings root, the staged tree keeps its rc files
  // under inf/, whatever root the build configured.
  if (NonEmptyEnv("QX_PRINTERS_DIR") != nullptr) return "";
  return kDefaultSettingsRoot;
}

// Without a '/', the name stays one path component; "." and ".." would point at the root itself or
// its parent.
bool IsValidPrinterName(const char* pszName) {
  if (pszName == nullptr || pszName[0] == '\0') return false;
  if (strchr(pszName, '/') != nullptr) return false;
  return strcmp(pszName, ".") != 0 && strcmp(pszName, "..") != 0;
}

namespace {

// Formats the path of eFile like snprintf: its length, or -1.
int FormatPrinterPath(char* pszBuf, size_t nSize, const char* pszRoot, const char* pszPrinter,
                      PrinterFile eFile) {
  const char* pszSettings = GetSettingsRoot();
  // The settings root affects only the rc file and the lut/ directory.
  const bool bSettingsApart = pszSettings[0] != '\0';
  int nLength = -1;
  switch (eFile) {
    case kPrinterInfDir:
      nLength = snprintf(pszBuf, nSize, "%s/%s/inf/", pszRoot, pszPrinter);
      break;
    case kPrinterFuncList:
      // For example, root "/r" and printer "P1" give "/r/P1/inf/qxP1func".
      nLength = snprintf(pszBuf, nSize, "%s/%s/inf/qx%sfunc", pszRoot, pszPrinter, pszPrinter);
      break;
    case kPrinterRcFile:
      nLength = bSettingsApart
                    ? snprintf(pszBuf, nSize, "%s/%s/qx%src", pszSettings, pszPrinter, pszPrinter)
                    : snprintf(pszBuf, nSize, "%s/%s/inf/qx%src", pszRoot, pszPrinter, pszPrinter);
      break;
    case kPrinterImagingArea:
      nLength = snprintf(pszBuf, nSize, "%s/%s/inf/ImagingArea", pszRoot, pszPrinter);
      break;
    case kPrinterPaperDimension:
      nLength = snprintf(pszBuf, nSize, "%s/%s/inf/PaperDimension", pszRoot, pszPrinter);
      break;
    case kPrinterLutDir:
      nLength = bSettingsApart ? snprintf(pszBuf, nSize, "%s/%s/lut/", pszSettings, pszPrinter)
                               : snprintf(pszBuf, nSize, "%s/%s/inf/lut/", pszRoot, pszPrinter);
      break;
  }
  // Stays -1 when eFile matches no case.
  return nLength;
}

}  // namespace

int BuildPrinterPath(char* pszBuf, size_t nSize, const char* pszPrinter, PrinterFile eFile) {
  // A zero-size buffer cannot even hold "", so it is refused before any write.
  if (nSize == 0) return -1;
  // Cleared first so that every early failure leaves "".
  pszBuf[0] = '\0';
  if (!IsValidPrinterName(pszPrinter)) return -1;
  int nLength = FormatPrinterPath(pszBuf, nSize, GetPrintersRoot(), pszPrinter, eFile);
  // snprintf returns the full length it wanted. With nSize 10 and length 10, the terminator did
  // not fit, so the path would be cut and is refused.
  if (nLength < 0 || static_cast<size_t>(nLength) >= nSize) {
    pszBuf[0] = '\0';
    return -1;
  }
  return 0;
}

std::string PrinterPathText(const char* pszPrinter, PrinterFile eFile) {
  // The name is not checked here: null becomes "", and names with '/' pass as they stand.
  if (pszPrinter == nullptr) pszPrinter = "";
  const char* pszRoot = GetPrintersRoot();
  // A null buffer with size 0 only measures the path.
  int nLength = FormatPrinterPath(nullptr, 0, pszRoot, pszPrinter, eFile);
  if (nLength <= 0) return std::string();
  // One extra byte for the terminator that snprintf writes; resize then drops it.
  std::string sPath(static_cast<size_t>(nLength) + 1, '\0');
  FormatPrinterPath(sPath.data(), sPath.size(), pszRoot, pszPrinter, eFile);
  sPath.resize(static_cast<size_t>(nLength));
  return sPath;
}
