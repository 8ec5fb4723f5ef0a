// Page begin and end bytes: media size of every paper code, media type of
// every media code, media source of every tray code, duplex, the turned-page
// dialect byte, and the page's one copy.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/device_context.h"
#include "device/page_setup.h"
#include "pclxl/pclxl_sink.h"
#include "tests/common/capture_output.h"

namespace {

using qxtest::Bytes;
using qxtest::Hex;

std::string Name(const char* pszName) {
  // The name's length goes in as a single byte, so this helper only works for names shorter than
  // 256 characters, which every media name in these tests is.
  return Bytes("C8 C0") + static_cast<char>(strlen(pszName)) + pszName;
}

// Page begin of a plain page with the given MediaSource value, MediaSize
// part, MediaType name and duplex attribute.
std::string Begin(const char* pszSource, const std::string& sSize, const char* pszType,
                  const char* pszDuplex = "C0 00 F8 34") {
  // Pieces go in a fixed order: MediaSource value, MediaSize part, MediaType name, then the duplex
  // attribute, with a fixed prefix and suffix around them. A page that differs in one setting
  // differs only in its own piece.
  return Bytes("C0 00 F8 28") + Bytes(pszSource) + Bytes("F8 26") + sSize + Name(pszType) +
         Bytes("F8 27") + Bytes(pszDuplex) + Bytes("43 D3 64 00 64 00 F8 2A 75");
}

DeviceContext PlainContext() {
  DeviceContext device {};
  // Paper code 9 gives the same MediaSize bytes as sA4 in the duplex test, so every case that does
  // not vary the paper expects A4.
  device.nPaperCode = 9;
  device.Image.bImageOpen = 1;   // page begin closes nothing and clears it
  return device;
}

// Runs fn with the device writing into a memory sink; returns the bytes.
template <typename Fn>
std::string CaptureDevice(DeviceContext* pDevice, Fn&& fn) {
  std::vector<uint8_t> abyOut;
  PclSink sink;
  InitMemorySink(&sink, &abyOut);
  // The device writes through Image.pSink, so the sink must be attached before fn runs. It is
  // detached afterwards, so the device never keeps a pointer to this stack-local sink.
  pDevice->Image.pSink = &sink;
  fn();
  pDevice->Image.pSink = nullptr;
  // The captured bytes are copied into a string, so Hex can compare them with the expected stream.
  return std::string(abyOut.begin(), abyOut.end());
}

std::string BeginOf(DeviceContext* pDevice) {
  // Only the page-begin bytes are captured, so every expectation below is one whole page begin and
  // nothing else.
  return CaptureDevice(pDevice, [&] { BeginPageOut(pDevice); });
}

TEST(PageBegin, MediaSizeOfEveryPaperCode) {
  struct Case {
    int16_t nPaperCode;
    std::string sSize;
  };
  const auto Enum = [](const char* pszValue) { return Bytes("C0") + Bytes(pszValue) + Bytes("F8 25"); };
  const auto Named = [](const char* pszName) { return Name(pszName) + Bytes("F8 25"); };
  // Codes in this table map to an enumerated size or a named size. The last three codes (0, 2 and
  // 300) are unknown, and they fall back to the same bytes as code 1.
  const Case aCases[] = {
      {1, Enum("00")},   {5, Enum("01")},   {7, Enum("03")},   {9, Enum("02")},
      {11, Enum("10")},  {13, Enum("0B")},  {14, Named("Folio")},
      {20, Enum("06")},  {27, Enum("09")},  {28, Enum("08")},  {34, Enum("0C")},
      {37, Enum("07")},  {43, Enum("0E")},  {70, Enum("11")},
      {73, Named("Envelope MAX")},  {74, Named("A4Short")},  {75, Named("ROC16K")},
      {76, Named("16K 184X260MM")}, {77, Named("16K 195X270MM")},
      {91, Named("Envelope #4")},   {261, Named("3x5")},
      {0, Enum("00")},   {2, Enum("00")},   {300, Enum("00")},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.nPaperCode);
    DeviceContext device = PlainContext();
    device.nPaperCode = c.nPaperCode;
    // Only the MediaSize part changes between cases. Source, type and duplex stay at their plain
    // values, so a mismatch points at the paper-code mapping alone.
    EXPECT_EQ(Hex(BeginOf(&device)), Hex(Begin("C0 01", c.sSize, "dRegular")));
    // Page begin clears the open-image flag that PlainContext set, and emits no bytes to close an
    // image.
    EXPECT_EQ(device.Image.bImageOpen, 0u);
  }
}

