/*
 * Serves an add-printer web page at /addprinter and creates printers from its form. AddPrinterPage
 * stores the system and driver list in one static PageData, then registers a resource callback
 * that runs ShowAddPrinterPage under GuardSystemCallback. On a POST, AddFromForm checks the
 * fields, creates the printer and redirects to its page. When it refuses, its message becomes a
 * banner above a form refilled with the submitted name, device and driver. The device menu is
 * rebuilt at every view from PAPPL's local device list through CollectDevice.
 */
#include "printer_app/add_printer_page.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "printer_app/callback_guard.h"

namespace {

// One entry of the device menu: sInfo is the label shown, and sId, which may be empty, travels in
// the option value after a bar.
struct Device {
  std::string sInfo;
  std::string sUri;
  std::string sId;
};

// Device-list callback whose pData is the vector given at the listing call. It returns false for
// each device, so the listing goes on through all of them.
bool CollectDevice(const char* pszInfo, const char* pszUri, const char* pszId, void* pData) {
  // A device without a URI could not be submitted, so it gets no menu entry.
  if (pszUri == nullptr) return false;
  static_cast<std::vector<Device>*>(pData)->push_back(
      Device{pszInfo != nullptr ? pszInfo : pszUri, pszUri, pszId != nullptr ? pszId : ""});
  return false;
}

// Error callback of the listing: pData is the system, so messages go to the server log as
// warnings.
void LogDeviceError(const char* pszMessage, void* pData) {
  papplLog(static_cast<pappl_system_t*>(pData), PAPPL_LOGLEVEL_WARN, "Device listing: %s",
           pszMessage != nullptr ? pszMessage : "");
}

// Owns the submitted form's options and frees them once on leaving scope; copying is deleted so no
// second free can happen.
struct FormOptions {
  int nCount = 0;
  cups_option_t* pOptions = nullptr;
  FormOptions() = default;
  FormOptions(const FormOptions&) = delete;
  FormOptions& operator=(const FormOptions&) = delete;
  ~FormOptions() { cupsFreeOptions(nCount, pOptions); }
  // A missing field reads as an empty string, which AddFromForm's checks then refuse with a
  // message.
  std::string Get(const char* pszName) const {
    const char* pszValue = cupsGetOption(pszName, nCount, pOptions);
    return pszValue != nullptr ? pszValue : "";
  }
};

// What the page lists: the system's drivers (PAPPL 1.3 has no accessor).
struct PageData {
  pappl_system_t* pSystem = nullptr;
  const pappl_pr_driver_t* pDrivers = nullptr;
  int nDrivers = 0;
};
// Static so that the pointer handed to PAPPL at registration stays valid while the server runs; a
// second AddPrinterPage call overwrites it.
PageData g_PageData;

// Adds the printer from the form: empty, or why it was not added.
std::string AddFromForm(pappl_client_t* pClient, pappl_system_t* pSystem, std::string* psName,
                        std::string* psDriver, std::string* psUri) {
  FormOptions form;
  form.nCount = papplClientGetForm(pClient, &form.pOptions);
  // Zero fields means nothing usable was submitted.
  if (form.nCount == 0) return "Invalid form data.";
  if (!papplClientIsValidForm(pClient, form.nCount, form.pOptions)) return "Invalid form submission.";
  *psName = form.Get("printer_name");
  *psDriver = form.Get("driver_name");
  *psUri = form.Get("device_uri");
  const std::string sTyped = form.Get("typed_uri");
  if (*psUri == "typed") *psUri = sTyped;
  std::string sDeviceId;
  const size_t nBar = psUri->find('|');
  if (nBar != std::string::npos) {
    sDeviceId = psUri->substr(nBar + 1);
    psUri->resize(nBar);
  }
  // The checks run after the fields are copied out, so a refused form is shown again with what was
  // entered.
  if (psName->empty()) return "Please enter a printer name.";
  if (psUri->empty()) return "Please select a device or type its URI.";
  if (psDriver->empty()) return "Please select a driver.";
  // Printer id 0 leaves the number to PAPPL; a null device ID is passed when the menu value
  // carried none.
  pappl_printer_t* pPrinter = papplPrinterCreate(pSystem, 0, psName->c_str(), psDriver->c_str(),
                                                 sDeviceId.empty() ? nullptr : sDeviceId.c_str(),
                                                 psUri->c_str());
  if (pPrinter == nullptr) {
    // The failed create leaves its reason in errno: three cases get readable text, the rest the
    // system's wording.
    switch (errno) {
      case EEXIST: return "A printer with that name already exists.";
      case EIO: return "Unable to use that driver.";
      case EINVAL:
        return "Printer names must start with a letter or underscore and cannot contain special characters.";
      default: return strerror(errno);
    }
  }
  // Advertised under its name, as PAPPL's page does.
  papplPrinterSetDNSSDName(pPrinter, psName->c_str());
  // The redirect goes to the printer's page path, "/" plus the name as PAPPL stored it.
  std::string sPath = "/";
  sPath += papplPrinterGetName(pPrinter);
  papplClientRespondRedirect(pClient, HTTP_STATUS_FOUND, sPath.c_str());
  return std::string();
}

// Writes one option element with its value and label both HTML-escaped; bSelected adds the
// selected attribute.
void EscapedOption(pappl_client_t* pClient, const std::string& sValue, const std::string& sLabel,
                   bool bSelected) {
  papplClientHTMLPuts(pClient, "<option value=\"");
  papplClientHTMLEscape(pClient, sValue.c_str(), 0);
  papplClientHTMLPuts(pClient, bSelected ? "\" selected>" : "\">");
  papplClientHTMLEscape(pClient, sLabel.c_str(), 0);
  papplClientHTMLPuts(pClient, "</option>");
}

// Returns true on every path, because the request is answered here by a redirect, the
// authorization check or the page itself.
bool ShowAddPrinterPage(pappl_client_t* pClient, void* pData) {
  const PageData& page = *static_cast<const PageData*>(pData);
  pappl_system_t* pSystem = page.pSystem;
  if (!papplClientHTMLAuthorize(pClient)) return true;
  std::string sStatus;
  std::string sName;
  std::string sDriver;
  std::string sUri;
  // Only a POST adds a printer; any other method just draws the form.
  if (papplClientGetMethod(pClient) == HTTP_STATE_POST) {
    sStatus = AddFromForm(pClient, pSystem, &sName, &sDriver, &sUri);
    if (sStatus.empty()) return true;  // redirected to the new printer
  }
  if (!papplClientRespond(pClient, HTTP_STATUS_OK, nullptr, "text/html", 0, 0)) return true;
  papplClientHTMLHeader(pClient, "Add Printer", 0);
  papplClientHTMLPuts(pClient, "<div class=\"content\"><div class=\"row\"><div class=\"col-12\">\n"
                               "<h1 class=\"title\">Add Printer</h1>\n");
  if (!sStatus.empty()) {
    papplClientHTMLPuts(pClient, "<div class=\"banner\">");
    papplClientHTMLEscape(pClient, sStatus.c_str(), 0);
    papplClientHTMLPuts(pClient, "</div>\n");
  }
  std::vector<Device> vDevices;
  // Local devices only: PAPPL's DNS-SD browse asserts when its link to
  // avahi-daemon failed at start, and the SNMP search broadcasts on the
  // network at every view. A network printer is typed in (socket://HOST).
  papplDeviceList(PAPPL_DEVTYPE_LOCAL, CollectDevice, &vDevices, LogDeviceError, pSystem);

  papplClientHTMLStartForm(pClient, papplClientGetURI(pClient), false);
  papplClientHTMLPuts(pClient, "<table class=\"form\"><tbody>\n"
                               "<tr><th><label for=\"printer_name\">Name:</label></th><td>"
                               "<input type=\"text\" name=\"printer_name\" placeholder=\"Name of printer\" value=\"");
  papplClientHTMLEscape(pClient, sName.c_str(), 0);
  papplClientHTMLPuts(pClient, "\" required></td></tr>\n"
                               "<tr><th><label for=\"device_uri\">Device:</label></th><td>"
                               "<select name=\"device_uri\" id=\"device_uri\">"
                               "<option value=\"\">Select Device</option>");
  for (const Device& device : vDevices) {
    // Rebuilds the value that AddFromForm splits at the bar. Since sUri lost its ID there, the
    // entry whose bare URI was submitted is marked selected.
    const std::string sValue = device.sId.empty() ? device.sUri : device.sUri + "|" + device.sId;
    EscapedOption(pClient, sValue, device.sInfo, device.sUri == sUri);
  }
  // Choosing this entry makes AddFromForm take the typed_uri field instead.
  EscapedOption(pClient, "typed", "Device URI typed below", false);
  papplClientHTMLPuts(pClient, "</select></td></tr>\n"
                               "<tr><th><label for=\"typed_uri\">Device URI:</label></th><td>"
                               "<input type=\"text\" name=\"typed_uri\" id=\"typed_uri\" "
                               "placeholder=\"socket://192.168.0.10\"></td></tr>\n"
                               "<tr><th><label for=\"driver_name\">Driver Name:</label></th><td>"
                               "<select name=\"driver_name\"><option value=\"\">Select Driver</option>");
  const pappl_pr_driver_t* pList = page.pDrivers;
  // A null list or a zero count leaves only the placeholder entry; a driver without a description
  // shows its name.
  for (int i = 0; pList != nullptr && i < page.nDrivers; ++i) {
    EscapedOption(pClient, pList[i].name, pList[i].description != nullptr ? pList[i].description : pList[i].name,
                  sDriver == pList[i].name);
  }
  papplClientHTMLPuts(pClient, "</select></td></tr>\n"
                               "<tr><th></th><td><input type=\"submit\" value=\"Add Printer\"></td></tr>\n"
                               "</tbody></table></form>\n</div></div></div>\n");
  papplClientHTMLFooter(pClient);
  return true;
}

}  // namespace

// The driver array is kept by pointer, not copied, so it must outlive the server.
void AddPrinterPage(pappl_system_t* pSystem, const pappl_pr_driver_t* pDrivers, int nDrivers) {
  g_PageData.pSystem = pSystem;
  g_PageData.pDrivers = pDrivers;
  g_PageData.nDrivers = nDrivers;
  papplSystemAddResourceCallback(
      pSystem, "/addprinter", "text/html",
      [](pappl_client_t* pClient, void* pData) {
        // The lambda captures nothing, so it converts to PAPPL's C function pointer. An exception
        // in the page is logged and yields false instead of crossing PAPPL's C code.
        return GuardSystemCallback(papplClientGetSystem(pClient), "add-printer page", false,
                                   [&] { return ShowAddPrinterPage(pClient, pData); });
      },
      &g_PageData);
}
