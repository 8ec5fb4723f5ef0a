// The output sink and the PCL XL data-type primitives. Every byte for the
// printer leaves through SinkWrite into the sink the caller passes in.
// Multi-byte values are stored least significant byte first, byte by byte,
// whatever the host's byte order.
#include "pclxl/pclxl_sink.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

namespace {

// Data-type tags of the little-endian binding.
constexpr uint8_t kTagUByte = 0xC0;
constexpr uint8_t kTagUInt16 = 0xC1;
constexpr uint8_t kTagUInt32 = 0xC2;
constexpr uint8_t kTagUByteArray = 0xC8;
constexpr uint8_t kTagUInt16XY = 0xD1;
constexpr uint8_t kTagSInt16XY = 0xD3;
constexpr uint8_t kTagAttrUByte = 0xF8;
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

// The element encoders of the xy writers and the 16- and 32-bit values.
size_t PutElement(uint8_t* p, uint16_t v) { return PutLE16(p, v); }
size_t PutElement(uint8_t* p, uint32_t v) { return PutLE32(p, v); }
size_t PutElement(uint8_t* p, int16_t v) { return PutLE16(p, static_cast<uint16_t>(v)); }

// Tag byte, then the value bytes as a second write; the value is written
// only when the tag was accepted.
int WriteTagged(PclSink* pSink, uint8_t byTag, const uint8_t* pValue, size_t nLength) {
  if (!SinkWrite(pSink, &byTag, 1)) return 0;
  return SinkWrite(pSink, pValue, nLength);
}

template <typename T>
int WriteTaggedElements(PclSink* pSink, uint8_t byTag, std::initializer_list<T> values) {
  std::array<uint8_t, 16> abyValue{};
  size_t nUsed = 0;
  for (T v : values) nUsed += PutElement(abyValue.data() + nUsed, v);
  return WriteTagged(pSink, byTag, abyValue.data(), nUsed);
}

}  // namespace