TEST(PageBegin, JisB6IsSentAsACustomSizeInTenthsOfAMillimetre) {
  DeviceContext device = PlainContext();
  device.nPaperCode = 256;
  // The pixel sizes are the ones that print_settings_test derives for JIS B6: 363 × 120 / 72 =
  // 605, then × 5 = 3025, and 516 gives 860 and 4300. Page begin sends these sizes instead of a
  // MediaSize value.
  device.nPaperWidthPx = 3025;
  device.nPaperHeightPx = 4300;
  EXPECT_EQ(Hex(BeginOf(&device)),
            Hex(Begin("C0 01", Bytes("D1 00 05 1C 07 F8 2F C0 02 F8 30"), "dRegular")));
}

TEST(PageBegin, MediaTypeOfEveryMediaCode) {
  const char* const apszNames[] = {"dRegular", "dThick",    "dThick2",   "dTransparency",
                                   "dThin",    "dBond",     "dEnvelopes", "dEnvthick",
                                   "dEnvthin", "dRecycled", "dPostcard", "dLabel",
                                   "dGlossy"};
  // The loop runs one past each end of the 0..12 name table. Codes −1 and 13 must fall back to
  // dRegular, as code 0 does.
  for (int16_t nCode = -1; nCode <= 13; ++nCode) {
    SCOPED_TRACE(nCode);
    DeviceContext device = PlainContext();
    device.Image.nMediaCode = nCode;
    const char* pszName = (nCode >= 0 && nCode <= 12) ? apszNames[nCode] : "dRegular";
    EXPECT_EQ(Hex(BeginOf(&device)), Hex(Begin("C0 01", Bytes("C0 02 F8 25"), pszName)));
  }
}

TEST(PageBegin, MediaSourceOfEveryTrayCode) {
  struct Case {
    int16_t nTrayCode;
    const char* pszSource;
  };
  // Only trays 1, 2, 4 and 258 get their own source value. Unknown trays 7, 0 and 3 get "C0 01",
  // the same value as the plain page.
  for (const Case& c : {Case{1, "C1 E9 03"}, Case{2, "C1 ED 03"}, Case{4, "C0 02"},
                        Case{258, "C1 EC 03"}, Case{7, "C0 01"}, Case{0, "C0 01"},
                        Case{3, "C0 01"}}) {
    SCOPED_TRACE(c.nTrayCode);
    DeviceContext device = PlainContext();
    device.nTrayCode = c.nTrayCode;
    EXPECT_EQ(Hex(BeginOf(&device)), Hex(Begin(c.pszSource, Bytes("C0 02 F8 25"), "dRegular")));
  }
}

TEST(PageBegin, DuplexModesAndTheTurnedPage) {
  struct Case {
    DuplexMode eDuplex;
    uint8_t byPageFlip;
    std::string sExpected;
  };
  const std::string sA4 = Bytes("C0 02 F8 25");
  // LongEdge and ShortEdge each change the duplex attribute. The out-of-range mode 3 gets the
  // simplex attribute, the same as Off.
  const Case aCases[] = {
      {DuplexMode::LongEdge, 0, Begin("C0 01", sA4, "dRegular", "C0 00 F8 35")},
      {DuplexMode::ShortEdge, 0, Begin("C0 01", sA4, "dRegular", "C0 81 F8 35")},
      {static_cast<DuplexMode>(3), 0, Begin("C0 01", sA4, "dRegular", "C0 00 F8 34")},
      {DuplexMode::Off, 1, Bytes("C0 10 F8 81") + Begin("C0 01", sA4, "dRegular")},
      // bottom-to-top lines only: no dialect byte
      {DuplexMode::Off, 2, Begin("C0 01", sA4, "dRegular")},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.eDuplex) << " flip "
                                    << int(c.byPageFlip));
    DeviceContext device = PlainContext();
    device.eDuplex = c.eDuplex;
    device.Image.byPageFlip = c.byPageFlip;
    EXPECT_EQ(Hex(BeginOf(&device)), Hex(c.sExpected));
  }
}

TEST(PageEnd, ClosesAnOpenImageAndAsksForOneCopy) {
  struct Case {
    uint32_t bImageOpen;
    const char* pszExpected;
  };
  // An open image costs one leading byte to close it. After that, both cases send the same
  // copy-count bytes, and both end with the flag cleared.
  const Case aCases[] = {
      {1, "B2 C1 01 00 F8 31 44"},
      {0, "C1 01 00 F8 31 44"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.bImageOpen);
    DeviceContext device {};
    device.Image.bImageOpen = c.bImageOpen;
    EXPECT_EQ(Hex(CaptureDevice(&device, [&] { EndPageOut(&device); })), Hex(Bytes(c.pszExpected)));
    EXPECT_EQ(device.Image.bImageOpen, 0u);
  }
}

}  // namespace
