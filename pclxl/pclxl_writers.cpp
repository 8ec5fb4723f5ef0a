// The PCL XL attribute and operator writers that the filter's job header,
// page setup and band driver call. A single attribute is assembled in a
// local buffer and leaves in one sink write; an operator is one byte.
#include "pclxl/pclxl_writers.h"

#include <array>
#include <cstddef>

#include "pclxl/pclxl_sink.h"

namespace {

// Operator bytes.
constexpr uint8_t kOpBeginSession = 0x41;
constexpr uint8_t kOpEndSession = 0x42;
constexpr uint8_t kOpBeginPage = 0x43;
constexpr uint8_t kOpEndPage = 0x44;
constexpr uint8_t kOpOpenDataSource = 0x48;
constexpr uint8_t kOpCloseDataSource = 0x49;
constexpr uint8_t kOpSetPageOrigin = 0x75;
constexpr uint8_t kOpBeginImage = 0xB0;
constexpr uint8_t kOpReadImage = 0xB1;
constexpr uint8_t kOpEndImage = 0xB2;

// Attribute identifiers.
constexpr uint8_t kAttrOrientation = 0x28;
constexpr uint8_t kAttrPageOrigin = 0x2A;
constexpr uint8_t kAttrPageCopies = 0x31;
constexpr uint8_t kAttrColorDepth = 0x62;
constexpr uint8_t kAttrBlockHeight = 0x63;
constexpr uint8_t kAttrColorMapping = 0x64;
constexpr uint8_t kAttrCompressMode = 0x65;
constexpr uint8_t kAttrDestinationSize = 0x67;
constexpr uint8_t kAttrSourceHeight = 0x6B;
constexpr uint8_t kAttrSourceWidth = 0x6C;
constexpr uint8_t kAttrStartLine = 0x6D;
constexpr uint8_t kAttr81 = 0x81;
constexpr uint8_t kAttrDataOrg = 0x82;
constexpr uint8_t kAttrMeasure = 0x86;
constexpr uint8_t kAttrSourceType = 0x88;
constexpr uint8_t kAttrUnitsPerMeasure = 0x89;

// Largest enumeration values accepted by the checked ubyte attributes.
constexpr uint32_t kMaxOrientation = 3;
constexpr uint32_t kMaxColorDepth = 2;
constexpr uint32_t kMaxColorMapping = 1;
constexpr uint32_t kMaxCompressMode = 3;

// Data-type tags and the attr_ubyte tag.
constexpr uint8_t kTagUByte = 0xC0;
constexpr uint8_t kTagUInt16 = 0xC1;
constexpr uint8_t kTagUInt16Array = 0xC9;
constexpr uint8_t kTagUInt16XY = 0xD1;
constexpr uint8_t kTagAttrUByte = 0xF8;

// Bytes of an attribute with a small value: tag, at most 4 value bytes,
// F8 and the identifier.
constexpr size_t kSmallAttrSize = 8;

// Bytes of one sink write while an array attribute is assembled.
constexpr size_t kArrayAttrBufferSize = 256;

int WriteSmallAttr(DeviceContext* pDevice, uint8_t byTag, std::initializer_list<uint16_t> values,
                   uint8_t byId, bool bByteValue) {
  std::array<uint8_t, kSmallAttrSize> abyAttr{};
  size_t nUsed = 0;
  abyAttr[nUsed++] = byTag;
  for (uint16_t v : values) {
    abyAttr[nUsed++] = static_cast<uint8_t>(v & 0xFF);
    if (!bByteValue) abyAttr[nUsed++] = static_cast<uint8_t>(v >> 8);
  }
  abyAttr[nUsed++] = kTagAttrUByte;
  abyAttr[nUsed++] = byId;
  WriteText(pDevice, reinterpret_cast<const char*>(abyAttr.data()), nUsed);
  return 1;
}

int WriteUByteAttr(DeviceContext* pDevice, uint32_t v, uint32_t nMax, uint8_t byId) {
  if (v > nMax) return 0;
  return WriteSmallAttr(pDevice, kTagUByte, {static_cast<uint16_t>(v)}, byId, true);
}

int WriteUInt16Attr(DeviceContext* pDevice, uint32_t v, bool bNonZero, uint8_t byId) {
  const uint16_t w = static_cast<uint16_t>(v & 0xFFFF);
  if (bNonZero && w == 0) return 0;
  return WriteSmallAttr(pDevice, kTagUInt16, {w}, byId, false);
}

}  // namespace

int WriteOrientationAttr(DeviceContext* pDevice, uint32_t v) {
  return WriteUByteAttr(pDevice, v, kMaxOrientation, kAttrOrientation);
}

int WritePageCopiesAttr(DeviceContext* pDevice, uint32_t v) {
  return WriteUInt16Attr(pDevice, v, false, kAttrPageCopies);
}

int WriteColorDepthAttr(DeviceContext* pDevice, uint32_t v) {
  return WriteUByteAttr(pDevice, v, kMaxColorDepth, kAttrColorDepth);
}

int WriteBlockHeightAttr(DeviceContext* pDevice, uint32_t v) {
  return WriteUInt16Attr(pDevice, v, false, kAttrBlockHeight);
}

int WriteColorMappingAttr(DeviceContext* pDevice, uint32_t v) {
  return WriteUByteAttr(pDevice, v, kMaxColorMapping, kAttrColorMapping);
}

