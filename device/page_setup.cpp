// Page begin and end of the PCL XL stream, with the printer's media size,
// media type and media source tables.
#include "device/page_setup.h"

#include <array>
#include <cstring>

#include "device/device_context.h"
#include "pclxl/pclxl_sink.h"
#include "pclxl/pclxl_writers.h"

namespace {

// Attribute identifiers.
constexpr uint8_t kAttrDialect = 0x81;
// Each identifier below is written by WriteAttrId after the value it tags, the PCL XL order of
// value, then attribute, then operator.
constexpr uint8_t kAttrMediaSize = 0x25;
constexpr uint8_t kAttrMediaSource = 0x26;
constexpr uint8_t kAttrMediaType = 0x27;
constexpr uint8_t kAttrCustomMediaSize = 0x2F;
constexpr uint8_t kAttrCustomMediaSizeUnits = 0x30;
constexpr uint8_t kAttrSimplexPageMode = 0x34;
constexpr uint8_t kAttrDuplexPageMode = 0x35;

// Attribute values.
constexpr uint8_t kDialectTurned = 0x10;
constexpr uint8_t kEnumLetterPaper = 0;
constexpr uint8_t kEnumTenthsOfAMillimeter = 2;
constexpr uint8_t kDuplexLongEdgeValue = 0x00;
constexpr uint8_t kDuplexShortEdgeValue = 0x81;
constexpr uint8_t kSimplexFrontSide = 0;
constexpr int32_t kPageOrigin = 100;

// MediaSize of a paper code: an enumeration, or a name when pszName is set.
struct MediaSizeEntry {
  int16_t nPaperCode;
  // Read only when pszName is null; the named entries leave it 0.
  uint8_t byEnum;
  const char* pszName;
};

// Scanned in order and the first matching paper code wins; a code not listed falls back to the
// Letter enumeration.
constexpr std::array<MediaSizeEntry, 21> kMediaSizes = {{
    {1, 0, nullptr},                 // Letter
    {5, 1, nullptr},                 // Legal
    {7, 3, nullptr},                 // Executive
    {9, 2, nullptr},                 // A4
    {11, 16, nullptr},               // A5
    {13, 11, nullptr},               // JIS B5
    {14, 0, "Folio"},
    {20, 6, nullptr},                // Com-10
    {27, 9, nullptr},                // DL
    {28, 8, nullptr},                // C5
    {34, 12, nullptr},               // ISO B5
    {37, 7, nullptr},                // Monarch
    {43, 14, nullptr},               // Hagaki
    {70, 17, nullptr},               // A6, written directly (above the checked range)
    {73, 0, "Envelope MAX"},
    {74, 0, "A4Short"},
    {75, 0, "ROC16K"},
    {76, 0, "16K 184X260MM"},
    {77, 0, "16K 195X270MM"},
    {91, 0, "Envelope #4"},
    {261, 0, "3x5"},
}};

// MediaType names by media code.
constexpr std::array<const char*, 13> kMediaTypeNames = {
    "dRegular", "dThick", "dThick2",   "dTransparency", "dThin",  "dBond",   "dEnvelopes",
    "dEnvthick", "dEnvthin", "dRecycled", "dPostcard",  "dLabel", "dGlossy",
};

// MediaSource of a tray code: a uint16 value, or a ubyte enumeration.
struct MediaSourceEntry {
  int16_t nTrayCode;
  // Picks WriteUInt16 with wValue, or WriteUByte with wValue cut to 8 bits, so an enumeration
  // entry must keep wValue below 256.
  bool bUInt16;
  uint16_t wValue;
};

constexpr std::array<MediaSourceEntry, 4> kMediaSources = {{
    {1, true, 1001},     // Tray1
    {2, true, 1005},     // Tray2
    {4, false, 2},       // Manual: eManualFeed
    {258, true, 1004},   // MPTray
}};

// eAutoSelect for AutoSelect, for no InputSlot option and for unknown codes.
constexpr uint8_t kEnumAutoSelect = 1;

// Sends the name's bytes as a ubyte array without the terminating null, so pszName must be a
// terminated string.
void WriteName(DeviceContext* pDevice, const char* pszName) {
  WriteUByteArray(pDevice->Image.pSink, reinterpret_cast<const uint8_t*>(pszName),
                  static_cast<uint32_t>(strlen(pszName)));
}

// Writes the value of the first entry whose tray code matches, in the entry's width; with no
// match, for example tray code 3, it writes kEnumAutoSelect as a ubyte, and either way it then
// tags the value MediaSource.
void WriteMediaSource(DeviceContext* pDevice) {
  bool bFound = false;
  for (const MediaSourceEntry& entry : kMediaSources) {
    if (entry.nTrayCode != pDevice->nTrayCode) continue;
    if (entry.bUInt16) {
      WriteUInt16(pDevice->Image.pSink, entry.wValue);
    } else {
      WriteUByte(pDevice->Image.pSink, static_cast<uint8_t>(entry.wValue));
    }
    bFound = true;
    break;
  }
  if (!bFound) WriteUByte(pDevice->Image.pSink, kEnumAutoSelect);
  WriteAttrId(pDevice->Image.pSink, kAttrMediaSource);
}

void WriteMediaSize(DeviceContext* pDevice) {
  // JIS B6 takes the custom size route: width and height go as a uint16 pair in tenths of a
  // millimetre, then the unit enumeration; a 600-pixel side gives 600 × 25400 / 600 / 100 = 254.
  if (pDevice->nPaperCode == kPaperCodeJisB6) {
    // Tenths of a millimetre from 600-dpi pixels.
    const int64_t nX = static_cast<int64_t>(pDevice->nPaperWidthPx) * 25400 / 600 / 100;
    const int64_t nY = static_cast<int64_t>(pDevice->nPaperHeightPx) * 25400 / 600 / 100;
    WriteUInt16XY(pDevice->Image.pSink, static_cast<uint16_t>(nX), static_cast<uint16_t>(nY));
    WriteAttrId(pDevice->Image.pSink, kAttrCustomMediaSize);
    WriteUByte(pDevice->Image.pSink, kEnumTenthsOfAMillimeter);
    WriteAttrId(pDevice->Image.pSink, kAttrCustomMediaSizeUnits);
    return;
  }
  // Used when the paper code is not in the table; a named entry, such as code 14, sends its name
  // and returns before any enumeration is written.
  uint8_t byEnum = kEnumLetterPaper;
  for (const MediaSizeEntry& entry : kMediaSizes) {
    if (entry.nPaperCode != pDevice->nPaperCode) continue;
    if (entry.pszName != nullptr) {
      WriteName(pDevice, entry.pszName);
      WriteAttrId(pDevice->Image.pSink, kAttrMediaSize);
      return;
    }
    byEnum = entry.byEnum;
    break;
  }
  WriteUByte(pDevice->Image.pSink, byEnum);
  WriteAttrId(pDevice->Image.pSink, kAttrMediaSize);
}

void WriteMediaType(DeviceContext* pDevice) {
  const int16_t nCode = pDevice->Image.nMediaCode;
  // Codes outside 0..12, negative ones included, send the first name, so code 13 goes out as
  // dRegular.
  const bool bKnown = nCode >= 0 && nCode < static_cast<int16_t>(kMediaTypeNames.size());
  WriteName(pDevice, kMediaTypeNames[bKnown ? nCode : 0]);
  WriteAttrId(pDevice->Image.pSink, kAttrMediaType);
}

void WriteDuplexMode(DeviceContext* pDevice) {
  // Only the two duplex edges send DuplexPageMode; any other value sends SimplexPageMode with the
  // front side.
  if (pDevice->eDuplex == DuplexMode::LongEdge) {
    WriteUByte(pDevice->Image.pSink, kDuplexLongEdgeValue);
    WriteAttrId(pDevice->Image.pSink, kAttrDuplexPageMode);
  } else if (pDevice->eDuplex == DuplexMode::ShortEdge) {
    WriteUByte(pDevice->Image.pSink, kDuplexShortEdgeValue);
    WriteAttrId(pDevice->Image.pSink, kAttrDuplexPageMode);
  } else {
    WriteUByte(pDevice->Image.pSink, kSimplexFrontSide);
    WriteAttrId(pDevice->Image.pSink, kAttrSimplexPageMode);
  }
}

}  // namespace

