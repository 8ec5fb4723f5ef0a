// The printer's panel and status pages beyond PAPPL's own: Identify-Printer
// shows a message on the panel (PJL ready message), and the supply page
// PAPPL names in printer-supply-info-uri says that no levels are reported.
#pragma once

#include <pappl/pappl.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Longest message shown on the panel.
constexpr size_t kMaxPanelMessage = 24;

// The message to show: the client's text (may be null) reduced to letters,
// digits, blanks and ".,:;-_/()!?+" (tabs and line breaks as blanks), runs
// of blanks as one, at most
// kMaxPanelMessage characters; when nothing is left, the same of
// pszFallback; when that is empty too, "Identify".
std::string PanelMessage(const char* pszMessage, const char* pszFallback);

// The bytes that show sMessage (already filtered) on the panel: UEL, PJL
// RDYMSG, UEL.
std::vector<uint8_t> ReadyMessageBytes(std::string_view sMessage);

// PAPPL's identify callback: the message goes to the device when the
// printer is not busy with a job.
void IdentifyPrinter(pappl_printer_t* pPrinter, pappl_identify_actions_t nActions,
                     const char* pszMessage);

// Serves the printer's supply page ("<printer>/supplies"): the printer
// reports no supply levels. Registered for every printer, created or loaded.
void AddSupplyPage(pappl_printer_t* pPrinter);
