// The panel message of Identify-Printer: the client's text filtered, and
// the bytes sent to the printer.
#include "printer_app/printer_panel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrinterPanel, MessageIsFilteredAndShort) {
  struct Case {
    const char* pszMessage;
    const char* pszFallback;
    const char* pszShown;
  };
  const Case aCases[] = {
      {"Hello", "qx", "Hello"},
      // Quotes, PJL and control characters cannot reach the PJL line.
      {"Hi \"there\"\r\n@PJL ECHO", "qx", "Hi there PJL ECHO"},
      {"a\x1b%-12345Xb", "qx", "a-12345Xb"},
      {"  spaced \t  out  ", "qx", "spaced out"},
      {"caf\xc3\xa9 ok", "qx", "caf ok"},
      {"0123456789abcdefghijklmnopqrstuvwxyz", "qx", "0123456789abcdefghijklmn"},
      // Nothing left: the fallback (the printer's name), then a fixed text.
      {nullptr, "Office printer", "Office printer"},
      {"\"\"", "Office \"2\"", "Office 2"},
      {"", "", "Identify"},
      {nullptr, nullptr, "Identify"},
  };
  for (const Case& c : aCases) {
    EXPECT_EQ(PanelMessage(c.pszMessage, c.pszFallback), c.pszShown)
        << (c.pszMessage != nullptr ? c.pszMessage : "(null)");
  }
}

TEST(PrinterPanel, ReadyMessageBytesAreFramedByUel) {
  const std::vector<uint8_t> vBytes = ReadyMessageBytes("Hello");
  const std::string sExpected =
      "\x1b%-12345X@PJL \n@PJL RDYMSG DISPLAY=\"Hello\"\n\x1b%-12345X";
  EXPECT_EQ(std::string(vBytes.begin(), vBytes.end()), sExpected);
}

}  // namespace
