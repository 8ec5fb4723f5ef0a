// The output sink and the PCL XL data-type primitives, little-endian
// binding. Every writer takes the sink it writes to first. Results: 1
// written, 0 failed (see each writer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the printer's bytes go.
enum class SinkKind : uint8_t {
  Descriptor,   // a file descriptor, through the sink's buffer
  Memory,       // appended to a byte vector
  Callback,     // handed to a function, through the sink's buffer
};

// Hands nLength bytes on: 0, or an errno value when they could not be taken.
using SinkWriteFn = int (*)(void* pContext, const uint8_t* pBytes, size_t nLength);

// Bytes buffered before a descriptor or callback sink hands them on.
constexpr size_t kSinkBufferSize = 64 * 1024;

// An output sink. The first failed write is remembered (nError); from then
// on every write is refused, so a job stops adding to a broken stream and
// its caller can report the cause once.
struct PclSink {
  SinkKind eKind = SinkKind::Memory;
  int fd = -1;
  std::vector<uint8_t>* pMemory = nullptr;
  SinkWriteFn pfnWrite = nullptr;
  void* pContext = nullptr;
  std::vector<uint8_t> abyBuffer;
  int nError = 0;
  uint64_t nBytesOut = 0;      // bytes handed on (or appended)
};

// Sets the sink up; nothing is written yet.
void InitDescriptorSink(PclSink* pSink, int fd);
void InitMemorySink(PclSink* pSink, std::vector<uint8_t>* pMemory);
void InitCallbackSink(PclSink* pSink, SinkWriteFn pfnWrite, void* pContext);

// Appends bytes: 1, or 0 when the sink has failed (now or before).
int SinkWrite(PclSink* pSink, const void* pBytes, size_t nLength);
// Hands the buffered bytes on: 1, or 0 when the sink has failed.
int SinkFlush(PclSink* pSink);
// errno value of the first failed write, 0 while none failed.
inline int SinkError(const PclSink* pSink) { return pSink->nError; }

int WriteText(PclSink* pSink, const char* pszText, size_t nLength);
int WriteOperator(PclSink* pSink, uint8_t byOperator);
int WriteAttrId(PclSink* pSink, uint8_t byId);

int WriteUByte(PclSink* pSink, uint8_t v);
int WriteUInt16(PclSink* pSink, uint16_t v);
int WriteUInt32(PclSink* pSink, uint32_t v);
int WriteUnsigned(PclSink* pSink, uint32_t v);

int WriteArrayHeader(PclSink* pSink, uint8_t byTag, uint32_t nCount);
int WriteUByteArray(PclSink* pSink, const uint8_t* p, uint32_t nCount);

int WriteUInt16XY(PclSink* pSink, uint16_t x, uint16_t y);
int WriteSInt16XY(PclSink* pSink, int16_t x, int16_t y);


int WriteEmbeddedLength(PclSink* pSink, uint32_t nLength);
int WriteEmbeddedData(PclSink* pSink, uint32_t nLength, const void* pData);
int WriteUEL(PclSink* pSink);
int WriteStreamHeader(PclSink* pSink, const char* pszComment);
