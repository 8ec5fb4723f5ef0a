// A table-driven tokenizer for the little-endian PCL XL stream that the
// filter writes: tagged values, attribute identifiers, operators, embedded
// data and white space. Every read is bounds-checked against the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class XlKind : uint8_t { Value, Attribute, Operator, Embedded, Space };

// Shapes of a tagged value.
enum class XlShape : uint8_t { Scalar, Array, Xy, Box };

struct XlValue {
  uint8_t byTag;           // C0 .. E5
  XlShape shape;
  uint8_t byElemSize;      // bytes per element
  bool bSigned;
  bool bReal;
  uint32_t nCount;         // elements (1, array count, 2 or 4)
  size_t nDataOffset;      // first element byte in the buffer
};

struct XlToken {
  XlKind kind;
  size_t nOffset;          // first byte of the token
  size_t nLength;          // bytes of the whole token
  XlValue value;           // Value
  uint16_t wAttrId;        // Attribute
  uint8_t byOperator;      // Operator
  uint32_t nEmbedded;      // Embedded: data length
  size_t nEmbeddedOffset;  // Embedded: first data byte
};

// Reads the token at nPos. Returns 0, or -1 with *psError set when the bytes
// there are no token the filter writes or the token runs past nSize.
int NextXlToken(const uint8_t* p, size_t nSize, size_t nPos, XlToken* pToken,
                std::string* psError);

// Name of an operator the filter writes, or nullptr.
const char* XlOperatorName(uint8_t byOperator);

// Name of an attribute, or nullptr when it is none the filter writes.
const char* XlAttributeName(uint16_t wId);

// Name of a data type tag ("ubyte", "uint16_xy", ...), or nullptr.
const char* XlTypeName(uint8_t byTag);

// Element i of a value (i < nCount) as an integer; reals are truncated.
int64_t XlElement(const uint8_t* p, const XlValue& value, uint32_t i);
