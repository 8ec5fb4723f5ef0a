// PCL XL tokens, little-endian binding: the data types, attributes and
// operators of the filter's stream, and the reader of one token.
#include "tools/jobview/xl_tokens.h"

#include <array>
#include <cstring>

namespace {

// One PCL XL data type tag: the shape of its values, the width and signedness of each element, and
// the name used in error messages.
struct TypeEntry {
  uint8_t byTag;
  XlShape shape;
  uint8_t byElemSize;
  bool bSigned;
  bool bReal;
  const char* pszName;
};

// Grouped by shape: scalars from 0xC0, arrays from 0xC8, xy pairs from 0xD0, boxes from 0xE0, each
// group giving ubyte, uint16, uint32, sint16, sint32 and real32 in that order. A byte not listed
// is not read as a data type.
constexpr std::array<TypeEntry, 24> kTypes = {{
    {0xC0, XlShape::Scalar, 1, false, false, "ubyte"},
    {0xC1, XlShape::Scalar, 2, false, false, "uint16"},
    {0xC2, XlShape::Scalar, 4, false, false, "uint32"},
    {0xC3, XlShape::Scalar, 2, true, false, "sint16"},
    {0xC4, XlShape::Scalar, 4, true, false, "sint32"},
    {0xC5, XlShape::Scalar, 4, true, true, "real32"},
    {0xC8, XlShape::Array, 1, false, false, "ubyte_array"},
    {0xC9, XlShape::Array, 2, false, false, "uint16_array"},
    {0xCA, XlShape::Array, 4, false, false, "uint32_array"},
    {0xCB, XlShape::Array, 2, true, false, "sint16_array"},
    {0xCC, XlShape::Array, 4, true, false, "sint32_array"},
    {0xCD, XlShape::Array, 4, true, true, "real32_array"},
    {0xD0, XlShape::Xy, 1, false, false, "ubyte_xy"},
    {0xD1, XlShape::Xy, 2, false, false, "uint16_xy"},
    {0xD2, XlShape::Xy, 4, false, false, "uint32_xy"},
    {0xD3, XlShape::Xy, 2, true, false, "sint16_xy"},
    {0xD4, XlShape::Xy, 4, true, false, "sint32_xy"},
    {0xD5, XlShape::Xy, 4, true, true, "real32_xy"},
    {0xE0, XlShape::Box, 1, false, false, "ubyte_box"},
    {0xE1, XlShape::Box, 2, false, false, "uint16_box"},
    {0xE2, XlShape::Box, 4, false, false, "uint32_box"},
    {0xE3, XlShape::Box, 2, true, false, "sint16_box"},
    {0xE4, XlShape::Box, 4, true, false, "sint32_box"},
    {0xE5, XlShape::Box, 4, true, true, "real32_box"},
}};

// Maps an operator or attribute identifier to its name; operators use only the low byte.
struct NameEntry {
  uint16_t wId;
  const char* pszName;
};

// Only these operator bytes are accepted; any other byte that is not white space, data or an
// attribute ends reading with an error.
constexpr std::array<NameEntry, 10> kOperators = {{
    {0x41, "BeginSession"},
    {0x42, "EndSession"},
    {0x43, "BeginPage"},
    {0x44, "EndPage"},
    {0x48, "OpenDataSource"},
    {0x49, "CloseDataSource"},
    {0x75, "SetPageOrigin"},
    {0xB0, "BeginImage"},
    {0xB1, "ReadImage"},
    {0xB2, "EndImage"},
}};

constexpr std::array<NameEntry, 24> kAttributes = {{
    {0x25, "MediaSize"},
    {0x26, "MediaSource"},
    {0x27, "MediaType"},
    {0x28, "Orientation"},
    {0x2A, "PageOrigin"},
    {0x2F, "CustomMediaSize"},
    {0x30, "CustomMediaSizeUnits"},
    {0x31, "PageCopies"},
    {0x34, "SimplexPageMode"},
    {0x35, "DuplexPageMode"},
    {0x62, "ColorDepth"},
    {0x63, "BlockHeight"},
    {0x64, "ColorMapping"},
    {0x65, "CompressMode"},
    {0x67, "DestinationSize"},
    {0x6B, "SourceHeight"},
    {0x6C, "SourceWidth"},
    {0x6D, "StartLine"},
    {0x81, "Attr81"},
    {0x82, "DataOrg"},
    {0x86, "Measure"},
    {0x88, "SourceType"},
    {0x89, "UnitsPerMeasure"},
    {0xFFFF, nullptr},
}};

// White-space bytes between tokens.
constexpr std::array<uint8_t, 7> kSpaces = {0x00, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20};

// Linear search of the table; null for a byte that is not a data type.
const TypeEntry* FindType(uint8_t byTag) {
  for (const TypeEntry& e : kTypes) {
    if (e.byTag == byTag) return &e;
  }
  return nullptr;
}

// Builds the value from the last byte down, so the first byte ends up lowest: bytes 34 12 give
// 0x1234. nBytes must be at most 4 for the result to fit.
uint32_t Little(const uint8_t* p, size_t nBytes) {
  uint32_t dw = 0;
  for (size_t i = nBytes; i-- > 0;) dw = dw << 8 | p[i];
  return dw;
}

// Two upper-case hex digits for error messages: 0x0A gives "0A".
std::string HexByte(uint8_t by) {
  static const char kDigits[] = "0123456789ABCDEF";
  return std::string{kDigits[by >> 4], kDigits[by & 15]};
}

}  // namespace

