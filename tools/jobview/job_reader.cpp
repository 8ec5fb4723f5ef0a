// The job checker: UEL and PJL header, stream header line, the PCL XL
// session token by token with each operator's attribute list, the raster
// blocks with their records and checksums, and the trailer.
#include "tools/jobview/job_reader.h"

#include <algorithm>
#include <cstring>

#include "raster/bit_line_coder.h"
#include "raster/nibble_line_coder.h"
#include "raster/raster_limits.h"
#include "raster/raster_wire.h"
#include "tools/jobview/xl_tokens.h"

namespace {

constexpr char kUel[] = "\x1B%-12345X";
constexpr size_t kUelSize = sizeof kUel - 1;
// The only PJL line that ends the header successfully; any other "@PJL ENTER LANGUAGE" line is
// reported as the wrong language.
constexpr char kEnterLanguage[] = "@PJL ENTER LANGUAGE=XL2HB";
// The stream header line must begin with this text, and only a ';' may follow it directly, so the
// text alone or the text followed by ";..." is accepted.
constexpr char kStreamHeaderStart[] = ") QUENTAX XL2HB;1;0";
// ReadLine scans at most this many bytes plus one, so a PJL line of exactly 1023 characters still
// has room for its line feed.
constexpr size_t kMaxPjlLine = 1023;
constexpr size_t kMaxStreamHeader = 511;
// AddError stores at most this many errors, and the parsing loops stop once it reports that the
// limit is reached.
constexpr size_t kMaxErrors = 50;
// Upper bound for SourceHeight; it also keeps the value within the uint16 wHeight that BeginImage
// stores.
constexpr int kMaxImageHeight = 32767;
// A cancelled job is ended between two tokens with this many zero bytes
// (white space to the printer), then the job trailer.
constexpr size_t kCancelPadBytes = 5768;
// Marks "no run of white space is open" in ParseState.
constexpr size_t kNoOffset = static_cast<size_t>(-1);

// Block layout.
constexpr size_t kBlockHeader = kBlockHeaderSize;
// The records end this many bytes before the block's end, and ReadBlock expects a two-byte 00 00
// terminator at that point.
constexpr size_t kBlockTrailer = kBlockTrailerSize;

// D and W of each plane's coder in the normal class (header bytes 2 and 3),
// by plane number.
constexpr uint16_t NormalCoderWord(int nPlane) {
  // History goes in the high byte and symbol bits in the low byte; ReadBlock splits the word back
  // with "& 0xFF" and ">> 8" for DecodeBitLine.
  return static_cast<uint16_t>(kPlaneHistory << 8 | kPlaneSymbolBits[nPlane]);
}
// Indexed by plane number, in the same order as kPlaneLetters; the fine class uses a coder word of
// 0 in place of these.
constexpr std::array<uint16_t, kViewPlanes> kNormalCoderWords = {
    NormalCoderWord(0), NormalCoderWord(1), NormalCoderWord(2), NormalCoderWord(3)};

// Used only to name the plane in record error messages.
constexpr std::array<const char*, kViewPlanes> kPlaneLetters = {"K", "C", "M", "Y"};

// Data types each attribute may carry in this stream.
struct AttrTypes {
  // Attribute identifier, matched against tok.wAttrId in ReadSession.
  uint16_t wId;
  // byTag1 and byTag2 are the two accepted value tags; an attribute with one type lists the same
  // tag twice.
  uint8_t byTag1;
  uint8_t byTag2;
};

// An attribute whose name is known but which is missing from this table never matches, so
// ReadSession reports it with the wrong type. Attribute 0x81 also accepts tag 0xC1, which is
// granted in ReadSession rather than here.
constexpr std::array<AttrTypes, 23> kAttrTypes = {{
    {0x25, 0xC0, 0xC8}, {0x26, 0xC0, 0xC1}, {0x27, 0xC8, 0xC8}, {0x28, 0xC0, 0xC0},
    {0x2A, 0xD3, 0xD3}, {0x2F, 0xD1, 0xD1}, {0x30, 0xC0, 0xC0}, {0x31, 0xC1, 0xC1},
    {0x34, 0xC0, 0xC0}, {0x35, 0xC0, 0xC0}, {0x62, 0xC0, 0xC0}, {0x63, 0xC1, 0xC1},
    {0x64, 0xC0, 0xC0}, {0x65, 0xC0, 0xC0}, {0x67, 0xD1, 0xD1}, {0x6B, 0xC1, 0xC1},
    {0x6C, 0xC1, 0xC1}, {0x6D, 0xC1, 0xC1}, {0x81, 0xC0, 0xC9}, {0x82, 0xC0, 0xC0},
    {0x86, 0xC0, 0xC0}, {0x88, 0xC0, 0xC0}, {0x89, 0xD1, 0xD1},
}};

// The attributes each operator takes: all of awRequired, any of awOptional.
struct OperatorRule {
  uint8_t byOperator;
  // Unused trailing slots stay 0; CheckAttributes skips zeros in awRequired when looking for
  // missing attributes.
  std::array<uint16_t, 7> awRequired;   // 0 ends the list
  std::array<uint16_t, 6> awOptional;
};

// Each operator byte appears once; CheckAttributes keeps the last match, so a duplicate entry
// would shadow an earlier one.
constexpr std::array<OperatorRule, 10> kOperatorRules = {{
    {0x41, {0x86, 0x89}, {}},
    {0x48, {0x88, 0x82}, {}},
    {0x43, {0x28, 0x26, 0x27}, {0x25, 0x2F, 0x30, 0x34, 0x35, 0x81}},
    {0x75, {0x2A}, {}},
    {0xB0, {0x64, 0x62, 0x6C, 0x6B, 0x67, 0x81, 0x31}, {}},
    {0xB1, {0x6D, 0x63, 0x65, 0x81}, {}},
    {0xB2, {}, {}},
    {0x44, {0x31}, {}},
    {0x49, {}, {}},
    {0x42, {}, {}},
}};

// MediaSize enumerations the filter writes.
struct MediaName {
  uint8_t byValue;
  const char* pszName;
};

// Looked up by BeginPage for a ubyte MediaSize; a value not listed is shown as "size N".
constexpr std::array<MediaName, 13> kMediaSizes = {{
    {0, "Letter"}, {1, "Legal"}, {2, "A4"}, {3, "Executive"}, {6, "Com-10"}, {7, "Monarch"},
    {8, "C5"}, {9, "DL"}, {11, "JIS B5"}, {12, "B5 (ISO)"}, {14, "Hagaki"}, {16, "A5"},
    {17, "A6"},
}};

// One parsed attribute: its identifier, the value descriptor pointing into the job buffer, and the
// offset of the value token, which error messages use.
struct Attr {
  uint16_t wId;
  XlValue value;
  size_t nOffset;
};

// Shared by all the helpers. The flags record nesting (session, then data source, then page, then
// image); CheckOrder reads them and RunOperator changes them.
struct ParseState {
  // Every offset in XlValue and Attr is relative to this buffer, which stays owned by ReadJob's
  // caller.
  const uint8_t* p = nullptr;
  size_t nSize = 0;
  JobView* pJob = nullptr;
  const PageSink* pOnPage = nullptr;
  bool bSession = false;
  bool bSource = false;
  // Set once CloseDataSource has run, so neither a second OpenDataSource nor a second BeginSession
  // is accepted afterwards.
  bool bSourceClosed = false;
  // bPage and bImage follow the operators, even when the page or image header was faulty;
  // page.bImage, by contrast, says that the image is fit to receive blocks.
  bool bPage = false;
  bool bImage = false;
  // Set by EndSession; it ends the ReadSession loop and allows the trailer check.
  bool bEnded = false;
  // Opened by the first space token of a run and closed by the next non-space token, which moves
  // it into nWhiteBefore.
  size_t nWhiteStart = kNoOffset;   // where the white space before the next token began
  size_t nWhiteBefore = kNoOffset;  // where the white space before this token began
  // The page being built. It is handed to the page sink at EndPage and then reset.
  PageView page;
};

std::string AttrName(uint16_t wId) {
  const char* psz = XlAttributeName(wId);
  // Falls back to the numeric identifier for attributes that xl_tokens has no name for.
  return psz ? psz : "attribute " + std::to_string(wId);
}

// The error that reaches kMaxErrors is still stored, but the call returns false so that callers
// can stop parsing; later calls store nothing.
bool AddError(ParseState* pState, size_t nOffset, const std::string& sText) {
  std::vector<std::string>& asErrors = pState->pJob->asErrors;
  if (asErrors.size() < kMaxErrors) {
    asErrors.push_back("offset " + std::to_string(nOffset) + ": " + sText);
  }
  return asErrors.size() < kMaxErrors;
}

// Notes have no limit, unlike errors.
void AddNote(ParseState* pState, size_t nOffset, const std::string& sText) {
  pState->pJob->asNotes.push_back("offset " + std::to_string(nOffset) + ": " + sText);
}

// True when the operator at nOpOffset follows the cancellation padding: at
// least kCancelPadBytes zero bytes and nothing else since the last token.
bool FollowsCancelPadding(const ParseState& st, size_t nOpOffset) {
  // Example: white space that starts at offset 1000 before an operator at 6768 spans 5768 bytes,
  // which is just enough if every one of those bytes is zero.
  if (st.nWhiteBefore == kNoOffset || nOpOffset - st.nWhiteBefore < kCancelPadBytes) return false;
  return std::all_of(st.p + st.nWhiteBefore, st.p + nOpOffset, [](uint8_t by) { return by == 0; });
}

// Reads nBytes bytes most significant first; ReadBlock uses it with 2 and 4 bytes.
uint32_t Big(const uint8_t* p, int nBytes) {
  uint32_t dw = 0;
  for (int i = 0; i < nBytes; ++i) dw = dw << 8 | p[i];
  return dw;
}

// A linear search is enough because ReadSession never adds an identifier twice, so the first match
// is the only one.
const Attr* FindAttr(const std::vector<Attr>& aList, uint16_t wId) {
  for (const Attr& a : aList) {
    if (a.wId == wId) return &a;
  }
  return nullptr;
}

int64_t AttrScalar(const ParseState& st, const Attr* pAttr) {
  // A missing attribute reads as 0; the range checks that follow, such as width or height greater
  // than 0, then report it.
  return pAttr ? XlElement(st.p, pAttr->value, 0) : 0;
}

// Only array values give text, and each byte outside printable ASCII becomes '?', so the bytes 41
// 00 give "A?".
std::string AttrText(const ParseState& st, const Attr* pAttr) {
  std::string s;
  if (pAttr == nullptr || pAttr->value.shape != XlShape::Array) return s;
  for (uint32_t i = 0; i < pAttr->value.nCount; ++i) {
    const uint8_t by = st.p[pAttr->value.nDataOffset + i];
    s += (by >= 0x20 && by < 0x7F) ? static_cast<char>(by) : '?';
  }
  return s;
}

// Reads a line ending in a line feed, at most nMax characters; false when
// there is none.
bool ReadLine(const ParseState& st, size_t* pPos, size_t nMax, std::string* psLine) {
  const size_t nStart = *pPos;
  // The bound is nMax + 1 so that the line feed may sit right after nMax characters. A carriage
  // return before the line feed stays in the line, where the PJL control-byte check rejects it.
  const size_t nEnd = std::min(st.nSize, nStart + nMax + 1);
  for (size_t i = nStart; i < nEnd; ++i) {
    if (st.p[i] == '\n') {
      psLine->assign(reinterpret_cast<const char*>(st.p + nStart), i - nStart);
      *pPos = i + 1;
      return true;
    }
  }
  return false;
}

// The job must open with the UEL sequence, then have "@PJL" lines until the exact ENTER LANGUAGE
// line; the position ends just after that line's line feed.
bool ReadPjlHeader(ParseState* pState, size_t* pPos) {
  ParseState& st = *pState;
  if (st.nSize < kUelSize || std::memcmp(st.p, kUel, kUelSize) != 0) {
    AddError(pState, 0, "the job does not start with the UEL sequence");
    return false;
  }
  *pPos = kUelSize;
  for (;;) {
    const size_t nLineStart = *pPos;
    std::string sLine;
    if (!ReadLine(st, pPos, kMaxPjlLine, &sLine)) {
      AddError(pState, nLineStart, "PJL line without a line feed within 1023 bytes");
      return false;
    }
    // A line shorter than four characters, including an empty one, compares unequal and is
    // rejected.
    if (sLine.compare(0, 4, "@PJL") != 0) {
      AddError(pState, nLineStart, "line does not start with @PJL");
      return false;
    }
    for (char ch : sLine) {
      if (static_cast<uint8_t>(ch) < 0x20 || static_cast<uint8_t>(ch) >= 0x7F) {
        AddError(pState, nLineStart, "control byte in a PJL line");
        return false;
      }
    }
    // Each line is stored before the language checks, so a wrong ENTER LANGUAGE line also appears
    // in asPjlLines.
    st.pJob->asPjlLines.push_back(sLine);
    if (sLine == kEnterLanguage) return true;
    // Reached only for ENTER LANGUAGE lines that differ from kEnterLanguage, including ones that
    // add trailing spaces.
    if (sLine.compare(0, 19, "@PJL ENTER LANGUAGE") == 0) {
      AddError(pState, nLineStart, "wrong language: " + sLine);
      return false;
    }
  }
}

bool ReadStreamHeader(ParseState* pState, size_t* pPos) {
  const size_t nStart = *pPos;
  std::string sLine;
  if (!ReadLine(*pState, pPos, kMaxStreamHeader, &sLine)) {
    AddError(pState, nStart, "no stream header line");
    return false;
  }
  const size_t nFixed = sizeof kStreamHeaderStart - 1;
  if (sLine.compare(0, nFixed, kStreamHeaderStart) != 0 ||
      (sLine.size() > nFixed && sLine[nFixed] != ';')) {
    AddError(pState, nStart, "stream header line is not \") QUENTAX XL2HB;1;0\"");
    return false;
  }
  pState->pJob->sStreamHeader = sLine;
  return true;
}

// Reports every missing required attribute and every attribute the operator does not list, without
// stopping at the first, so one operator can add several errors; the result is true only when
// there are none.
bool CheckAttributes(ParseState* pState, uint8_t byOp, const std::vector<Attr>& aList,
                     size_t nOpOffset) {
  const OperatorRule* pRule = nullptr;
  for (const OperatorRule& rule : kOperatorRules) {
    if (rule.byOperator == byOp) pRule = &rule;
  }
  const std::string sOp = XlOperatorName(byOp);
  bool bOk = true;
  for (uint16_t wId : pRule->awRequired) {
    if (wId != 0 && FindAttr(aList, wId) == nullptr) {
      AddError(pState, nOpOffset, sOp + " without " + AttrName(wId));
      bOk = false;
    }
  }
  for (const Attr& a : aList) {
    const bool bKnown =
        std::find(pRule->awRequired.begin(), pRule->awRequired.end(), a.wId) !=
            pRule->awRequired.end() ||
        std::find(pRule->awOptional.begin(), pRule->awOptional.end(), a.wId) !=
            pRule->awOptional.end();
    if (!bKnown) {
      AddError(pState, a.nOffset, AttrName(a.wId) + " does not belong to " + sOp);
      bOk = false;
    }
  }
  return bOk;
}

// A missing attribute gives false with no error of its own; a present one that differs is reported
// at its value's offset with both numbers.
bool Expect(ParseState* pState, const Attr* pAttr, int64_t nWant, const char* pszWhat) {
  if (pAttr == nullptr) return false;
  const int64_t nHave = AttrScalar(*pState, pAttr);
  if (nHave == nWant) return true;
  AddError(pState, pAttr->nOffset,
           std::string(pszWhat) + " is " + std::to_string(nHave) + ", expected " +
               std::to_string(nWant));
  return false;
}

// The page number is nPages + 1 because nPages counts only pages that EndPage has completed;
// page.bTurned starts false and is set only for a ubyte page-turn value of 0x10.
void BeginPage(ParseState* pState, const std::vector<Attr>& aList, size_t nListOffset) {
  ParseState& st = *pState;
  st.page = PageView{};
  st.page.nNumber = st.pJob->nPages + 1;
  st.page.nOffset = nListOffset;
  st.bPage = true;

  Expect(pState, FindAttr(aList, 0x28), 0, "Orientation");
  if (const Attr* pTurn = FindAttr(aList, 0x81)) {
    // Expect runs only for a ubyte value, so a wrongly typed value gives just the "not a ubyte"
    // error.
    if (pTurn->value.byTag == 0xC0 && Expect(pState, pTurn, 0x10, "page-turn byte")) {
      st.page.bTurned = true;
    } else if (pTurn->value.byTag != 0xC0) {
      AddError(pState, pTurn->nOffset, "page-turn byte is not a ubyte");
    }
  }

  if (const Attr* pSource = FindAttr(aList, 0x26)) {
    const int64_t v = AttrScalar(st, pSource);
    // A ubyte value names a general source (1 is auto, 2 is manual); any other type is read as a
    // tray number, such as 1001 for tray 1.
    if (pSource->value.byTag == 0xC0) {
      st.page.sMediaSource = v == 1 ? "auto" : v == 2 ? "manual" : "source " + std::to_string(v);
    } else {
      st.page.sMediaSource = v == 1001   ? "tray 1"
                             : v == 1005 ? "tray 2"
                             : v == 1004 ? "MP tray"
                                         : "source " + std::to_string(v);
    }
  }

  const Attr* pSize = FindAttr(aList, 0x25);
  const Attr* pCustom = FindAttr(aList, 0x2F);
  const Attr* pUnits = FindAttr(aList, 0x30);
  // Exactly one of MediaSize and CustomMediaSize must be present, and the units must come only
  // with CustomMediaSize; MediaSize given together with units, for example, fails the second test.
  if ((pSize != nullptr) == (pCustom != nullptr) || (pCustom != nullptr) != (pUnits != nullptr)) {
    AddError(pState, nListOffset, "BeginPage needs MediaSize or CustomMediaSize with its units");
  } else if (pSize != nullptr) {
    // A text MediaSize is shown in quotes; a numeric one is looked up in kMediaSizes.
    if (pSize->value.byTag == 0xC8) {
      st.page.sMediaSize = "\"" + AttrText(st, pSize) + "\"";
    } else {
      const int64_t v = AttrScalar(st, pSize);
      st.page.sMediaSize = "size " + std::to_string(v);
      for (const MediaName& m : kMediaSizes) {
        if (m.byValue == v) st.page.sMediaSize = m.pszName;
      }
    }
  } else {
    // Units value 2 is the only one accepted, and the size is shown as two elements in tenths of a
    // millimetre.
    Expect(pState, pUnits, 2, "CustomMediaSizeUnits");
    st.page.sMediaSize = "custom " + std::to_string(XlElement(st.p, pCustom->value, 0)) + " x " +
                         std::to_string(XlElement(st.p, pCustom->value, 1)) + " (0.1 mm)";
  }
  st.page.sMediaType = AttrText(st, FindAttr(aList, 0x27));

  const Attr* pSimplex = FindAttr(aList, 0x34);
  const Attr* pDuplex = FindAttr(aList, 0x35);
  // Both modes present, or neither, is an error; an unknown DuplexPageMode leaves sSides empty.
  if ((pSimplex != nullptr) == (pDuplex != nullptr)) {
    AddError(pState, nListOffset, "BeginPage needs one of SimplexPageMode and DuplexPageMode");
  } else if (pSimplex != nullptr) {
    Expect(pState, pSimplex, 0, "SimplexPageMode");
    st.page.sSides = "simplex";
  } else {
    const int64_t v = AttrScalar(st, pDuplex);
    if (v == 0) {
      st.page.sSides = "duplex long edge";
    } else if (v == 0x81) {
      st.page.sSides = "duplex short edge";
    } else {
      AddError(pState, pDuplex->nOffset, "DuplexPageMode " + std::to_string(v));
    }
  }
}

// bImage is set in every case so that the image's ReadImage and EndImage still pass CheckOrder,
// but page.bImage, which lets blocks be decoded, is set only when depth, width, height and the
// descriptor form are all acceptable.
void BeginImage(ParseState* pState, const std::vector<Attr>& aList, size_t nListOffset) {
  ParseState& st = *pState;
  PageView& page = st.page;
  const Attr* pDepth = FindAttr(aList, 0x62);
  const Attr* pWidth = FindAttr(aList, 0x6C);
  const Attr* pHeight = FindAttr(aList, 0x6B);
  const Attr* pDest = FindAttr(aList, 0x67);
  const Attr* pDesc = FindAttr(aList, 0x81);
  Expect(pState, FindAttr(aList, 0x64), 0, "ColorMapping");
  const int64_t nDepth = AttrScalar(st, pDepth);
  const int64_t nWidth = AttrScalar(st, pWidth);
  const int64_t nHeight = AttrScalar(st, pHeight);
  bool bOk = true;
  if (nDepth != 0 && nDepth != 1) {
    AddError(pState, pDepth->nOffset, "ColorDepth " + std::to_string(nDepth));
    bOk = false;
  }
  // Example: a width of 4960 divides by 32, giving 620 line bytes in the normal class (one bit per
  // pixel) or 2480 in the fine class (two pixels per byte).
  const int nAlign = nDepth == 1 ? 8 : 32;
  if (nWidth <= 0 || nWidth > kMaxRasterWidth || nWidth % nAlign != 0) {
    AddError(pState, pWidth ? pWidth->nOffset : nListOffset,
             "SourceWidth " + std::to_string(nWidth) + " is not a multiple of " +
                 std::to_string(nAlign) + " up to " + std::to_string(kMaxRasterWidth));
    bOk = false;
  }
  if (nHeight <= 0 || nHeight > kMaxImageHeight) {
    AddError(pState, pHeight ? pHeight->nOffset : nListOffset,
             "SourceHeight " + std::to_string(nHeight));
    bOk = false;
  }
  // A differing DestinationSize is reported but does not stop the image's blocks from being read.
  if (pDest && (XlElement(st.p, pDest->value, 0) != nWidth ||
                XlElement(st.p, pDest->value, 1) != nHeight)) {
    AddError(pState, pDest->nOffset, "DestinationSize differs from the source size");
  }
  // There are three leading words, then five per plane: four planes give the 23 words. Word 2
  // later sets page.bColor.
  if (pDesc == nullptr || pDesc->value.byTag != 0xC9 ||
      pDesc->value.nCount != kViewDescriptorCount) {
    AddError(pState, pDesc ? pDesc->nOffset : nListOffset,
             "plane descriptors are not 23 uint16 values");
    bOk = false;
  } else {
    for (int i = 0; i < kViewDescriptorCount; ++i) {
      page.awDescriptors[i] = static_cast<uint16_t>(XlElement(st.p, pDesc->value, i));
    }
    const auto& aw = page.awDescriptors;
    bool bDescOk = aw[0] == 0 && aw[1] == 3 && aw[2] <= 1;
    for (int p = 0; p < kViewPlanes; ++p) {
      // Each plane's five words must be 1, 5, the plane number, the block class and the coder word
      // expected for the chosen depth. A mismatch is reported but leaves bOk true.
      const int b = 3 + 5 * p;
      const uint16_t wClass = nDepth == 1 ? kBlockClassFine : kBlockClassNormal;
      const uint16_t wCoder = nDepth == 1 ? 0 : kNormalCoderWords[p];
      bDescOk = bDescOk && aw[b] == 1 && aw[b + 1] == 5 && aw[b + 2] == p &&
                aw[b + 3] == wClass && aw[b + 4] == wCoder;
    }
    if (!bDescOk) AddError(pState, pDesc->nOffset, "plane descriptors do not match the class");
  }
  page.nImageCopies = static_cast<uint32_t>(AttrScalar(st, FindAttr(aList, 0x31)));
  st.bImage = true;
  // Leaves page.bImage false, so ReadImage consumes this image's blocks without decoding them.
  if (!bOk) return;  // blocks of this image cannot be placed
  page.bImage = true;
  page.bFine = nDepth == 1;
  page.bColor = page.awDescriptors[2] == 1;
  page.wWidth = static_cast<uint16_t>(nWidth);
  page.wHeight = static_cast<uint16_t>(nHeight);
  // Both casts fit because the checks above cap the width at kMaxRasterWidth and the height at
  // 32767.
  page.nLineBytes = static_cast<uint32_t>(page.bFine ? nWidth / 2 : nWidth / 8);
}

// Checks one raster block and decodes its records into the plane.
void ReadBlock(ParseState* pState, int nPlane, uint32_t nStartLine, uint32_t nHeight,
               size_t nOffset, uint32_t nLength) {
  ParseState& st = *pState;
  PageView& page = st.page;
  const uint8_t* b = st.p + nOffset;
  // Anything shorter could not hold even the fixed header and trailer that are read below.
  if (nLength < kBlockHeader + kBlockTrailer) {
    AddError(pState, nOffset, "raster block of " + std::to_string(nLength) + " bytes");
    return;
  }
  uint8_t bySum = 0;
  // Every byte, the last one included, must add up to 0 modulo 256. A bad sum is reported, but
  // decoding goes on.
  for (uint32_t i = 0; i < nLength; ++i) bySum = static_cast<uint8_t>(bySum + b[i]);
  if (bySum != 0) AddError(pState, nOffset + nLength - 1, "block checksum does not add up");

  const uint8_t byClass = page.bFine ? kBlockClassFine : kBlockClassNormal;
  const uint16_t wCoder = page.bFine ? 0 : kNormalCoderWords[nPlane];
  // Byte 0 must be 0, byte 1 the class, bytes 2-3 the coder word and bytes 12-13 zero; bytes 4-5,
  // 6-7 and 8-11 are checked next against the image and the ReadImage attributes.
  if (b[0] != 0 || b[1] != byClass || Big(b + 2, 2) != wCoder || b[12] != 0 || b[13] != 0) {
    AddError(pState, nOffset, "block header does not match the image class and plane");
    return;
  }
  if (Big(b + 4, 2) != page.nLineBytes) {
    AddError(pState, nOffset + 4, "block line size " + std::to_string(Big(b + 4, 2)) +
                                      ", image has " + std::to_string(page.nLineBytes));
    return;
  }
  if (Big(b + 6, 2) != nHeight) {
    AddError(pState, nOffset + 6, "block holds " + std::to_string(Big(b + 6, 2)) +
                                      " lines, BlockHeight says " + std::to_string(nHeight));
    return;
  }
  if (Big(b + 8, 4) != nLength) {
    AddError(pState, nOffset + 8, "block length field " + std::to_string(Big(b + 8, 4)) +
                                      ", embedded length " + std::to_string(nLength));
    return;
  }
  if (nStartLine + nHeight > page.wHeight) {
    AddError(pState, nOffset, "block lines " + std::to_string(nStartLine) + " to " +
                                  std::to_string(nStartLine + nHeight - 1) +
                                  " lie outside the image");
    return;
  }

  PlaneRaster& plane = page.aPlanes[nPlane];
  // Plane buffers are made on the plane's first accepted block and zero-filled, so lines that are
  // never sent stay blank.
  if (plane.abySent.empty()) {
    plane.abyLines.assign(static_cast<size_t>(page.nLineBytes) * page.wHeight, 0);
    plane.abySent.assign(page.wHeight, 0);
  }
  // The block is counted before its records are checked, so a block with bad records still adds to
  // nBlocks and nBytes.
  ++plane.nBlocks;
  plane.nBytes += nLength;

  // Each record is a two-byte length n, n data bytes padded with zeros to a multiple of four, then
  // n again; n = 5, for example, pads to 8 and moves i forward by 12.
  const size_t nRecordsEnd = nLength - kBlockTrailer;
  size_t i = kBlockHeader;
  for (uint32_t r = 0; r < nHeight; ++r) {
    const std::string sWhere = "record " + std::to_string(r) + " (page line " +
                               std::to_string(nStartLine + r) + ", plane " +
                               kPlaneLetters[nPlane] + ")";
    if (i + 2 > nRecordsEnd) {
      AddError(pState, nOffset + i, sWhere + " lies past the records");
      return;
    }
    const uint32_t n = Big(b + i, 2);
    const size_t nPadded = (static_cast<size_t>(n) + 3) / 4 * 4;
    if (i + 2 + nPadded + 2 > nRecordsEnd) {
      AddError(pState, nOffset + i, sWhere + " of " + std::to_string(n) + " bytes runs past the block");
      return;
    }
    // Only the first non-zero padding byte of a record is reported, and the record is still
    // decoded.
    for (size_t k = n; k < nPadded; ++k) {
      if (b[i + 2 + k] != 0) {
        AddError(pState, nOffset + i + 2 + k, sWhere + " has non-zero padding");
        break;
      }
    }
    if (Big(b + i + 2 + nPadded, 2) != n) {
      AddError(pState, nOffset + i + 2 + nPadded, sWhere + ": the two lengths differ");
      return;
    }
    const uint32_t nLine = nStartLine + r;
    // A line sent twice is reported, and the first decoding is kept.
    if (plane.abySent[nLine]) {
      AddError(pState, nOffset + i, sWhere + " sends the line a second time");
    } else {
      plane.abySent[nLine] = 1;
      uint8_t* pDst = plane.abyLines.data() + static_cast<size_t>(nLine) * page.nLineBytes;
      const int nLineBytes = static_cast<int>(page.nLineBytes);
      const int nRet = page.bFine
                           ? DecodeNibbleLine(b + i + 2, static_cast<int>(n), pDst, nLineBytes)
                           : DecodeBitLine(b + i + 2, static_cast<int>(n), pDst, nLineBytes,
                                           wCoder & 0xFF, wCoder >> 8);
      // A line that does not decode exactly is blanked, so the plane never holds partly decoded
      // output.
      if (nRet != 0) {
        std::fill(pDst, pDst + nLineBytes, 0);
        AddError(pState, nOffset + i + 2, sWhere + " does not decode to one line");
      }
    }
    i += nPadded + 4;
  }
  // After the last record, i must land exactly on the terminator; leftover bytes are reported
  // instead of testing the terminator.
  if (i != nRecordsEnd) {
    AddError(pState, nOffset + i, "block has " + std::to_string(nRecordsEnd - i) +
                                      " bytes after its last record");
  } else if (b[i] != 0 || b[i + 1] != 0) {
    AddError(pState, nOffset + i, "block terminator is not 00 00");
  }
}

// ReadImage: its attributes, then the embedded block right after the operator.
void ReadImage(ParseState* pState, const std::vector<Attr>& aList, size_t* pPos) {
  ParseState& st = *pState;
  const size_t nDataAt = *pPos;
  XlToken tok{};
  std::string sError;
  if (NextXlToken(st.p, st.nSize, nDataAt, &tok, &sError) != 0 || tok.kind != XlKind::Embedded) {
    AddError(pState, nDataAt, "ReadImage not followed by embedded data" +
                                  (sError.empty() ? std::string() : ": " + sError));
    return;
  }
  *pPos = nDataAt + tok.nLength;
  const uint8_t byPrefix = st.p[nDataAt];
  // The 0xFB prefix must be used for lengths up to 255 and only for them; a 200-byte block with
  // the other prefix, for example, is reported.
  if ((byPrefix == 0xFB) != (tok.nEmbedded <= 255)) {
    AddError(pState, nDataAt, "embedded length " + std::to_string(tok.nEmbedded) +
                                  " with the wrong prefix form");
  }
  Expect(pState, FindAttr(aList, 0x65), 1, "CompressMode");
  const Attr* pPlane = FindAttr(aList, 0x81);
  if (pPlane->value.byTag != 0xC1) {
    AddError(pState, pPlane->nOffset, "plane number is not a uint16");
    return;
  }
  const int64_t nPlane = AttrScalar(st, pPlane);
  const int64_t nStart = AttrScalar(st, FindAttr(aList, 0x6D));
  const int64_t nHeight = AttrScalar(st, FindAttr(aList, 0x63));
  // The data has already been consumed, so skipping it here keeps the token stream aligned.
  if (!st.page.bImage) return;  // the image header was faulty and has been reported
  // A monochrome image accepts only the K plane, and a colour image accepts plane numbers from 0
  // up to kViewPlanes - 1.
  if (nPlane < 0 || nPlane >= kViewPlanes || (!st.page.bColor && nPlane != kViewPlaneK)) {
    AddError(pState, pPlane->nOffset, "plane " + std::to_string(nPlane) + " in a " +
                                          (st.page.bColor ? "colour" : "monochrome") + " image");
    return;
  }
  if (nHeight <= 0) {
    AddError(pState, nDataAt, "BlockHeight 0");
    return;
  }
  ReadBlock(pState, static_cast<int>(nPlane), static_cast<uint32_t>(nStart),
            static_cast<uint32_t>(nHeight), tok.nEmbeddedOffset, tok.nEmbedded);
}

// Checks the operator's place in the session; false when it is out of order.
bool CheckOrder(ParseState* pState, uint8_t byOp, size_t nOpOffset) {
  ParseState& st = *pState;
  const char* pszProblem = nullptr;
  // Only the flags are read here; RunOperator changes them, and only for an operator found in
  // order.
  switch (byOp) {
    case 0x41:
      // A session that has closed its data source cannot begin again, even after EndSession.
      if (st.bSession || st.bSourceClosed) pszProblem = "a second BeginSession";
      break;
    case 0x48:
      if (!st.bSession || st.bSource || st.bSourceClosed) {
        pszProblem = "OpenDataSource out of place";
      }
      break;
    case 0x43:
      if (!st.bSource) {
        pszProblem = "BeginPage without an open data source";
      } else if (st.bPage) {
        pszProblem = "BeginPage inside a page";
      }
      break;
    case 0x75:
      if (!st.bPage || st.bImage) pszProblem = "SetPageOrigin outside a page's setup";
      break;
    case 0xB0:
      if (!st.bPage || st.bImage) {
        pszProblem = "BeginImage outside a page or inside an image";
      } else if (st.page.bImage || st.page.wWidth) {
        pszProblem = "a second image on the page";
      }
      break;
    case 0xB1:
      if (!st.bImage) pszProblem = "ReadImage outside an image";
      break;
    case 0xB2:
      if (!st.bImage) pszProblem = "EndImage without an image";
      break;
    case 0x44:
      if (!st.bPage) {
        pszProblem = "EndPage without BeginPage";
      } else if (st.bImage) {
        pszProblem = "EndPage with the image still open";
      }
      break;
    case 0x49:
      if (!st.bSource) {
        pszProblem = "CloseDataSource without an open data source";
      } else if (st.bPage && !FollowsCancelPadding(st, nOpOffset)) {
        pszProblem = "CloseDataSource inside a page (the job was cut short)";
      }
      break;
    case 0x42:
      if (!st.bSession || st.bSource) pszProblem = "EndSession with the data source open";
      break;
    default:
      break;
  }
  if (pszProblem) AddError(pState, nOpOffset, pszProblem);
  return pszProblem == nullptr;
}

void RunOperator(ParseState* pState, uint8_t byOp, const std::vector<Attr>& aList,
                 size_t nListOffset, size_t nOpOffset, size_t* pPos) {
  ParseState& st = *pState;
  // Both checks always run, so an operator can be reported both for its place and for its
  // attributes.
  const bool bInOrder = CheckOrder(pState, byOp, nOpOffset);
  const bool bAttrsOk = CheckAttributes(pState, byOp, aList, nOpOffset);
  // ReadImage is special: its embedded block must be consumed in every case, or the block's bytes
  // would be read as tokens.
  if (byOp == 0xB1) {
    // The block is always consumed so that the stream can be followed on.
    if (bInOrder && bAttrsOk) {
      ReadImage(pState, aList, pPos);
    } else {
      XlToken tok{};
      std::string sError;
      if (NextXlToken(st.p, st.nSize, *pPos, &tok, &sError) == 0 && tok.kind == XlKind::Embedded) {
        *pPos += tok.nLength;
      }
    }
    return;
  }
  // An operator that is out of order changes no state, so later operators are judged against the
  // state before it.
  if (!bInOrder) return;
  switch (byOp) {
    case 0x41:
      st.bSession = true;
      // A passing attribute check guarantees that the required UnitsPerMeasure is present, which
      // the dereference of pUnits relies on.
      if (bAttrsOk) {
        Expect(pState, FindAttr(aList, 0x86), 0, "Measure");
        const Attr* pUnits = FindAttr(aList, 0x89);
        if (XlElement(st.p, pUnits->value, 0) != 600 || XlElement(st.p, pUnits->value, 1) != 600) {
          AddError(pState, pUnits->nOffset, "UnitsPerMeasure is not 600 x 600");
        }
      }
      break;
    case 0x48:
      st.bSource = true;
      if (bAttrsOk) {
        Expect(pState, FindAttr(aList, 0x88), 0, "SourceType");
        Expect(pState, FindAttr(aList, 0x82), 1, "DataOrg");
      }
      break;
    case 0x43:
      if (bAttrsOk) {
        BeginPage(pState, aList, nListOffset);
      } else {
        // A page with a faulty attribute list is still opened and numbered, so that its EndPage
        // and the operators inside stay in order.
        st.page = PageView{};
        st.page.nNumber = st.pJob->nPages + 1;
        st.bPage = true;
      }
      break;
    case 0xB0:
      if (bAttrsOk) {
        BeginImage(pState, aList, nListOffset);
      } else {
        // Only the nesting flag is set, and page.bImage stays false, so the image's blocks are
        // skipped.
        st.bImage = true;
      }
      break;
    case 0xB2:
      st.bImage = false;
      break;
    case 0x44:
      // nPages is raised before the sink is called, so the page passed to it already has the
      // number counted; the page is cleared afterwards.
      st.page.nPageCopies = static_cast<uint32_t>(AttrScalar(st, FindAttr(aList, 0x31)));
      st.bPage = false;
      ++st.pJob->nPages;
      if (*st.pOnPage) (*st.pOnPage)(st.page);
      st.page = PageView{};
      break;
    // A page cut short by cancellation is discarded: it is neither counted nor passed to the sink,
    // and only a note records it.
    case 0x49:
      if (st.bPage) {
        // Cancelled: the page at hand ends where it was, padded; it is no page.
        AddNote(pState, nOpOffset,
                "the job was cancelled inside page " + std::to_string(st.page.nNumber) +
                    ": it ends early, with zero padding and the job trailer");
        st.bPage = false;
        st.bImage = false;
        st.page = PageView{};
      }
      st.bSource = false;
      st.bSourceClosed = true;
      break;
    case 0x42:
      st.bSession = false;
      st.bEnded = true;
      break;
    default:
      break;
  }
}

// A value token followed by an attribute token makes one attribute. Attributes build up in aList
// until an operator token, and RunOperator receives them before the list is cleared. The loop ends
// at EndSession, at the end of the data, at a token that fails to parse, or when errors reach
// kMaxErrors.
void ReadSession(ParseState* pState, size_t* pPos) {
  ParseState& st = *pState;
  std::vector<Attr> aList;
  size_t nListOffset = *pPos;
  bool bPendingValue = false;
  XlValue pending{};
  size_t nPendingOffset = 0;
  while (*pPos < st.nSize && !st.bEnded) {
    XlToken tok{};
    std::string sError;
    if (NextXlToken(st.p, st.nSize, *pPos, &tok, &sError) != 0) {
      AddError(pState, *pPos, sError);
      return;
    }
    const size_t nTokenAt = *pPos;
    *pPos += tok.nLength;
    // nWhiteBefore ends up holding where the white space directly before this token began, or
    // kNoOffset if there was none, which is what FollowsCancelPadding needs for an operator.
    if (tok.kind == XlKind::Space) {
      if (st.nWhiteStart == kNoOffset) st.nWhiteStart = nTokenAt;
    } else {
      st.nWhiteBefore = st.nWhiteStart;
      st.nWhiteStart = kNoOffset;
    }
    switch (tok.kind) {
      case XlKind::Space:
        break;
      case XlKind::Value:
        // A second value in a row drops the first with an error; the new value then waits for its
        // identifier.
        if (bPendingValue) {
          if (!AddError(pState, nPendingOffset, "value without an attribute identifier")) return;
        }
        // The list offset is that of the first value in the list, used for errors about the
        // operator's attributes as a whole.
        if (aList.empty() && !bPendingValue) nListOffset = nTokenAt;
        bPendingValue = true;
        pending = tok.value;
        nPendingOffset = nTokenAt;
        break;
      case XlKind::Attribute: {
        // An identifier without a value is only reported; parsing goes on with the next token.
        if (!bPendingValue) {
          if (!AddError(pState, nTokenAt, "attribute identifier without a value")) return;
          break;
        }
        bPendingValue = false;
        const char* pszName = XlAttributeName(tok.wAttrId);
        if (pszName == nullptr) {
          if (!AddError(pState, nTokenAt, "attribute " + std::to_string(tok.wAttrId) +
                                              " is none this stream uses")) {
            return;
          }
          break;
        }
        bool bTypeOk = false;
        for (const AttrTypes& t : kAttrTypes) {
          if (t.wId == tok.wAttrId) {
            // When the identifier appears in several entries, the last entry decides; one missing
            // from kAttrTypes leaves bTypeOk false.
            bTypeOk = pending.byTag == t.byTag1 || pending.byTag == t.byTag2 ||
                      (tok.wAttrId == 0x81 && pending.byTag == 0xC1);
          }
        }
        // A rejected attribute is left out of the list, so CheckAttributes may also report it as
        // missing.
        if (!bTypeOk) {
          AddError(pState, nPendingOffset, std::string(pszName) + " given as " +
                                               XlTypeName(pending.byTag));
        } else if (FindAttr(aList, tok.wAttrId) != nullptr) {
          AddError(pState, nPendingOffset, std::string(pszName) + " given twice");
        } else {
          aList.push_back({tok.wAttrId, pending, nPendingOffset});
        }
        break;
      }
      case XlKind::Embedded:
        if (!AddError(pState, nTokenAt, "embedded data without ReadImage")) return;
        break;
      case XlKind::Operator:
        // This error is stored even past the limit check, and the operator still runs with the
        // attributes gathered so far.
        if (bPendingValue) {
          AddError(pState, nPendingOffset, "value without an attribute identifier");
          bPendingValue = false;
        }
        // An empty list takes the operator's own offset, so errors such as missing required
        // attributes point at the operator.
        RunOperator(pState, tok.byOperator, aList, aList.empty() ? nTokenAt : nListOffset,
                    nTokenAt, pPos);
        aList.clear();
        if (st.pJob->asErrors.size() >= kMaxErrors) return;
        break;
    }
  }
  // Reached either at the end of the data or after RunOperator stopped at the error limit without
  // EndSession.
  if (!st.bEnded) AddError(pState, *pPos, "the stream ends without EndSession");
}

// After EndSession there must be exactly two UEL sequences back to back, with nothing after them.
void ReadTrailer(ParseState* pState, size_t nPos) {
  ParseState& st = *pState;
  for (int i = 0; i < 2; ++i) {
    if (st.nSize - nPos < kUelSize || std::memcmp(st.p + nPos, kUel, kUelSize) != 0) {
      AddError(pState, nPos, "the session is not followed by the UEL sequence twice");
      return;
    }
    nPos += kUelSize;
  }
  if (nPos != st.nSize) {
    AddError(pState, nPos, std::to_string(st.nSize - nPos) + " bytes after the job trailer");
  }
}

}  // namespace

