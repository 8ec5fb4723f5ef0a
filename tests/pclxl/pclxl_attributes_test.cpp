// The attribute table and the checked single-attribute writers built on it.
#include "pclxl/pclxl_attributes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "tests/common/capture_output.h"
#include "tests/common/sink_capture.h"

namespace {

using qxtest::Bytes;
using qxtest::CaptureSink;
using qxtest::Hex;

// Checks the attribute table and the writer that applies it. The first tests hold the table to its
// invariants: rows rise strictly by identifier, names are unique, each row lists one to several
// distinct data types with only empty slots after them, and each range runs low to high. Lookups
// must return the table's own rows. Each WriteAttrValues request in g_aCases then runs through
// CaptureSink, which collects the bytes written into a sink. A refused request must return 0 and
// leave the sink empty, and an accepted one must return 1 with exactly the expected bytes.
TEST(PclxlAttributeTable, RowsAreOrderedByIdentifierWithDistinctNamesAndTypes) {
  std::set<std::string> setNames;
  // Starting at -1 lets the first row pass with any identifier from 0 up, while a repeated
  // identifier fails just like a decrease.
  int nPrevious = -1;
  for (const PclAttrInfo& info : kAttributeTable) {
    const int nId = static_cast<int>(info.eAttr);
    EXPECT_GT(nId, nPrevious) << info.pszName << " is out of order or repeated";
    nPrevious = nId;
    EXPECT_TRUE(setNames.insert(info.pszName).second) << info.pszName;
    // Types and the empty flag are reset for each row, so the same type may appear in different
    // rows.
    std::set<PclType> setTypes;
    bool bSeenEmpty = false;
    for (const PclTypeRule& rule : info.aRules) {
      if (rule.eType == PclType::None) {
        bSeenEmpty = true;
        continue;
      }
      // Empty slots may only trail the list, so a reader can stop at the first PclType::None.
      EXPECT_FALSE(bSeenEmpty) << info.pszName << ": a rule after an empty slot";
      EXPECT_TRUE(setTypes.insert(rule.eType).second) << info.pszName << ": type listed twice";
      EXPECT_LE(rule.dLow, rule.dHigh) << info.pszName;
    }
    // A row made only of empty slots could never accept a request.
    EXPECT_FALSE(setTypes.empty()) << info.pszName << " has no data type";
  }
}

TEST(PclxlAttributeTable, LookupFindsEveryRowAndNothingElse) {
  for (const PclAttrInfo& info : kAttributeTable) {
    // Pointers are compared, so the lookup must hand back the address of the row inside
    // kAttributeTable.
    EXPECT_EQ(&info, FindAttrInfo(info.eAttr)) << info.pszName;
  }
  // 0x01 and 0xFF have no row, and lookup reports that with nullptr.
  EXPECT_EQ(nullptr, FindAttrInfo(static_cast<PclAttr>(0x01)));
  EXPECT_EQ(nullptr, FindAttrInfo(static_cast<PclAttr>(0xFF)));
  EXPECT_NE(nullptr, FindAttrRule(PclAttr::PageScale, PclType::Real32XY));
  EXPECT_EQ(nullptr, FindAttrRule(PclAttr::PageScale, PclType::SInt16XY));
  // Unused slots hold PclType::None, yet asking for None must never match one of them.
  EXPECT_EQ(nullptr, FindAttrRule(PclAttr::PageScale, PclType::None));
}

TEST(PclxlAttributeTable, IdentifiersOfTheFiltersStreamAreThePublishedOnes) {
  struct {
    PclAttr eAttr;
    int nId;
  } const aCases[] = {
      {PclAttr::MediaSize, 0x25},       {PclAttr::MediaSource, 0x26},
      {PclAttr::MediaType, 0x27},       {PclAttr::Orientation, 0x28},
      {PclAttr::PageOrigin, 0x2A},      {PclAttr::CustomMediaSize, 0x2F},
      {PclAttr::CustomMediaSizeUnits, 0x30}, {PclAttr::PageCopies, 0x31},
      {PclAttr::SimplexPageMode, 0x34}, {PclAttr::DuplexPageMode, 0x35},
      {PclAttr::ColorDepth, 0x62},      {PclAttr::BlockHeight, 0x63},
      {PclAttr::ColorMapping, 0x64},    {PclAttr::CompressMode, 0x65},
      {PclAttr::DestinationSize, 0x67}, {PclAttr::SourceHeight, 0x6B},
      {PclAttr::SourceWidth, 0x6C},     {PclAttr::StartLine, 0x6D},
      {PclAttr::CommentData, 0x81},     {PclAttr::DataOrg, 0x82},
      {PclAttr::Measure, 0x86},         {PclAttr::SourceType, 0x88},
      {PclAttr::UnitsPerMeasure, 0x89},
  };
  // Each enumerator is checked against its fixed number independently, so one wrong value shows as
  // one failure.
  for (const auto& c : aCases) EXPECT_EQ(c.nId, static_cast<int>(c.eAttr));
}

// One WriteAttrValues request and its expected outcome, with values always given as int64_t
// whatever the type.
struct AttrCase {
  const char* pszWhat;
  PclAttr eAttr;
  PclType eType;
  std::vector<int64_t> anInts;
  const char* pszExpected;       // nullptr: refused, nothing written
};

// Expected bytes are tag, value, then F8 and the attribute identifier. For example, "MediaSize 16"
// gives C0 10 F8 25: the ubyte tag, 16, and identifier 0x25. Arrays start with C8 or C9 and a C1
// uint16 count, so "A4" becomes C8 C1 02 00 41 34. For single-value attributes such as
// PaletteDepth and NullBrush, the supplied value is replaced: 0 is written as 02 and 9 as 00.
const AttrCase g_aCases[] = {
    // Enumerations: the largest value passes, the next is refused.
    {"MediaSize 16", PclAttr::MediaSize, PclType::UByte, {16}, "C0 10 F8 25"},
    {"MediaSize 17", PclAttr::MediaSize, PclType::UByte, {17}, nullptr},
    {"MediaSource 6", PclAttr::MediaSource, PclType::UByte, {6}, "C0 06 F8 26"},
    {"MediaSource 7", PclAttr::MediaSource, PclType::UByte, {7}, nullptr},
    {"ErrorReport 7", PclAttr::ErrorReport, PclType::UByte, {7}, nullptr},
    {"Orientation 259 not wrapped", PclAttr::Orientation, PclType::UByte, {259}, nullptr},
    {"Orientation -1", PclAttr::Orientation, PclType::UByte, {-1}, nullptr},
    {"MediaSize by name", PclAttr::MediaSize, PclType::UByteArray, {'A', '4'},
     "C8 C1 02 00 41 34 F8 25"},
    // Angles.
    {"PageAngle uint16 360", PclAttr::PageAngle, PclType::UInt16, {360}, "C1 68 01 F8 29"},
    {"PageAngle uint16 361", PclAttr::PageAngle, PclType::UInt16, {361}, nullptr},
    {"PageAngle uint16 -90", PclAttr::PageAngle, PclType::UInt16, {-90}, nullptr},
    {"PageAngle sint16 -360", PclAttr::PageAngle, PclType::SInt16, {-360}, "C3 98 FE F8 29"},
    {"PageAngle sint16 -361", PclAttr::PageAngle, PclType::SInt16, {-361}, nullptr},
    // Sizes that must not be zero in their low 16 bits.
    {"NewDestinationSize", PclAttr::NewDestinationSize, PclType::UInt16XY, {1, 2},
     "D1 01 00 02 00 F8 0D"},
    {"NewDestinationSize y 65536", PclAttr::NewDestinationSize, PclType::UInt16XY, {1, 65536}, nullptr},
    {"UnitsPerMeasure 600", PclAttr::UnitsPerMeasure, PclType::UInt16XY, {600, 600},
     "D1 58 02 58 02 F8 89"},
    {"UnitsPerMeasure x 0", PclAttr::UnitsPerMeasure, PclType::UInt16XY, {0, 600}, nullptr},
    {"CharScale uint16 0", PclAttr::CharScale, PclType::UInt16XY, {1, 0}, nullptr},
    // Unsigned 16-bit quantities with bit 15 set.
    {"PageScale 0x7FFF", PclAttr::PageScale, PclType::UInt16XY, {0x7FFF, 1},
     "D1 FF 7F 01 00 F8 2B"},
    {"PageScale 0x8000", PclAttr::PageScale, PclType::UInt16XY, {1, 0x8000}, nullptr},
    {"PageScale -1", PclAttr::PageScale, PclType::UInt16XY, {-1, 1}, nullptr},
    // Real ranges.
    {"GrayLevel ubyte unchecked", PclAttr::GrayLevel, PclType::UByte, {200}, "C0 C8 F8 09"},
    // Chromaticity pairs and min/max pairs.
    // Attributes that admit one value.
    {"PaletteDepth writes e8Bit", PclAttr::PaletteDepth, PclType::UByte, {0}, "C0 02 F8 02"},
    {"NullBrush writes 0", PclAttr::NullBrush, PclType::UByte, {9}, "C0 00 F8 04"},
    {"NullPen writes 0", PclAttr::NullPen, PclType::UByte, {1}, "C0 00 F8 05"},
    {"ColorimetricColorSpace 5", PclAttr::ColorimetricColorSpace, PclType::UByte, {5},
     "C0 05 F8 11"},
    {"ColorimetricColorSpace 4", PclAttr::ColorimetricColorSpace, PclType::UByte, {4}, nullptr},
    {"DeviceMatrix 1", PclAttr::DeviceMatrix, PclType::UByte, {1}, nullptr},
    {"DitherMatrixDataType 1", PclAttr::DitherMatrixDataType, PclType::UByte, {1}, nullptr},
    {"SimplexPageMode 0", PclAttr::SimplexPageMode, PclType::UByte, {0}, "C0 00 F8 34"},
    {"SimplexPageMode 1", PclAttr::SimplexPageMode, PclType::UByte, {1}, nullptr},
    {"SourceType 1", PclAttr::SourceType, PclType::UByte, {1}, nullptr},
    {"CharSubModeArray 0 1", PclAttr::CharSubModeArray, PclType::UByteArray, {0, 1},
     "C8 C1 02 00 00 01 F8 AC"},
    {"CharSubModeArray 2", PclAttr::CharSubModeArray, PclType::UByteArray, {0, 2}, nullptr},
    // Unchecked values are cut to the width of their type.
    {"DashOffset sint16 -1", PclAttr::DashOffset, PclType::SInt16, {-1}, "C3 FF FF F8 43"},
    {"BoundingBox sint16", PclAttr::BoundingBox, PclType::SInt16Box, {-1, 0, 300, 2},
     "E3 FF FF 00 00 2C 01 02 00 F8 42"},
    {"BlockByteLength", PclAttr::BlockByteLength, PclType::UInt32, {0x12345678},
     "C2 78 56 34 12 F8 6F"},
    {"CommentData text", PclAttr::CommentData, PclType::UByteArray, {'h', 'i'},
     "C8 C1 02 00 68 69 F8 81"},
    {"empty LineDashStyle", PclAttr::LineDashStyle, PclType::UInt16Array, {}, "C9 C1 00 00 F8 4A"},
    // Requests the table does not allow.
    {"Orientation as uint16", PclAttr::Orientation, PclType::UInt16, {1}, nullptr},
    {"integers for a real type", PclAttr::GrayLevel, PclType::Real32, {1}, nullptr},
    {"xy with one value", PclAttr::PageOrigin, PclType::SInt16XY, {5}, nullptr},
    {"box with two values", PclAttr::BoundingBox, PclType::UInt16Box, {1, 2}, nullptr},
    {"plain type with two values", PclAttr::PageCopies, PclType::UInt16, {1, 2}, nullptr},
    {"unknown attribute", static_cast<PclAttr>(0x01), PclType::UByte, {1}, nullptr},
};

TEST(PclxlAttributeWriters, EachCheckAcceptsOrRefusesAsItsRuleSays) {
  for (const AttrCase& c : g_aCases) {
    // Starting at -1 shows up as a failure if the writer's result is never stored.
    int nResult = -1;
    const std::string sOut = CaptureSink([&](PclSink* pSink) {
      nResult = WriteAttrValues(pSink, c.eAttr, c.eType, c.anInts.data(),
                                static_cast<uint32_t>(c.anInts.size()));
    });
    // A refusal must be all or nothing: result 0 and not even a tag byte in the sink.
    if (c.pszExpected == nullptr) {
      EXPECT_EQ(0, nResult) << c.pszWhat;
      EXPECT_EQ("", Hex(sOut)) << c.pszWhat;
    } else {
      EXPECT_EQ(1, nResult) << c.pszWhat;
      EXPECT_EQ(Hex(Bytes(c.pszExpected)), Hex(sOut)) << c.pszWhat;
    }
  }
}

TEST(PclxlAttributeWriters, TextDataAboveSixtyFiveThousandElementsCarriesAUInt32Count) {
  // Each element 0x6162 goes out little-endian as the bytes 62 61, which read as "ba".
  const std::vector<uint16_t> awText(70000, 0x6162);
  int nResult = 0;
  const std::string sOut = CaptureSink([&](PclSink* pSink) {
    nResult = WriteAttrValues(pSink, PclAttr::TextData, PclType::UInt16Array, awText.data(),
                              static_cast<uint32_t>(awText.size()));
  });
  EXPECT_EQ(1, nResult);
  // The 6-byte head is C9, then C2 with a 32-bit count (70000 is 0x00011170, giving 70 11 01 00).
  // The 140000 text bytes are 2 per element, and F8 AB closes the attribute.
  ASSERT_EQ(6u + 140000u + 2u, sOut.size());
  EXPECT_EQ(Hex(Bytes("C9 C2 70 11 01 00")), Hex(sOut.substr(0, 6)));
  std::string sText;
  for (int i = 0; i < 70000; ++i) sText += "ba";
  EXPECT_EQ(sText, sOut.substr(6, 140000));
  EXPECT_EQ(Hex(Bytes("F8 AB")), Hex(sOut.substr(sOut.size() - 2)));
}

TEST(PclxlAttributeWriters, OtherArraysAboveSixtyFiveThousandElementsAreRefused) {
  // 65536 is one past the largest uint16 count, and for PaletteData no wider count is allowed.
  const std::vector<int64_t> anData(65536, 1);
  int nResult = -1;
  const std::string sOut = CaptureSink([&](PclSink* pSink) {
    nResult = WriteAttrValues(pSink, PclAttr::PaletteData, PclType::UByteArray, anData.data(),
                              static_cast<uint32_t>(anData.size()));
  });
  EXPECT_EQ(0, nResult);
  EXPECT_EQ("", sOut);
}

TEST(PclxlAttributeWriters, MissingValuesAreRefused) {
  int nResult = -1;
  const std::string sOut = CaptureSink([&](PclSink* pSink) {
    // A null value pointer with a nonzero count must be refused before anything is written.
    nResult = WriteAttrValues(pSink, PclAttr::PaletteData, PclType::UByteArray,
                              static_cast<const int64_t*>(nullptr), 4);
  });
  EXPECT_EQ(0, nResult);
  EXPECT_EQ("", sOut);
}

}  // namespace