// Reads the one token at nPos and fills *pToken with its kind, offset and total length, so the
// caller moves on by nLength. Byte classes are tried in order: white space, data type, attribute,
// embedded data, operator. On error, *psError is set, -1 is returned and *pToken is left
// unchanged.
int NextXlToken(const uint8_t* p, size_t nSize, size_t nPos, XlToken* pToken,
                std::string* psError) {
  // Value-initialized, so any field the token's kind does not use reads as zero.
  XlToken tok{};
  tok.nOffset = nPos;
  if (nPos >= nSize) {
    *psError = "unexpected end of data";
    return -1;
  }
  const uint8_t by = p[nPos];
  // nLeft is at least 1 here, so the subtractions below cannot wrap.
  const size_t nLeft = nSize - nPos;

  for (uint8_t bySpace : kSpaces) {
    if (by == bySpace) {
      tok.kind = XlKind::Space;
      tok.nLength = 1;
      *pToken = tok;
      return 0;
    }
  }

  if (const TypeEntry* pType = FindType(by)) {
    XlValue& v = tok.value;
    v.byTag = by;
    v.shape = pType->shape;
    v.byElemSize = pType->byElemSize;
    v.bSigned = pType->bSigned;
    v.bReal = pType->bReal;
    size_t nHead = 1;
    if (pType->shape == XlShape::Array) {
      // The element count is itself a tagged ubyte or uint16 (or uint32).
      if (nLeft < 2) {
        *psError = "array without its count";
        return -1;
      }
      // Example: a uint16_array of 3 elements is C9 C0 03 followed by 6 data bytes, so nHead is 3
      // and the token is 9 bytes long.
      const uint8_t byCountTag = p[nPos + 1];
      const size_t nCountBytes = byCountTag == 0xC0 ? 1 : byCountTag == 0xC1 ? 2
                                 : byCountTag == 0xC2 ? 4 : 0;
      if (nCountBytes == 0) {
        *psError = "array count with tag " + HexByte(byCountTag);
        return -1;
      }
      if (nLeft < 2 + nCountBytes) {
        *psError = "array count runs past the end";
        return -1;
      }
      v.nCount = Little(p + nPos + 2, nCountBytes);
      nHead = 2 + nCountBytes;
    } else {
      // Fixed counts: one for a scalar, two for xy, four for a box.
      v.nCount = pType->shape == XlShape::Scalar ? 1 : pType->shape == XlShape::Xy ? 2 : 4;
    }
    // 64 bits, because a uint32 count times 4 can exceed 32 bits.
    const uint64_t nData = static_cast<uint64_t>(v.nCount) * pType->byElemSize;
    // nHead never exceeds nLeft here, since the array case checked it, so nLeft - nHead does not
    // wrap.
    if (nData > nLeft - nHead) {
      *psError = std::string(pType->pszName) + " value runs past the end";
      return -1;
    }
    v.nDataOffset = nPos + nHead;
    tok.kind = XlKind::Value;
    tok.nLength = nHead + static_cast<size_t>(nData);
    *pToken = tok;
    return 0;
  }

  if (by == 0xF8 || by == 0xF9) {
    // 0xF8 carries a one-byte identifier, 0xF9 a two-byte one, read little-endian.
    const size_t nIdBytes = by == 0xF8 ? 1 : 2;
    if (nLeft < 1 + nIdBytes) {
      *psError = "attribute identifier runs past the end";
      return -1;
    }
    tok.kind = XlKind::Attribute;
    tok.wAttrId = static_cast<uint16_t>(Little(p + nPos + 1, nIdBytes));
    tok.nLength = 1 + nIdBytes;
    *pToken = tok;
    return 0;
  }

  if (by == 0xFA || by == 0xFB) {
    // 0xFB is followed by a one-byte length, 0xFA by a four-byte one; the data start right after
    // the length.
    const size_t nLenBytes = by == 0xFB ? 1 : 4;
    if (nLeft < 1 + nLenBytes) {
      *psError = "embedded data length runs past the end";
      return -1;
    }
    tok.kind = XlKind::Embedded;
    tok.nEmbedded = Little(p + nPos + 1, nLenBytes);
    tok.nEmbeddedOffset = nPos + 1 + nLenBytes;
    // Compared with what is left after the header, so a length running past the end is refused
    // before nLength is computed.
    if (tok.nEmbedded > nLeft - 1 - nLenBytes) {
      *psError = "embedded data of " + std::to_string(tok.nEmbedded) + " bytes runs past the end";
      return -1;
    }
    tok.nLength = 1 + nLenBytes + tok.nEmbedded;
    *pToken = tok;
    return 0;
  }

  // Checked last, so a byte counts as an operator only when it matched nothing above.
  if (XlOperatorName(by) != nullptr) {
    tok.kind = XlKind::Operator;
    tok.byOperator = by;
    tok.nLength = 1;
    *pToken = tok;
    return 0;
  }

  *psError = "byte " + HexByte(by) + " is no token of this stream";
  return -1;
}

