// The checked single-attribute writers: look up the attribute's rule for the
// data type, check every element, assemble tag, count, elements (little-
// endian) and F8 id in a local buffer and send it with one WriteText.
#include "pclxl/pclxl_attributes.h"

#include <algorithm>
#include <iterator>

#include "pclxl/pclxl_sink.h"

namespace {

// The attr_ubyte tag and the tags of an array's element count.
constexpr uint8_t kTagAttrUByte = 0xF8;
constexpr uint8_t kTagCountUInt16 = 0xC1;
constexpr uint8_t kTagCountUInt32 = 0xC2;

// Largest element count written as uint16.
constexpr uint32_t kMaxShortCount = 0xFFFF;

// Bytes of the local buffer an attribute is assembled in; a longer array
// leaves in several writes of this size.
constexpr size_t kAttrBufferSize = 512;

// The element types, by the low three bits of a tag.
enum class PclElement : uint8_t { UByte, UInt16, UInt32, SInt16, SInt32, Real32 };

// The shapes, by the high bits of a tag.
enum class PclShape : uint8_t { Single, Array, XY, Box, Invalid };

PclShape ShapeOf(PclType eType) {
  const uint8_t byTag = static_cast<uint8_t>(eType);
  if ((byTag & 0x07) > 5) return PclShape::Invalid;
  switch (byTag & 0xF8) {
    case 0xC0: return PclShape::Single;
    case 0xC8: return PclShape::Array;
    case 0xD0: return PclShape::XY;
    case 0xE0: return PclShape::Box;
    default: return PclShape::Invalid;
  }
}

PclElement ElementOf(PclType eType) {
  return static_cast<PclElement>(static_cast<uint8_t>(eType) & 0x07);
}

// True when the integer v can be stored in the element type unchanged.
bool FitsElement(PclElement eElement, int64_t v) {
  switch (eElement) {
    case PclElement::UByte: return v >= 0 && v <= 0xFF;
    case PclElement::UInt16: return v >= 0 && v <= 0xFFFF;
    case PclElement::UInt32: return v >= 0 && v <= 0xFFFFFFFFLL;
    case PclElement::SInt16: return v >= -32768 && v <= 32767;
    case PclElement::SInt32: return v >= INT32_MIN && v <= INT32_MAX;
    case PclElement::Real32: return false;
  }
  return false;
}

bool CheckElement(const PclTypeRule& rule, PclElement eElement, int64_t v) {
  switch (rule.eCheck) {
    case PclCheck::Range:
      return FitsElement(eElement, v) && v >= rule.dLow && v <= rule.dHigh;
    case PclCheck::NonZero16: return (v & 0xFFFF) != 0;
    case PclCheck::NoBit15: return (v & 0x8000) == 0;
    case PclCheck::FixedOnly: return v == rule.dLow;
    default: return true;
  }
}

template <typename T>
bool CheckValues(const PclTypeRule& rule, PclElement eElement, const T* p, uint32_t nCount) {
  for (uint32_t i = 0; i < nCount; ++i) {
    if (!CheckElement(rule, eElement, static_cast<int64_t>(p[i]))) return false;
  }
  return true;
}

// The local buffer of one attribute; full buffers leave early.
struct AttrBuffer {
  PclSink* pSink;
  std::array<uint8_t, kAttrBufferSize> aby{};
  size_t nUsed = 0;

  void Put(uint8_t by) {
    if (nUsed == aby.size()) Flush();
    aby[nUsed++] = by;
  }
  void PutLE(uint32_t v, int nBytes) {
    for (int i = 0; i < nBytes; ++i) Put(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
  }
  void Flush() {
    if (nUsed != 0) WriteText(pSink, reinterpret_cast<const char*>(aby.data()), nUsed);
    nUsed = 0;
  }
};

void PutElement(AttrBuffer& buf, PclElement eElement, int64_t v) {
  const uint32_t dwLow = static_cast<uint32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu);
  switch (eElement) {
    case PclElement::UByte: buf.Put(static_cast<uint8_t>(dwLow & 0xFF)); break;
    case PclElement::UInt16:
    case PclElement::SInt16: buf.PutLE(dwLow, 2); break;
    default: buf.PutLE(dwLow, 4); break;
  }
}

template <typename T>
int WriteAttrCore(PclSink* pSink, PclAttr eAttr, PclType eType, const T* pValues,
                  uint32_t nCount) {
  const PclTypeRule* pRule = FindAttrRule(eAttr, eType);
  if (pRule == nullptr) return 0;
  const PclShape eShape = ShapeOf(eType);
  const PclElement eElement = ElementOf(eType);
  if (eElement == PclElement::Real32) return 0;
  switch (eShape) {
    case PclShape::Single: if (nCount != 1) return 0; break;
    case PclShape::XY: if (nCount != 2) return 0; break;
    case PclShape::Box: if (nCount != 4) return 0; break;
    case PclShape::Array:
      if (nCount > kMaxShortCount && pRule->eCheck != PclCheck::LongCount) return 0;
      break;
    case PclShape::Invalid: return 0;
  }
  if (pValues == nullptr && nCount != 0) return 0;
  if (!CheckValues(*pRule, eElement, pValues, nCount)) return 0;

  AttrBuffer buf{pSink};
  buf.Put(static_cast<uint8_t>(eType));
  if (eShape == PclShape::Array) {
    if (nCount > kMaxShortCount) {
      buf.Put(kTagCountUInt32);
      buf.PutLE(nCount, 4);
    } else {
      buf.Put(kTagCountUInt16);
      buf.PutLE(nCount, 2);
    }
  }
  for (uint32_t i = 0; i < nCount; ++i) {
    if (pRule->eCheck == PclCheck::FixedWrite) {
      PutElement(buf, eElement, static_cast<int64_t>(pRule->dLow));
    } else {
      PutElement(buf, eElement, static_cast<int64_t>(pValues[i]));
    }
  }
  buf.Put(kTagAttrUByte);
  buf.Put(static_cast<uint8_t>(eAttr));
  buf.Flush();
  return 1;
}

}  // namespace

const PclAttrInfo* FindAttrInfo(PclAttr eAttr) {
  // The table is ordered by identifier.
  const PclAttrInfo* pBegin = std::begin(kAttributeTable);
  const PclAttrInfo* pEnd = std::end(kAttributeTable);
  const PclAttrInfo* p = std::lower_bound(
      pBegin, pEnd, eAttr, [](const PclAttrInfo& info, PclAttr e) { return info.eAttr < e; });
  return (p != pEnd && p->eAttr == eAttr) ? p : nullptr;
}

const PclTypeRule* FindAttrRule(PclAttr eAttr, PclType eType) {
  const PclAttrInfo* pInfo = FindAttrInfo(eAttr);
  if (pInfo == nullptr || eType == PclType::None) return nullptr;
  for (const PclTypeRule& rule : pInfo->aRules) {
    if (rule.eType == eType) return &rule;
  }
  return nullptr;
}

int WriteAttrValues(PclSink* pSink, PclAttr eAttr, PclType eType, const int64_t* pValues,
                    uint32_t nCount) {
  return WriteAttrCore(pSink, eAttr, eType, pValues, nCount);
}

int WriteAttrValues(PclSink* pSink, PclAttr eAttr, PclType eType, const uint16_t* pValues,
                    uint32_t nCount) {
  return WriteAttrCore(pSink, eAttr, eType, pValues, nCount);
}
