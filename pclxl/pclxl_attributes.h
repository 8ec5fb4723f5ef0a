// PCL XL attributes: the data types, the attribute table (identifier, the data
// types each attribute is written in, and the check its value must pass) and
// the checked single-attribute writers that apply it. A single attribute is
// the tagged value, then F8 and the identifier, in one sink write; a value
// that fails its check is refused (result 0) and nothing is written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

struct PclSink;

// The data types, by their tag byte.
enum class PclType : uint8_t {
  None = 0x00,  // no type: marks an unused slot in the attribute table
  UByte = 0xC0,
  UInt16 = 0xC1,
  UInt32 = 0xC2,
  SInt16 = 0xC3,
  SInt32 = 0xC4,
  Real32 = 0xC5,
  UByteArray = 0xC8,
  UInt16Array = 0xC9,
  UInt32Array = 0xCA,
  SInt16Array = 0xCB,
  SInt32Array = 0xCC,
  Real32Array = 0xCD,
  UByteXY = 0xD0,
  UInt16XY = 0xD1,
  UInt32XY = 0xD2,
  SInt16XY = 0xD3,
  SInt32XY = 0xD4,
  Real32XY = 0xD5,
  UByteBox = 0xE0,
  UInt16Box = 0xE1,
  UInt32Box = 0xE2,
  SInt16Box = 0xE3,
  SInt32Box = 0xE4,
  Real32Box = 0xE5,
};

// The kinds of check a single-attribute writer applies to every element of
// its value, with the bounds low and high of its table row. The rows of the
// real32 types record the protocol; the writers take integers and refuse
// those types.
enum class PclCheck : uint8_t {
  None,          // any value; integers are cut to the width of the type
  Range,         // low <= value <= high, and the value fits the type as given
  NonZero16,     // the low 16 bits are non-zero
  NoBit15,       // bit 15 is clear (unsigned 16-bit quantity in a signed argument)
  FixedWrite,    // the attribute admits one value: low is written whatever is given
  FixedOnly,     // the attribute admits one value: anything but low is refused
  Chromaticity,  // (x, y) pairs: both non-negative and x + y <= 1.0
  MinMax,        // (minimum, maximum) pairs: minimum <= maximum
  LongCount,     // no check; an array above 65535 elements carries a uint32 count
};

struct PclTypeRule {
  PclType eType;    // data type the attribute is written in
  PclCheck eCheck;  // check applied in that type
  double dLow;      // bounds of Range, the value of FixedWrite and FixedOnly
  double dHigh;
};

// Most data types one attribute is written in.
constexpr size_t kMaxTypeRules = 4;

// Largest value for "no upper bound" in a Range row.
constexpr double kNoUpperBound = 3.4028234663852886e38;  // largest real32