const char* XlOperatorName(uint8_t byOperator) {
  for (const NameEntry& e : kOperators) {
    if (e.wId == byOperator) return e.pszName;
  }
  return nullptr;
}

// Null for an identifier not in the table.
const char* XlAttributeName(uint16_t wId) {
  for (const NameEntry& e : kAttributes) {
    if (e.wId == wId) return e.pszName;
  }
  return nullptr;
}

const char* XlTypeName(uint8_t byTag) {
  const TypeEntry* pType = FindType(byTag);
  return pType ? pType->pszName : nullptr;
}

// Returns element i as a 64-bit integer, or 0 when i is past the count. Elements are read
// little-endian from the data offset that NextXlToken recorded, so p must be the same buffer the
// token came from.
int64_t XlElement(const uint8_t* p, const XlValue& value, uint32_t i) {
  if (i >= value.nCount) return 0;
  const uint8_t* pElem = p + value.nDataOffset + static_cast<size_t>(i) * value.byElemSize;
  const uint32_t dw = Little(pElem, value.byElemSize);
  // A real32 is reinterpreted from its bits and truncated toward zero: 2.75 gives 2, -2.75 gives
  // -2. NaN, infinities and magnitudes of 9e18 or more, which may not fit int64, give 0.
  if (value.bReal) {
    float f;
    std::memcpy(&f, &dw, sizeof f);
    if (!(f > -9.0e18f && f < 9.0e18f)) return 0;
    return static_cast<int64_t>(f);
  }
  if (!value.bSigned) return dw;
  // Signed values are sign-extended from their own width: bits 0xFFFF read as sint16 give -1.
  if (value.byElemSize == 2) return static_cast<int16_t>(dw);
  if (value.byElemSize == 4) return static_cast<int32_t>(dw);
  return static_cast<int8_t>(dw);
}
