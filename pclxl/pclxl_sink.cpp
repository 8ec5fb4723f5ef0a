// The output sink and the PCL XL data-type primitives. Every byte for the
// printer leaves through SinkWrite, one fwrite per primitive, to the buffered
// standard output. Multi-byte values are stored least significant byte first,
// byte by byte, whatever the host's byte order.
#include "pclxl/pclxl_sink.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>

static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4,
              "real32 values need IEEE 754 single precision floats");

namespace {

// Data-type tags of the little-endian binding.
constexpr uint8_t kTagUByte = 0xC0;
constexpr uint8_t kTagUInt16 = 0xC1;
constexpr uint8_t kTagUInt32 = 0xC2;
constexpr uint8_t kTagSInt16 = 0xC3;
constexpr uint8_t kTagSInt32 = 0xC4;
constexpr uint8_t kTagReal32 = 0xC5;
constexpr uint8_t kTagUByteArray = 0xC8;
constexpr uint8_t kTagUInt16Array = 0xC9;
constexpr uint8_t kTagUInt32Array = 0xCA;
constexpr uint8_t kTagSInt16Array = 0xCB;
constexpr uint8_t kTagSInt32Array = 0xCC;
constexpr uint8_t kTagReal32Array = 0xCD;
constexpr uint8_t kTagUByteXY = 0xD0;
constexpr uint8_t kTagUInt16XY = 0xD1;
constexpr uint8_t kTagUInt32XY = 0xD2;
constexpr uint8_t kTagSInt16XY = 0xD3;
constexpr uint8_t kTagSInt32XY = 0xD4;
constexpr uint8_t kTagReal32XY = 0xD5;
constexpr uint8_t kTagUByteBox = 0xE0;
constexpr uint8_t kTagUInt16Box = 0xE1;
constexpr uint8_t kTagUInt32Box = 0xE2;
constexpr uint8_t kTagSInt16Box = 0xE3;
constexpr uint8_t kTagSInt32Box = 0xE4;
constexpr uint8_t kTagReal32Box = 0xE5;
constexpr uint8_t kTagAttrUByte = 0xF8;
constexpr uint8_t kTagAttrUInt16 = 0xF9;
constexpr uint8_t kTagEmbeddedLong = 0xFA;
constexpr uint8_t kTagEmbeddedShort = 0xFB;

// The Universal Exit Language command: ESC "%-12345X", no line end.
constexpr char kUel[] = "\x1B%-12345X";
constexpr size_t kUelLength = sizeof kUel - 1;

// The stream header line: fixed start, then the stream-format version whose
// last '.' becomes ';', then ";comment" when there is one, then "\n".
constexpr char kStreamHeaderStart[] = ") QUENTAX XL2HB;";
constexpr char kStreamVersion[] = "1.0";
constexpr size_t kStreamHeaderBufferSize = 512;

// Array payloads are encoded into a stack chunk of this size per sink write.
constexpr size_t kArrayChunkSize = 512;

// Little-endian encoders into a byte buffer; each returns the bytes stored.
size_t PutLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
  return 2;
}

size_t PutLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
  p[2] = static_cast<uint8_t>((v >> 16) & 0xFF);
  p[3] = static_cast<uint8_t>(v >> 24);
  return 4;
}

uint32_t RealBits(float v) {
  uint32_t dwBits;
  std::memcpy(&dwBits, &v, sizeof dwBits);
  return dwBits;
}

// The element encoders used by the array, xy and box writers.
size_t PutElement(uint8_t* p, uint8_t v) {
  p[0] = v;
  return 1;
}
size_t PutElement(uint8_t* p, uint16_t v) { return PutLE16(p, v); }
size_t PutElement(uint8_t* p, uint32_t v) { return PutLE32(p, v); }
size_t PutElement(uint8_t* p, int16_t v) { return PutLE16(p, static_cast<uint16_t>(v)); }
size_t PutElement(uint8_t* p, int32_t v) { return PutLE32(p, static_cast<uint32_t>(v)); }
size_t PutElement(uint8_t* p, float v) { return PutLE32(p, RealBits(v)); }

// Tag byte, then the value bytes as a second write; the value is written
// only when the tag was accepted.
int WriteTagged(DeviceContext* pDevice, uint8_t byTag, const uint8_t* pValue, size_t nLength) {
  if (!SinkWrite(pDevice, &byTag, 1)) return 0;
  return SinkWrite(pDevice, pValue, nLength);
}

template <typename T>
int WriteTaggedElements(DeviceContext* pDevice, uint8_t byTag, std::initializer_list<T> values) {
  std::array<uint8_t, 16> abyValue{};
  size_t nUsed = 0;
  for (T v : values) nUsed += PutElement(abyValue.data() + nUsed, v);
  return WriteTagged(pDevice, byTag, abyValue.data(), nUsed);
}