// The attribute table, ordered by identifier: name, identifier, then one
// R(data type, check, low, high) per data type the attribute is written in.
// Enumerations are Range rows from 0 to their largest value.
// clang-format off
#define QX_PCLXL_ATTRIBUTES(X, R)                                                                \
  X(PaletteDepth,           0x02, R(UByte, FixedWrite, 2, 2))                                      \
  X(ColorSpace,             0x03, R(UByte, Range, 0, 6))                                           \
  X(NullBrush,              0x04, R(UByte, FixedWrite, 0, 0))                                      \
  X(NullPen,                0x05, R(UByte, FixedWrite, 0, 0))                                      \
  X(PaletteData,            0x06, R(UByteArray, None, 0, 0))                                       \
  X(PatternSelectID,        0x08, R(SInt16, None, 0, 0))                                           \
  X(GrayLevel,              0x09, R(UByte, None, 0, 0) R(Real32, Range, 0, 1))                     \
  X(Attr10,                 0x0A, R(Real32, Range, 0, 1))                                          \
  X(RGBColor,               0x0B, R(UByteArray, None, 0, 0) R(Real32Array, Range, 0, 1))           \
  X(PatternOrigin,          0x0C, R(SInt16XY, None, 0, 0))                                         \
  X(NewDestinationSize,     0x0D, R(UInt16XY, NonZero16, 0, 0))                                    \
  X(PrimaryArray,           0x0E, R(UByteArray, None, 0, 0) R(Real32Array, None, 0, 0))            \
  X(PrimaryDepth,           0x0F, R(UByte, Range, 0, 2))                                           \
  X(Attr16,                 0x10, R(Real32, Range, 0, 1))                                          \
  X(ColorimetricColorSpace, 0x11, R(UByte, FixedOnly, 5, 5))                                       \
  X(XYChromaticities,       0x12, R(Real32Array, Chromaticity, 0, 1))                              \
  X(WhiteReferencePoint,    0x13, R(Real32Array, Chromaticity, 0, 1))                              \
  X(CRGBMinMax,             0x14, R(Real32Array, MinMax, 0, 0))                                    \
  X(GammaGain,              0x15, R(Real32Array, None, 0, 0))                                      \
  X(DeviceMatrix,           0x21, R(UByte, FixedOnly, 0, 0))                                       \
  X(DitherMatrixDataType,   0x22, R(UByte, FixedOnly, 0, 0))                                       \
  X(DitherOrigin,           0x23, R(UByteXY, None, 0, 0) R(UInt16XY, None, 0, 0)                   \
                                  R(SInt16XY, None, 0, 0))                                         \
  X(MediaSize,              0x25, R(UByte, Range, 0, 16) R(UByteArray, None, 0, 0))                \
  X(MediaSource,            0x26, R(UByte, Range, 0, 6))                                           \
  X(MediaType,              0x27, R(UByteArray, None, 0, 0))                                       \
  X(Orientation,            0x28, R(UByte, Range, 0, 3))                                           \
  X(PageAngle,              0x29, R(UInt16, Range, -360, 360) R(SInt16, Range, -360, 360))         \
  X(PageOrigin,             0x2A, R(UByteXY, None, 0, 0) R(UInt16XY, None, 0, 0)                   \
                                  R(SInt16XY, None, 0, 0))                                         \
  X(PageScale,              0x2B, R(UByteXY, None, 0, 0) R(UInt16XY, NoBit15, 0, 0)                \
                                  R(Real32XY, Range, 0, 32767))                                    \
  X(ROP3,                   0x2C, R(UByte, None, 0, 0))                                            \
  X(TxMode,                 0x2D, R(UByte, Range, 0, 1))                                           \
  X(CustomMediaSize,        0x2F, R(UInt16XY, None, 0, 0) R(Real32XY, Range, 0, kNoUpperBound))    \
  X(CustomMediaSizeUnits,   0x30, R(UByte, Range, 0, 2))                                           \
  X(PageCopies,             0x31, R(UInt16, None, 0, 0))                                           \
  X(DitherMatrixSize,       0x32, R(UInt16XY, None, 0, 0))                                         \
  X(DitherMatrixDepth,      0x33, R(UByte, Range, 0, 2))                                           \
  X(SimplexPageMode,        0x34, R(UByte, FixedOnly, 0, 0))                                       \
  X(DuplexPageMode,         0x35, R(UByte, Range, 0, 1))                                           \
  X(DuplexPageSide,         0x36, R(UByte, Range, 0, 1))                                           \
  X(ArcDirection,           0x41, R(UByte, Range, 0, 1))                                           \
  X(BoundingBox,            0x42, R(UByteBox, None, 0, 0) R(UInt16Box, None, 0, 0)                 \
                                  R(SInt16Box, None, 0, 0))                                        \
  X(DashOffset,             0x43, R(UByte, None, 0, 0) R(UInt16, None, 0, 0)                       \
                                  R(SInt16, None, 0, 0))                                           \
  X(EllipseDimension,       0x44, R(UByteXY, None, 0, 0) R(UInt16XY, None, 0, 0))                  \
  X(EndPoint,               0x45, R(UByteXY, None, 0, 0) R(UInt16XY, None, 0, 0)                   \
                                  R(SInt16XY, None, 0, 0))                                         \
  X(FillMode,               0x46, R(UByte, Range, 0, 1))                                           \
  X(LineCapStyle,           0x47, R(UByte, Range, 0, 3))                                           \
  X(LineJoinStyle,          0x48, R(UByte, Range, 0, 3))                                           \
  X(MiterLength,            0x49, R(UByte, None, 0, 0) R(UInt16, None, 0, 0))                      \
  X(LineDashStyle,          0x4A, R(UByteArray, None, 0, 0) R(UInt16Array, None, 0, 0)             \
                                  R(SInt16Array, None, 0, 0))                                      \
  X(PenWidth,               0x4B, R(UByte, None, 0, 0) R(UInt16, None, 0, 0))                      \
  X(Point,                  0x4C, R(UByteXY, None, 0, 0) R(UInt16XY, None, 0, 0)                   \
                                  R(SInt16XY, None, 0, 0))                                         \
  X(NumberOfPoints,         0x4D, R(UByte, None, 0, 0) R(UInt16, None, 0, 0))                      \
  X(SolidLine,              0x4E, R(UByte, None, 0, 0))                                            \
  X(StartPoint,             0x4F, R(UByteXY, None, 0, 0) R(UInt16XY, None, 0, 0)                   \
                                  R(SInt16XY, None, 0, 0))                                         \
  X(PointType,              0x50, R(UByte, Range, 0, 3))                                           \
  X(ControlPoint1,          0x51, R(UByteXY, None, 0, 0) R(UInt16XY, None, 0, 0)                   \
                                  R(SInt16XY, None, 0, 0))                                         \
  X(ControlPoint2,          0x52, R(UByteXY, None, 0, 0) R(UInt16XY, None, 0, 0)                   \
                                  R(SInt16XY, None, 0, 0))                                         \
  X(ClipRegion,             0x53, R(UByte, Range, 0, 1))                                           \
  X(ClipMode,               0x54, R(UByte, Range, 0, 1))                                           \
  X(ColorDepth,             0x62, R(UByte, Range, 0, 2))                                           \
  X(BlockHeight,            0x63, R(UInt16, None, 0, 0))                                           \
  X(ColorMapping,           0x64, R(UByte, Range, 0, 1))                                           \
  X(CompressMode,           0x65, R(UByte, Range, 0, 3))                                           \
  X(DestinationBox,         0x66, R(UInt16Box, None, 0, 0))                                        \
  X(DestinationSize,        0x67, R(UInt16XY, NonZero16, 0, 0))                                    \
  X(PatternPersistence,     0x68, R(UByte, Range, 0, 2))                                           \
  X(PatternDefineID,        0x69, R(SInt16, None, 0, 0))                                           \
  X(SourceHeight,           0x6B, R(UInt16, NonZero16, 0, 0))                                      \
  X(SourceWidth,            0x6C, R(UInt16, NonZero16, 0, 0))                                      \
  X(StartLine,              0x6D, R(UInt16, None, 0, 0))                                           \
  X(PadBytesMultiple,       0x6E, R(UByte, None, 0, 0))                                            \
  X(BlockByteLength,        0x6F, R(UInt32, None, 0, 0))                                           \
  X(NumberOfScanLines,      0x73, R(UInt16, None, 0, 0))                                           \
  X(CommentData,            0x81, R(UByteArray, None, 0, 0) R(UInt16Array, None, 0, 0)             \
                                  R(UByte, None, 0, 0) R(UInt16, None, 0, 0))                      \
  X(DataOrg,                0x82, R(UByte, Range, 0, 1))                                           \
  X(Measure,                0x86, R(UByte, Range, 0, 2))                                           \
  X(SourceType,             0x88, R(UByte, FixedOnly, 0, 0))                                       \
  X(UnitsPerMeasure,        0x89, R(UInt16XY, NonZero16, 0, 0) R(Real32XY, None, 0, 0))            \
  X(StreamName,             0x8B, R(UByteArray, None, 0, 0) R(UInt16Array, None, 0, 0))            \
  X(StreamDataLength,       0x8C, R(UInt32, None, 0, 0))                                           \
  X(ErrorReport,            0x8F, R(UByte, Range, 0, 6))                                           \
  X(CharAngle,              0xA1, R(UInt16, Range, -360, 360) R(SInt16, Range, -360, 360)          \
                                  R(Real32, Range, -360, 360))                                     \
  X(CharCode,               0xA2, R(UInt16, None, 0, 0))                                           \
  X(CharDataSize,           0xA3, R(UInt16, None, 0, 0) R(UInt32, None, 0, 0))                     \
  X(CharScale,              0xA4, R(UInt16XY, NonZero16, 0, 0)                                     \
                                  R(Real32XY, Range, -32768, 32767))                               \
  X(CharShear,              0xA5, R(UInt16XY, NonZero16, 0, 0)                                     \
                                  R(Real32XY, Range, -32768, 32767))                               \
  X(CharSize,               0xA6, R(UByte, None, 0, 0) R(UInt16, None, 0, 0)                       \
                                  R(Real32, None, 0, 0))                                           \
  X(FontHeaderLength,       0xA7, R(UInt16, None, 0, 0))                                           \
  X(FontName,               0xA8, R(UByteArray, None, 0, 0) R(UInt16Array, None, 0, 0))            \
  X(FontFormat,             0xA9, R(UByte, None, 0, 0))                                            \
  X(SymbolSet,              0xAA, R(UInt16, None, 0, 0))                                           \
  X(TextData,               0xAB, R(UByteArray, LongCount, 0, 0) R(UInt16Array, LongCount, 0, 0))  \
  X(CharSubModeArray,       0xAC, R(UByteArray, Range, 0, 1))                                      \
  X(WritingMode,            0xAD, R(UByte, Range, 0, 1))                                           \
  X(XSpacingData,           0xAF, R(UByteArray, None, 0, 0) R(SInt16Array, None, 0, 0))            \
  X(YSpacingData,           0xB0, R(UByteArray, None, 0, 0) R(SInt16Array, None, 0, 0))            \
  X(CharBoldValue,          0xB1, R(Real32, None, 0, 0))
