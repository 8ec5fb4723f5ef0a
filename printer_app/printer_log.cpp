// papplLogPrinter, taken over in the program (libpappl calls it through its
// import table): the driver leaves out status updates, a self-test page and
// icons of its own on purpose (the printer's stream goes one way, and it
// has no page or picture of its own), so PAPPL's warnings of them at every
// start are debug lines. Every other line passes unchanged.
#include <dlfcn.h>
#include <pappl/pappl.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kLeftOutOnPurpose[] = {
    "Driver does not support status updates.",
    "Driver does not support a self-test page.",
    "Driver does not provide printer icons, using defaults.",
};

bool IsLeftOutOnPurpose(const char* pszFormat) {
  for (const char* pszText : kLeftOutOnPurpose) {
    if (strcmp(pszFormat, pszText) == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" void papplLogPrinter(pappl_printer_t* pPrinter, pappl_loglevel_t eLevel,
                                const char* pszFormat, ...) {
  using LogFn = void (*)(pappl_printer_t*, pappl_loglevel_t, const char*, ...);
  static const LogFn pfnLibrary = reinterpret_cast<LogFn>(dlsym(RTLD_NEXT, "papplLogPrinter"));
  if (pfnLibrary == nullptr || pszFormat == nullptr) return;
  if (eLevel == PAPPL_LOGLEVEL_WARN && IsLeftOutOnPurpose(pszFormat)) eLevel = PAPPL_LOGLEVEL_DEBUG;
  char szLine[2048];
  va_list args;
  va_start(args, pszFormat);
  vsnprintf(szLine, sizeof szLine, pszFormat, args);
  va_end(args);
  pfnLibrary(pPrinter, eLevel, "%s", szLine);
}