// Array payload: the elements little-endian, in chunks; 1 when every chunk
// was accepted.
template <typename T>
int WriteArrayPayload(DeviceContext* pDevice, const T* p, uint32_t nCount) {
  std::array<uint8_t, kArrayChunkSize> abyChunk;
  int nResult = 1;
  size_t nUsed = 0;
  for (uint32_t i = 0; i < nCount; ++i) {
    if (nUsed + sizeof(T) > abyChunk.size()) {
      if (!SinkWrite(pDevice, abyChunk.data(), nUsed)) nResult = 0;
      nUsed = 0;
    }
    nUsed += PutElement(abyChunk.data() + nUsed, p[i]);
  }
  if (!SinkWrite(pDevice, abyChunk.data(), nUsed)) nResult = 0;
  return nResult;
}

template <typename T>
int WriteTypedArray(DeviceContext* pDevice, uint8_t byTag, const T* p, uint32_t nCount) {
  if (p == nullptr && nCount != 0) return 0;
  if (!WriteArrayHeader(pDevice, byTag, nCount)) return 0;
  return WriteArrayPayload(pDevice, p, nCount);
}

}  // namespace

int SinkWrite(DeviceContext* /*pDevice*/, const void* pBytes, size_t nLength) {
  if (nLength == 0) return 1;
  if (pBytes == nullptr) return 0;
  return fwrite(pBytes, nLength, 1, stdout) == 1 ? 1 : 0;
}

int SinkFlush() {
  fflush(stdout);
  return 1;
}

int WriteText(DeviceContext* pDevice, const char* pszText, size_t nLength) {
  if (pszText == nullptr) return 0;
  if (nLength == 0) nLength = std::strlen(pszText);
  return SinkWrite(pDevice, pszText, nLength);
}

int WriteRawByte(DeviceContext* pDevice, uint8_t by) { return SinkWrite(pDevice, &by, 1); }

int WriteOperator(DeviceContext* pDevice, uint8_t byOperator) {
  SinkWrite(pDevice, &byOperator, 1);
  return 1;
}

int WriteAttrId(DeviceContext* pDevice, uint8_t byId) {
  const uint8_t abyAttr[2] = {kTagAttrUByte, byId};
  return SinkWrite(pDevice, abyAttr, sizeof abyAttr);
}

int WriteAttrId16(DeviceContext* pDevice, uint16_t wId) {
  uint8_t abyId[2];
  PutLE16(abyId, wId);
  return WriteTagged(pDevice, kTagAttrUInt16, abyId, sizeof abyId);
}

int WriteUByte(DeviceContext* pDevice, uint8_t v) { return WriteTagged(pDevice, kTagUByte, &v, 1); }

int WriteUInt16(DeviceContext* pDevice, uint16_t v) {
  return WriteTaggedElements(pDevice, kTagUInt16, {v});
}

int WriteUInt32(DeviceContext* pDevice, uint32_t v) {
  return WriteTaggedElements(pDevice, kTagUInt32, {v});
}

int WriteSInt16(DeviceContext* pDevice, int16_t v) {
  return WriteTaggedElements(pDevice, kTagSInt16, {v});
}

int WriteSInt32(DeviceContext* pDevice, int32_t v) {
  return WriteTaggedElements(pDevice, kTagSInt32, {v});
}

int WriteReal32(DeviceContext* pDevice, float v) {
  return WriteTaggedElements(pDevice, kTagReal32, {v});
}

int WriteUnsigned(DeviceContext* pDevice, uint32_t v) {
  if (v <= 0xFF) return WriteUByte(pDevice, static_cast<uint8_t>(v));
  if (v <= 0xFFFF) return WriteUInt16(pDevice, static_cast<uint16_t>(v));
  return WriteUInt32(pDevice, v);
}

int WriteSigned(DeviceContext* pDevice, int32_t v) {
  if (v >= 0) return WriteUnsigned(pDevice, static_cast<uint32_t>(v));
  if (v >= -32768) return WriteSInt16(pDevice, static_cast<int16_t>(v));
  return WriteSInt32(pDevice, v);
}

int WriteArrayHeader(DeviceContext* pDevice, uint8_t byTag, uint32_t nCount) {
  if (!SinkWrite(pDevice, &byTag, 1)) return 0;
  return WriteUnsigned(pDevice, nCount);
}

int WriteUByteArray(DeviceContext* pDevice, const uint8_t* p, uint32_t nCount) {
  if (p == nullptr && nCount != 0) return 0;
  if (!WriteArrayHeader(pDevice, kTagUByteArray, nCount)) return 0;
  return SinkWrite(pDevice, p, nCount);
}

int WriteUInt16Array(DeviceContext* pDevice, const uint16_t* p, uint32_t nCount) {
  return WriteTypedArray(pDevice, kTagUInt16Array, p, nCount);
}

int WriteUInt32Array(DeviceContext* pDevice, const uint32_t* p, uint32_t nCount) {
  return WriteTypedArray(pDevice, kTagUInt32Array, p, nCount);
}