// Returns 0 when the job produced no errors and 1 otherwise. The trailer is checked only when
// EndSession was reached, and each completed page goes to onPage as EndPage runs.
int ReadJob(const uint8_t* p, size_t nSize, JobView* pJob, const PageSink& onPage) {
  ParseState st;
  st.p = p;
  st.nSize = nSize;
  st.pJob = pJob;
  st.pOnPage = &onPage;
  size_t nPos = 0;
  if (ReadPjlHeader(&st, &nPos) && ReadStreamHeader(&st, &nPos)) {
    ReadSession(&st, &nPos);
    if (st.bEnded) ReadTrailer(&st, nPos);
  }
  return pJob->asErrors.empty() ? 0 : 1;
}

// Gives the share of the image area that the plane inks, as a percentage. A plane that received no
// blocks gives 0.
double PlaneCoverage(const PageView& page, int nPlane) {
  const PlaneRaster& plane = page.aPlanes[nPlane];
  const double dArea = static_cast<double>(page.wWidth) * page.wHeight;
  if (plane.abyLines.empty() || dArea <= 0) return 0.0;
  uint64_t nSum = 0;
  if (page.bFine) {
    // In the fine class each nibble is one pixel with a level from 0 to 15. A byte of 0xFF counts
    // 30 / 15 = 2 pixels, and width / 2 such bytes per line cover the full area at 100 percent.
    for (uint8_t by : plane.abyLines) nSum += (by >> 4) + (by & 15u);
    return 100.0 * static_cast<double>(nSum) / 15.0 / dArea;
  }
  // In the normal class each set bit is one inked pixel, so a plane of all 0xFF bytes, at width /
  // 8 bytes per line, gives 100 percent.
  for (uint8_t by : plane.abyLines) nSum += static_cast<uint64_t>(__builtin_popcount(by));
  return 100.0 * static_cast<double>(nSum) / dArea;
}
