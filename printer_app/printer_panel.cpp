// Identify-Printer on the panel, and the printer's supply page.
#include "printer_app/printer_panel.h"

#include <cstring>

#include "pclxl/pclxl_sink.h"

namespace {

bool IsPanelChar(unsigned char ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
         ch == ' ' || strchr(".,:;-_/()!?+", ch) != nullptr;
}

// Keeps only panel characters and drops every byte from 0x80 up, so an accented letter vanishes
// whole; for example "\tHi\n\nthere " becomes "Hi there": the tab is dropped as a leading blank,
// the two line breaks become one blank and the trailing blank is trimmed at the end.
std::string Filtered(const char* pszText) {
  std::string sOut;
  if (pszText == nullptr) return sOut;
  // Bounded: the text is the client's, any length.
  for (size_t i = 0; pszText[i] != '\0' && i < 4096 && sOut.size() < kMaxPanelMessage; ++i) {
    const unsigned char ch = static_cast<unsigned char>(pszText[i]);
    // Line breaks and tabs part words; other bytes are left out.
    const char chOut = ch == '\t' || ch == '\r' || ch == '\n' ? ' ' : static_cast<char>(ch);
    if (ch >= 0x80 || !IsPanelChar(static_cast<unsigned char>(chOut))) continue;
    // A blank never starts the text and never follows another blank, so runs of blanks collapse to
    // one.
    if (chOut == ' ' && (sOut.empty() || sOut.back() == ' ')) continue;
    sOut += chOut;
  }
  while (!sOut.empty() && sOut.back() == ' ') sOut.pop_back();
  return sOut;
}

// pData is the printer that AddSupplyPage registered with this callback.
bool SupplyPage(pappl_client_t* pClient, void* pData) {
  pappl_printer_t* pPrinter = static_cast<pappl_printer_t*>(pData);
  papplClientHTMLPrinterHeader(pClient, pPrinter, "Supplies", 0, nullptr, nullptr);
  papplClientHTMLPuts(pClient,
                      "          <p>This printer does not report its toner or paper levels; "
                      "see its panel.</p>\n");
  papplClientHTMLPrinterFooter(pClient);
  return true;
}

}  // namespace

// Each step falls through only when filtering left nothing, so a message of symbols alone gives
// way to the printer's name.
std::string PanelMessage(const char* pszMessage, const char* pszFallback) {
  std::string sMessage = Filtered(pszMessage);
  if (sMessage.empty()) sMessage = Filtered(pszFallback);
  if (sMessage.empty()) sMessage = "Identify";
  return sMessage;
}

std::vector<uint8_t> ReadyMessageBytes(std::string_view sMessage) {
  std::vector<uint8_t> vBytes;
  PclSink sink;
  InitMemorySink(&sink, &vBytes);
  WriteUEL(&sink);
  // The message goes into the quoted PJL value unescaped; this relies on the filter having removed
  // every '"'.
  const std::string sLines = "@PJL \n@PJL RDYMSG DISPLAY=\"" + std::string(sMessage) + "\"\n";
  SinkWrite(&sink, sLines.data(), sLines.size());
  WriteUEL(&sink);
  SinkFlush(&sink);
  return vBytes;
}

void IdentifyPrinter(pappl_printer_t* pPrinter, pappl_identify_actions_t nActions,
                     const char* pszMessage) {
  // Only the display action is handled; a request without it shows nothing.
  if ((nActions & PAPPL_IDENTIFY_ACTIONS_DISPLAY) == 0) return;
  const std::vector<uint8_t> vBytes =
      ReadyMessageBytes(PanelMessage(pszMessage, papplPrinterGetName(pPrinter)));
  // A null device is taken to mean a job holds the printer.
  pappl_device_t* pDevice = papplPrinterOpenDevice(pPrinter);
  if (pDevice == nullptr) {
    papplLogPrinter(pPrinter, PAPPL_LOGLEVEL_WARN, "Identify: the printer is busy; no message shown");
    return;
  }
  size_t nDone = 0;
  // Writes may be partial, so the loop resumes at nDone; a zero or negative result stops it.
  while (nDone < vBytes.size()) {
    const ssize_t nWritten = papplDeviceWrite(pDevice, vBytes.data() + nDone, vBytes.size() - nDone);
    if (nWritten <= 0) break;
    nDone += static_cast<size_t>(nWritten);
  }
  // Flush and close even after a failed write, so the device is released for the next job.
  papplDeviceFlush(pDevice);
  papplPrinterCloseDevice(pPrinter);
  if (nDone < vBytes.size()) {
    papplLogPrinter(pPrinter, PAPPL_LOGLEVEL_ERROR, "Identify: cannot write to the printer");
  }
}

void AddSupplyPage(pappl_printer_t* pPrinter) {
  char szPath[256];
  // When PAPPL gives no path, no supply page is registered.
  if (papplPrinterGetPath(pPrinter, "supplies", szPath, sizeof szPath) == nullptr) return;
  papplSystemAddResourceCallback(papplPrinterGetSystem(pPrinter), szPath, "text/html", SupplyPage,
                                 pPrinter);
}