void BeginPageOut(DeviceContext* pDevice) {
  if ((pDevice->Image.byPageFlip & kFlipTurned) != 0) {
    WriteUByte(pDevice->Image.pSink, kDialectTurned);
    WriteAttrId(pDevice->Image.pSink, kAttrDialect);
  }
  // These attributes stay pending for WriteBeginPage below, so each must be written before it;
  // orientation always goes as 0.
  WriteOrientationAttr(pDevice->Image.pSink, 0);
  WriteMediaSource(pDevice);
  WriteMediaSize(pDevice);
  WriteMediaType(pDevice);
  WriteDuplexMode(pDevice);
  WriteBeginPage(pDevice->Image.pSink);
  // A fresh page has no open image; EndPageOut reads this flag to decide whether an EndImage is
  // owed.
  pDevice->Image.bImageOpen = 0;
  WriteSetPageOrigin(pDevice->Image.pSink, kPageOrigin, kPageOrigin);
}

void EndPageOut(DeviceContext* pDevice) {
  // An open image is closed before EndPage, and clearing the flag keeps a second EndPageOut from
  // closing it again.
  if (pDevice->Image.bImageOpen == 1) {
    pDevice->Image.bImageOpen = 0;
    WriteEndImage(pDevice->Image.pSink);
  }
  WritePageCopiesAttr(pDevice->Image.pSink, kPageCopies);
  WriteEndPage(pDevice->Image.pSink);
  // The whole page leaves the sink's buffer before the next page starts.
  SinkFlush(pDevice->Image.pSink);
}