// clang-format on

// The attribute identifiers.
enum class PclAttr : uint8_t {
#define QX_PCLXL_ATTR_ID(name, id, rules) name = id,
  QX_PCLXL_ATTRIBUTES(QX_PCLXL_ATTR_ID, QX_PCLXL_UNUSED)
#undef QX_PCLXL_ATTR_ID
};

struct PclAttrInfo {
  PclAttr eAttr;        // identifier
  const char* pszName;  // name in the feature reference
  std::array<PclTypeRule, kMaxTypeRules> aRules;  // eType None in unused slots
};

#define QX_PCLXL_ATTR_RULE(type, check, low, high) \
  PclTypeRule{PclType::type, PclCheck::check, low, high},
#define QX_PCLXL_ATTR_ROW(name, id, rules) PclAttrInfo{PclAttr::name, #name, {{rules}}},
inline constexpr PclAttrInfo kAttributeTable[] = {
    QX_PCLXL_ATTRIBUTES(QX_PCLXL_ATTR_ROW, QX_PCLXL_ATTR_RULE)};
#undef QX_PCLXL_ATTR_ROW
#undef QX_PCLXL_ATTR_RULE

// Row of an attribute, or nullptr when it has none.
const PclAttrInfo* FindAttrInfo(PclAttr eAttr);

// Rule of an attribute in one data type, or nullptr when the attribute is not
// written in that type.
const PclTypeRule* FindAttrRule(PclAttr eAttr, PclType eType);

// Checked single-attribute writers. nCount is the number of elements: 1 for a
// plain type, 2 for xy, 4 for box, the element count for an array. The
// values are integers, for the integer types. Result 1 after writing
// (whatever the sink reported), 0 with nothing written when the attribute is
// not written in that type, the type is a real32 one, the count does not
// suit the type, or a value fails the check.
int WriteAttrValues(PclSink* pSink, PclAttr eAttr, PclType eType, const int64_t* pValues,
                    uint32_t nCount);
int WriteAttrValues(PclSink* pSink, PclAttr eAttr, PclType eType, const uint16_t* pValues,
                    uint32_t nCount);

// The same for a value written in place: WriteAttr(p, PclAttr::Orientation,
// PclType::UByte, {1}).
inline int WriteAttr(PclSink* pSink, PclAttr eAttr, PclType eType,
                     std::initializer_list<int64_t> values) {
  return WriteAttrValues(pSink, eAttr, eType, values.begin(),
                         static_cast<uint32_t>(values.size()));
}
