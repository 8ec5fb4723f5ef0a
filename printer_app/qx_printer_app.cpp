// qx-printer-app: the printers as IPP Everywhere printers. One driver per
// printer model under the printers root; PAPPL serves IPP and the web pages,
// the print pipeline makes the printer's jobs.
//   qx-printer-app server [-o server-port=N] [-o listen-hostname=NAME] ...
//   qx-printer-app add -d NAME -v DEVICE-URI -m DRIVER
//   qx-printer-app drivers | printers | submit | status | shutdown | ...
#include <pappl/pappl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "printer_app/add_printer_page.h"
#include "printer_app/callback_guard.h"
#include "printer_app/document_filter.h"
#include "printer_app/image_filter.h"
#include "printer_app/job_recovery.h"
#include "printer_app/printer_models.h"
#include "printer_app/printer_panel.h"
#include "printer_app/raster_job.h"
#include "printer_app/requested_attributes.h"
#include "printer_app/server_security.h"
#include "settings_store/printer_paths.h"

namespace {

constexpr const char* kAppName = "qx-printer-app";
constexpr int kDefaultPort = 8631;
constexpr const char* kFooterHtml = "Quentax printer application " QX_VERSION;

std::vector<std::unique_ptr<PrinterModel>> g_vModels;
std::vector<pappl_pr_driver_t> g_vDrivers;
// The sub-command is "server": only the server listens and keeps state.
bool g_bServer = false;
// The program's name, as PAPPL names its socket after it.
std::string g_sBaseName = kAppName;

const PrinterModel* FindModel(const char* pszDriver) {
  for (const auto& pModel : g_vModels) {
    if (pszDriver != nullptr && pModel->sDriverName == pszDriver) return pModel.get();
  }
  return nullptr;
}

bool DriverCallbackBody(pappl_system_t* pSystem, const char* pszDriver, const char* pszUri,
                        pappl_pr_driver_data_t* pData, ipp_t** ppAttrs) {
  // A printer on a file:// device writes only to the allowed folders.
  std::string sUriError;
  if (CheckFileDeviceUri(pszUri, &sUriError) != 0) {
    papplLog(pSystem, PAPPL_LOGLEVEL_ERROR, "Printer refused: %s", sUriError.c_str());
    return false;
  }
  const PrinterModel* pModel = FindModel(pszDriver);
  if (pModel == nullptr) {
    papplLog(pSystem, PAPPL_LOGLEVEL_ERROR, "No printer model for the driver \"%s\"",
             pszDriver != nullptr ? pszDriver : "");
    return false;
  }
  FillDriverData(*pModel, pData, ppAttrs);
  pData->extension = const_cast<PrinterModel*>(pModel);
  pData->rstartjob_cb = StartRasterJob;
  pData->rstartpage_cb = StartRasterPage;
  pData->rwriteline_cb = WriteRasterLine;
  pData->rendpage_cb = EndRasterPage;
  pData->rendjob_cb = EndRasterJob;
  pData->identify_cb = IdentifyPrinter;
  return true;
}

bool DriverCallback(pappl_system_t* pSystem, const char* pszDriver, const char* pszUri,
                    const char* /*pszDeviceId*/, pappl_pr_driver_data_t* pData, ipp_t** ppAttrs,
                    void* /*pContext*/) {
  if (pData == nullptr || ppAttrs == nullptr) return false;
  return GuardSystemCallback(pSystem, "driver callback", false,
                             [&] { return DriverCallbackBody(pSystem, pszDriver, pszUri, pData, ppAttrs); });
}

// Every printer, created or loaded from the state file, gets its pages.
void PrinterCreatedCallback(pappl_printer_t* pPrinter, void* /*pContext*/) {
  AddSupplyPage(pPrinter);
}

// The vendor attribute names of all models, for Get-Printer-Attributes.
void PublishVendorNames() {
  std::vector<std::string> vNames;
  for (const auto& pModel : g_vModels) {
    for (const VendorOption& option : pModel->vVendor) {
      vNames.push_back(option.sName + "-default");
      vNames.push_back(option.sName + "-supported");
    }
  }
  SetVendorAttributeNames(std::move(vNames));
}

// A printer the device reports by its IEEE 1284 id: the model named there.
const char* AutoAddCallback(const char* /*pszInfo*/, const char* /*pszUri*/, const char* pszDeviceId,
                            void* /*pContext*/) noexcept {
  if (pszDeviceId == nullptr) return nullptr;
  for (const auto& pModel : g_vModels) {
    if (strstr(pszDeviceId, pModel->Catalog.sPrinter.c_str()) != nullptr) {
      return pModel->sDriverName.c_str();
    }
  }
  return nullptr;
}

pappl_loglevel_t LogLevelFromName(const char* pszLevel) {
  if (pszLevel == nullptr) return PAPPL_LOGLEVEL_INFO;
  if (strcmp(pszLevel, "debug") == 0) return PAPPL_LOGLEVEL_DEBUG;
  if (strcmp(pszLevel, "warn") == 0) return PAPPL_LOGLEVEL_WARN;
  if (strcmp(pszLevel, "error") == 0) return PAPPL_LOGLEVEL_ERROR;
  return PAPPL_LOGLEVEL_INFO;
}

// The state file: -o state-file, else the system's or the user's default.
std::string StateFile(const char* pszOption) {
  if (pszOption != nullptr && pszOption[0] != '\0') return pszOption;
  if (getuid() == 0) return std::string("/var/lib/") + kAppName + ".state";
  const char* pszConfig = getenv("XDG_CONFIG_HOME");
  const char* pszHome = getenv("HOME");
  if (pszConfig != nullptr && pszConfig[0] != '\0') return std::string(pszConfig) + "/" + kAppName + ".state";
  if (pszHome != nullptr && pszHome[0] != '\0') return std::string(pszHome) + "/.config/" + kAppName + ".state";
  return std::string("/tmp/") + kAppName + ".state";
}

std::string g_sStateFile;

bool SaveState(pappl_system_t* pSystem, void* /*pContext*/) noexcept {
  return papplSystemSaveState(pSystem, g_sStateFile.c_str());
}

// The formats the application renders itself: PDF and PostScript through
// Ghostscript, PNG and JPEG checked and decoded here (a filter to the
// driver's stream format comes before PAPPL's own image filters).
void AddDocumentFilters(pappl_system_t* pSystem) {
  papplSystemAddMIMEFilter(pSystem, "application/pdf", "image/pwg-raster",
                           PrintDocumentWithGhostscript, nullptr);
  papplSystemAddMIMEFilter(pSystem, "application/postscript", "image/pwg-raster",
                           PrintDocumentWithGhostscript, nullptr);
  papplSystemAddMIMEFilter(pSystem, "image/png", kDriverStreamFormat, PrintImage, nullptr);
  papplSystemAddMIMEFilter(pSystem, "image/jpeg", kDriverStreamFormat, PrintImage, nullptr);
}

// The state of the last run: jobs it was printing when it ended are
// aborted with the reason and their files removed, page spools and job
// files of servers that no longer run are removed, and the pending jobs
// start.
void LoadStateAndRecover(pappl_system_t* pSystem, const std::string& sSpoolDir) {
  std::vector<InterruptedJob> vInterrupted;
  std::string sError;
  if (!MarkInterruptedJobsInFile(g_sStateFile, &vInterrupted, &sError)) {
    papplLog(pSystem, PAPPL_LOGLEVEL_ERROR, "Interrupted jobs: %s", sError.c_str());
  }
  papplSystemLoadState(pSystem, g_sStateFile.c_str());
  FinishInterruptedJobs(pSystem, vInterrupted);
  const char* pszTemp = getenv("TMPDIR");
  const std::string sTemp = pszTemp != nullptr && pszTemp[0] != '\0' ? pszTemp : "/tmp";
  const int nRemoved = RemoveStaleRasterSpools(sTemp.c_str());
  if (nRemoved > 0) papplLog(pSystem, PAPPL_LOGLEVEL_INFO, "Removed %d page spool(s) of an earlier run", nRemoved);
  if (!sSpoolDir.empty()) RemoveOrphanJobFiles(pSystem, sSpoolDir);
  RemoveStaleSpoolFolders(pSystem, sTemp);
  WatchPendingJobs(pSystem);
}

// The system of the server: options from "-o name=value".
//   server-port (8631), listen-hostname (loopback; a name, or "*" for all),
//   server-name, spool-directory, log-file ("-" standard error), log-level,
//   state-file, output-directory (folders of file:// printers, ':' between),
//   admin-group (lpadmin), auth-service (PAM service, qx-printer-app).
// A private server (started by a sub-command) has the local socket only.
pappl_system_t* SystemCallbackBody(int nOptions, cups_option_t* pOptions) {
  const char* pszPort = cupsGetOption("server-port", nOptions, pOptions);
  const int nPort = pszPort != nullptr ? atoi(pszPort) : kDefaultPort;
  if (nPort <= 0 || nPort > 65535) {
    fprintf(stderr, "%s: server-port must be 1 to 65535\n", kAppName);
    return nullptr;
  }
  std::string sError;
  const char* pszOutput = cupsGetOption("output-directory", nOptions, pOptions);
  if (g_bServer && SetOutputDirectories(pszOutput != nullptr ? pszOutput : "", &sError) != 0) {
    fprintf(stderr, "%s: %s\n", kAppName, sError.c_str());
    return nullptr;
  }
  const char* pszLogFile = cupsGetOption("log-file", nOptions, pOptions);
  pappl_system_t* pSystem = papplSystemCreate(
      static_cast<pappl_soptions_t>(PAPPL_SOPTIONS_MULTI_QUEUE | PAPPL_SOPTIONS_WEB_INTERFACE |
                                    PAPPL_SOPTIONS_WEB_LOG | PAPPL_SOPTIONS_WEB_SECURITY |
                                    PAPPL_SOPTIONS_WEB_NETWORK | PAPPL_SOPTIONS_WEB_TLS),
      "Quentax Printer Application", nPort, "_print,_universal",
      cupsGetOption("spool-directory", nOptions, pOptions), pszLogFile != nullptr ? pszLogFile : "-",
      g_bServer ? LogLevelFromName(cupsGetOption("log-level", nOptions, pOptions)) : PAPPL_LOGLEVEL_ERROR,
      nullptr, false);
  if (pSystem == nullptr) return nullptr;
  if (g_bServer) {
    const bool bPrivate = cupsGetOption("private-server", nOptions, pOptions) != nullptr;
    if (AddServerListeners(pSystem, cupsGetOption("listen-hostname", nOptions, pOptions), bPrivate) != 0) {
      fprintf(stderr, "%s: cannot listen on port %d\n", kAppName, nPort);
      papplSystemDelete(pSystem);
      return nullptr;
    }
    SecureServerSockets(pSystem, g_sBaseName);
  }
  if (const char* pszName = cupsGetOption("server-name", nOptions, pOptions)) {
    papplSystemSetHostName(pSystem, pszName);
  }
  papplSystemSetPrinterDrivers(pSystem, static_cast<int>(g_vDrivers.size()), g_vDrivers.data(),
                               AutoAddCallback, PrinterCreatedCallback, DriverCallback, nullptr);
  AddDocumentFilters(pSystem);
  AddPrinterPage(pSystem, g_vDrivers.data(), static_cast<int>(g_vDrivers.size()));
  pappl_version_t version;
  memset(&version, 0, sizeof version);
  snprintf(version.name, sizeof version.name, "%s", kAppName);
  snprintf(version.sversion, sizeof version.sversion, "%s", QX_VERSION);
  papplSystemSetVersions(pSystem, 1, &version);
  // The web pages need a footer: PAPPL 1.3 fails on pages without one.
  papplSystemSetFooterHTML(pSystem, kFooterHtml);
  if (g_bServer) {
    g_sStateFile = StateFile(cupsGetOption("state-file", nOptions, pOptions));
    const char* pszSpool = cupsGetOption("spool-directory", nOptions, pOptions);
    LoadStateAndRecover(pSystem, pszSpool != nullptr ? pszSpool : "");
    papplSystemSetSaveCallback(pSystem, SaveState, nullptr);
    // After the state: the option's admin group wins over the saved one.
    if (SetUpAuthentication(pSystem, cupsGetOption("auth-service", nOptions, pOptions),
                            cupsGetOption("admin-group", nOptions, pOptions), &sError) != 0) {
      fprintf(stderr, "%s: %s (-o admin-group=GROUP)\n", kAppName, sError.c_str());
      papplSystemDelete(pSystem);
      return nullptr;
    }
  }
  return pSystem;
}

pappl_system_t* SystemCallback(int nOptions, cups_option_t* pOptions, void* /*pContext*/) {
  return GuardSystemCallback<pappl_system_t*>(nullptr, "system setup", nullptr,
                                              [&] { return SystemCallbackBody(nOptions, pOptions); });
}

void PrintUsage(void* /*pContext*/) {
  printf("Usage: %s SUB-COMMAND [OPTIONS] [FILES]\n"
         "The Quentax printers as IPP Everywhere printers. Printer models are read\n"
         "under %s (QX_PRINTERS_DIR).\n"
         "Server options (-o NAME=VALUE): server-port (default %d), listen-hostname\n"
         "(default loopback, \"*\" every address), server-name, spool-directory,\n"
         "log-file, log-level, state-file, output-directory (folders file:// printers\n"
         "may write to, none by default), admin-group (default lpadmin),\n"
         "auth-service (PAM service, default qx-printer-app).\n"
         "Sub-commands: add, autoadd, cancel, default, delete, devices, drivers,\n"
         "jobs, modify, options, printers, server, shutdown, status, submit.\n",
         kAppName, GetPrintersRoot(), kDefaultPort);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> vErrors;
  LoadPrinterModels(&g_vModels, &vErrors);
  // The models matter to the commands that run the drivers.
  g_bServer = argc > 1 && strcmp(argv[1], "server") == 0;
  const bool bRunsDrivers = g_bServer || (argc > 1 && strcmp(argv[1], "drivers") == 0);
  if (bRunsDrivers) {
    for (const std::string& sError : vErrors) fprintf(stderr, "%s: %s\n", kAppName, sError.c_str());
  }
  for (const auto& pModel : g_vModels) {
    pappl_pr_driver_t driver;
    driver.name = pModel->sDriverName.c_str();
    driver.description = pModel->sDescription.c_str();
    driver.device_id = nullptr;
    driver.extension = nullptr;
    g_vDrivers.push_back(driver);
  }
  PublishVendorNames();
  if (bRunsDrivers && g_vDrivers.empty()) {
    fprintf(stderr, "%s: no printer model under %s\n", kAppName, GetPrintersRoot());
  }
  // The server and the sub-commands meet at the same private socket.
  if (argc > 0 && argv[0] != nullptr) {
    const char* pszSlash = strrchr(argv[0], '/');
    g_sBaseName = pszSlash != nullptr ? pszSlash + 1 : argv[0];
  }
  std::string sSocketError;
  if (PrepareSocketDirectory(g_sBaseName, &sSocketError) != 0) {
    fprintf(stderr, "%s: the socket folder: %s\n", kAppName, sSocketError.c_str());
    return 1;
  }
  if (g_bServer) RegisterFileDevice();
  return papplMainloop(argc, argv, QX_VERSION, kFooterHtml, static_cast<int>(g_vDrivers.size()),
                       g_vDrivers.data(), AutoAddCallback, DriverCallback, nullptr, nullptr,
                       SystemCallback, PrintUsage, nullptr);
}