namespace {

// Writes the whole range to the descriptor: 0, or the errno of the failure.
int WriteDescriptor(int fd, const uint8_t* pBytes, size_t nLength) {
  while (nLength > 0) {
    const ssize_t nDone = write(fd, pBytes, nLength);
    if (nDone < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (nDone == 0) return EIO;
    pBytes += nDone;
    nLength -= static_cast<size_t>(nDone);
  }
  return 0;
}

// Hands the bytes to the descriptor or the callback; remembers a failure.
int HandOn(PclSink* pSink, const uint8_t* pBytes, size_t nLength) {
  if (nLength == 0) return 1;
  int nError = 0;
  if (pSink->eKind == SinkKind::Descriptor) {
    nError = pSink->fd < 0 ? EBADF : WriteDescriptor(pSink->fd, pBytes, nLength);
  } else if (pSink->pfnWrite != nullptr) {
    nError = pSink->pfnWrite(pSink->pContext, pBytes, nLength);
  } else {
    nError = EINVAL;
  }
  if (nError != 0) {
    pSink->nError = nError;
    return 0;
  }
  pSink->nBytesOut += nLength;
  return 1;
}

}  // namespace

void InitDescriptorSink(PclSink* pSink, int fd) {
  *pSink = PclSink{};
  pSink->eKind = SinkKind::Descriptor;
  pSink->fd = fd;
  pSink->abyBuffer.reserve(kSinkBufferSize);
}

void InitMemorySink(PclSink* pSink, std::vector<uint8_t>* pMemory) {
  *pSink = PclSink{};
  pSink->eKind = SinkKind::Memory;
  pSink->pMemory = pMemory;
}

void InitCallbackSink(PclSink* pSink, SinkWriteFn pfnWrite, void* pContext) {
  *pSink = PclSink{};
  pSink->eKind = SinkKind::Callback;
  pSink->pfnWrite = pfnWrite;
  pSink->pContext = pContext;
  pSink->abyBuffer.reserve(kSinkBufferSize);
}

int SinkWrite(PclSink* pSink, const void* pBytes, size_t nLength) {
  if (pSink == nullptr || pSink->nError != 0) return 0;
  if (nLength == 0) return 1;
  if (pBytes == nullptr) return 0;
  const uint8_t* pData = static_cast<const uint8_t*>(pBytes);
  if (pSink->eKind == SinkKind::Memory) {
    if (pSink->pMemory == nullptr) {
      pSink->nError = EINVAL;
      return 0;
    }
    pSink->pMemory->insert(pSink->pMemory->end(), pData, pData + nLength);
    pSink->nBytesOut += nLength;
    return 1;
  }
  std::vector<uint8_t>& abyBuffer = pSink->abyBuffer;
  if (abyBuffer.size() + nLength > kSinkBufferSize) {
    if (!SinkFlush(pSink)) return 0;
    // A block larger than the buffer goes straight through.
    if (nLength >= kSinkBufferSize) return HandOn(pSink, pData, nLength);
  }
  abyBuffer.insert(abyBuffer.end(), pData, pData + nLength);
  return 1;
}

int SinkFlush(PclSink* pSink) {
  if (pSink == nullptr || pSink->nError != 0) return 0;
  if (pSink->eKind == SinkKind::Memory) return 1;
  const int nResult = HandOn(pSink, pSink->abyBuffer.data(), pSink->abyBuffer.size());
  pSink->abyBuffer.clear();
  return nResult;
}

int WriteText(PclSink* pSink, const char* pszText, size_t nLength) {
  if (pszText == nullptr) return 0;
  if (nLength == 0) nLength = std::strlen(pszText);
  return SinkWrite(pSink, pszText, nLength);
}

int WriteOperator(PclSink* pSink, uint8_t byOperator) {
  SinkWrite(pSink, &byOperator, 1);
  return 1;
}

int WriteAttrId(PclSink* pSink, uint8_t byId) {
  const uint8_t abyAttr[2] = {kTagAttrUByte, byId};
  return SinkWrite(pSink, abyAttr, sizeof abyAttr);
}

int WriteUByte(PclSink* pSink, uint8_t v) { return WriteTagged(pSink, kTagUByte, &v, 1); }

int WriteUInt16(PclSink* pSink, uint16_t v) {
  return WriteTaggedElements(pSink, kTagUInt16, {v});
}

int WriteUInt32(PclSink* pSink, uint32_t v) {
  return WriteTaggedElements(pSink, kTagUInt32, {v});
}

int WriteUnsigned(PclSink* pSink, uint32_t v) {
  if (v <= 0xFF) return WriteUByte(pSink, static_cast<uint8_t>(v));
  if (v <= 0xFFFF) return WriteUInt16(pSink, static_cast<uint16_t>(v));
  return WriteUInt32(pSink, v);
}

int WriteArrayHeader(PclSink* pSink, uint8_t byTag, uint32_t nCount) {
  if (!SinkWrite(pSink, &byTag, 1)) return 0;
  return WriteUnsigned(pSink, nCount);
}

int WriteUByteArray(PclSink* pSink, const uint8_t* p, uint32_t nCount) {
  if (p == nullptr && nCount != 0) return 0;
  if (!WriteArrayHeader(pSink, kTagUByteArray, nCount)) return 0;
  return SinkWrite(pSink, p, nCount);
}

int WriteUInt16XY(PclSink* pSink, uint16_t x, uint16_t y) {
  return WriteTaggedElements(pSink, kTagUInt16XY, {x, y});
}

int WriteSInt16XY(PclSink* pSink, int16_t x, int16_t y) {
  return WriteTaggedElements(pSink, kTagSInt16XY, {x, y});
}

int WriteEmbeddedLength(PclSink* pSink, uint32_t nLength) {
  if (nLength <= 0xFF) {
    const uint8_t byLength = static_cast<uint8_t>(nLength);
    return WriteTagged(pSink, kTagEmbeddedShort, &byLength, 1);
  }
  uint8_t abyLength[4];
  PutLE32(abyLength, nLength);
  return WriteTagged(pSink, kTagEmbeddedLong, abyLength, sizeof abyLength);
}

int WriteEmbeddedData(PclSink* pSink, uint32_t nLength, const void* pData) {
  if (pData == nullptr && nLength != 0) return 0;
  if (!WriteEmbeddedLength(pSink, nLength)) return 0;
  return SinkWrite(pSink, pData, nLength);
}

int WriteUEL(PclSink* pSink) {
  SinkWrite(pSink, kUel, kUelLength);
  return 1;
}

int WriteStreamHeader(PclSink* pSink, const char* pszComment) {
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
  WriteText(pSink, szLine.data(), 0);
  return 1;
}