int WriteCompressModeAttr(DeviceContext* pDevice, uint32_t v) {
  return WriteUByteAttr(pDevice, v, kMaxCompressMode, kAttrCompressMode);
}

int WriteDestinationSizeAttr(DeviceContext* pDevice, uint32_t x, uint32_t y) {
  const uint16_t wX = static_cast<uint16_t>(x & 0xFFFF);
  const uint16_t wY = static_cast<uint16_t>(y & 0xFFFF);
  if (wX == 0 || wY == 0) return 0;
  return WriteSmallAttr(pDevice, kTagUInt16XY, {wX, wY}, kAttrDestinationSize, false);
}

int WriteSourceHeightAttr(DeviceContext* pDevice, uint32_t v) {
  return WriteUInt16Attr(pDevice, v, true, kAttrSourceHeight);
}

int WriteSourceWidthAttr(DeviceContext* pDevice, uint32_t v) {
  return WriteUInt16Attr(pDevice, v, true, kAttrSourceWidth);
}

int WriteStartLineAttr(DeviceContext* pDevice, uint32_t v) {
  return WriteUInt16Attr(pDevice, v, false, kAttrStartLine);
}

int WriteAttr81(DeviceContext* pDevice, uint32_t v) {
  return WriteUInt16Attr(pDevice, v, false, kAttr81);
}

int WriteAttr81Array(DeviceContext* pDevice, const uint16_t* pValues, uint32_t nCount) {
  // The count goes out as 16 bits: a longer array, or a missing one, is
  // refused rather than sent with a count that does not match its values.
  if (nCount > 0xFFFF || (pValues == nullptr && nCount != 0)) return 0;
  std::array<uint8_t, kArrayAttrBufferSize> abyBuf{};
  size_t nUsed = 0;
  auto Put = [&](uint8_t by) {
    if (nUsed == abyBuf.size()) {
      WriteText(pDevice, reinterpret_cast<const char*>(abyBuf.data()), nUsed);
      nUsed = 0;
    }
    abyBuf[nUsed++] = by;
  };
  Put(kTagUInt16Array);
  Put(kTagUInt16);
  Put(static_cast<uint8_t>(nCount & 0xFF));
  Put(static_cast<uint8_t>(nCount >> 8));
  for (uint32_t i = 0; i < nCount; ++i) {
    Put(static_cast<uint8_t>(pValues[i] & 0xFF));
    Put(static_cast<uint8_t>(pValues[i] >> 8));
  }
  Put(kTagAttrUByte);
  Put(kAttr81);
  WriteText(pDevice, reinterpret_cast<const char*>(abyBuf.data()), nUsed);
  return 1;
}

int WriteEndSession(DeviceContext* pDevice) { return WriteOperator(pDevice, kOpEndSession); }

int WriteBeginPage(DeviceContext* pDevice) { return WriteOperator(pDevice, kOpBeginPage); }

int WriteEndPage(DeviceContext* pDevice) { return WriteOperator(pDevice, kOpEndPage); }

int WriteCloseDataSource(DeviceContext* pDevice) {
  return WriteOperator(pDevice, kOpCloseDataSource);
}

int WriteBeginImage(DeviceContext* pDevice) { return WriteOperator(pDevice, kOpBeginImage); }

int WriteReadImage(DeviceContext* pDevice) { return WriteOperator(pDevice, kOpReadImage); }

int WriteEndImage(DeviceContext* pDevice) { return WriteOperator(pDevice, kOpEndImage); }

int WriteBeginSession(DeviceContext* pDevice, uint8_t byMeasure, uint16_t wUnitsX,
                      uint16_t wUnitsY) {
  WriteUByte(pDevice, byMeasure);
  WriteAttrId(pDevice, kAttrMeasure);
  WriteUInt16XY(pDevice, wUnitsX, wUnitsY);
  WriteAttrId(pDevice, kAttrUnitsPerMeasure);
  return WriteOperator(pDevice, kOpBeginSession);
}

int WriteOpenDataSource(DeviceContext* pDevice, uint8_t bySourceType, uint8_t byDataOrg) {
  WriteUByte(pDevice, bySourceType);
  WriteAttrId(pDevice, kAttrSourceType);
  WriteUByte(pDevice, byDataOrg);
  WriteAttrId(pDevice, kAttrDataOrg);
  return WriteOperator(pDevice, kOpOpenDataSource);
}

void WriteSetPageOrigin(DeviceContext* pDevice, int32_t x, int32_t y) {
  // An origin beyond the sint16 range is reached in steps of at most
  // 32767 (or -32768) in each direction.
  int64_t nX = x;
  int64_t nY = y;
  auto Clamp = [](int64_t v) -> int16_t {
    if (v > 32767) return 32767;
    if (v < -32768) return -32768;
    return static_cast<int16_t>(v);
  };
  while (nX != 0 || nY != 0) {
    const int16_t nPx = Clamp(nX);
    const int16_t nPy = Clamp(nY);
    WriteSInt16XY(pDevice, nPx, nPy);
    WriteAttrId(pDevice, kAttrPageOrigin);
    WriteOperator(pDevice, kOpSetPageOrigin);
    nX -= nPx;
    nY -= nPy;
  }
}