int WriteSInt16Array(DeviceContext* pDevice, const int16_t* p, uint32_t nCount) {
  return WriteTypedArray(pDevice, kTagSInt16Array, p, nCount);
}

int WriteSInt32Array(DeviceContext* pDevice, const int32_t* p, uint32_t nCount) {
  return WriteTypedArray(pDevice, kTagSInt32Array, p, nCount);
}

int WriteReal32Array(DeviceContext* pDevice, const float* p, uint32_t nCount) {
  return WriteTypedArray(pDevice, kTagReal32Array, p, nCount);
}

int WriteUByteXY(DeviceContext* pDevice, uint8_t x, uint8_t y) {
  return WriteTaggedElements(pDevice, kTagUByteXY, {x, y});
}

int WriteUInt16XY(DeviceContext* pDevice, uint16_t x, uint16_t y) {
  return WriteTaggedElements(pDevice, kTagUInt16XY, {x, y});
}

int WriteUInt32XY(DeviceContext* pDevice, uint32_t x, uint32_t y) {
  return WriteTaggedElements(pDevice, kTagUInt32XY, {x, y});
}

int WriteSInt16XY(DeviceContext* pDevice, int16_t x, int16_t y) {
  return WriteTaggedElements(pDevice, kTagSInt16XY, {x, y});
}

int WriteSInt32XY(DeviceContext* pDevice, int32_t x, int32_t y) {
  return WriteTaggedElements(pDevice, kTagSInt32XY, {x, y});
}

int WriteReal32XY(DeviceContext* pDevice, float x, float y) {
  return WriteTaggedElements(pDevice, kTagReal32XY, {x, y});
}

int WriteUByteBox(DeviceContext* pDevice, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
  return WriteTaggedElements(pDevice, kTagUByteBox, {x1, y1, x2, y2});
}

int WriteUInt16Box(DeviceContext* pDevice, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  return WriteTaggedElements(pDevice, kTagUInt16Box, {x1, y1, x2, y2});
}

int WriteUInt32Box(DeviceContext* pDevice, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2) {
  return WriteTaggedElements(pDevice, kTagUInt32Box, {x1, y1, x2, y2});
}

int WriteSInt16Box(DeviceContext* pDevice, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  return WriteTaggedElements(pDevice, kTagSInt16Box, {x1, y1, x2, y2});
}

int WriteSInt32Box(DeviceContext* pDevice, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return WriteTaggedElements(pDevice, kTagSInt32Box, {x1, y1, x2, y2});
}

int WriteReal32Box(DeviceContext* pDevice, float x1, float y1, float x2, float y2) {
  return WriteTaggedElements(pDevice, kTagReal32Box, {x1, y1, x2, y2});
}

int WriteEmbeddedLength(DeviceContext* pDevice, uint32_t nLength) {
  if (nLength <= 0xFF) {
    const uint8_t byLength = static_cast<uint8_t>(nLength);
    return WriteTagged(pDevice, kTagEmbeddedShort, &byLength, 1);
  }
  uint8_t abyLength[4];
  PutLE32(abyLength, nLength);
  return WriteTagged(pDevice, kTagEmbeddedLong, abyLength, sizeof abyLength);
}

int WriteEmbeddedData(DeviceContext* pDevice, uint32_t nLength, const void* pData) {
  if (pData == nullptr && nLength != 0) return 0;
  if (!WriteEmbeddedLength(pDevice, nLength)) return 0;
  return SinkWrite(pDevice, pData, nLength);
}

int WriteUEL(DeviceContext* pDevice) {
  SinkWrite(pDevice, kUel, kUelLength);
  return 1;
}

int WriteStreamHeader(DeviceContext* pDevice, const char* pszComment) {
  std::array<char, kStreamHeaderBufferSize> szLine{};
  size_t nUsed = 0;
  // Appends as much of the text as fits, always leaving room for "\n" and
  // the terminating NUL, so a long comment is cut, never overflows.
  auto Append = [&](const char* psz, size_t nLength) {
    const size_t nRoom = szLine.size() - 2 - nUsed;
    if (nLength > nRoom) nLength = nRoom;
    std::memcpy(szLine.data() + nUsed, psz, nLength);
    nUsed += nLength;
  };
  Append(kStreamHeaderStart, sizeof kStreamHeaderStart - 1);
  Append(kStreamVersion, sizeof kStreamVersion - 1);
  for (size_t i = nUsed; i-- > 0;) {
    if (szLine[i] == '.') {
      szLine[i] = ';';
      break;
    }
  }
  if (pszComment != nullptr && pszComment[0] != '\0') {
    Append(";", 1);
    Append(pszComment, strnlen(pszComment, szLine.size()));
  }
  szLine[nUsed++] = '\n';
  szLine[nUsed] = '\0';
  WriteText(pDevice, szLine.data(), 0);
  return 1;
}
