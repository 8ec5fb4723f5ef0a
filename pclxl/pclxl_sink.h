// The output sink (standard output) and the PCL XL data-type primitives,
// little-endian binding. Every writer takes the DeviceContext first; the
// sink ignores it. Results: 1 written, 0 failed (see each writer).
#pragma once

#include <cstddef>
#include <cstdint>

struct DeviceContext;

int SinkWrite(DeviceContext* pDevice, const void* pBytes, size_t nLength);
int SinkFlush();
int WriteText(DeviceContext* pDevice, const char* pszText, size_t nLength);
int WriteRawByte(DeviceContext* pDevice, uint8_t by);
int WriteOperator(DeviceContext* pDevice, uint8_t byOperator);
int WriteAttrId(DeviceContext* pDevice, uint8_t byId);
int WriteAttrId16(DeviceContext* pDevice, uint16_t wId);

int WriteUByte(DeviceContext* pDevice, uint8_t v);
int WriteUInt16(DeviceContext* pDevice, uint16_t v);
int WriteUInt32(DeviceContext* pDevice, uint32_t v);
int WriteSInt16(DeviceContext* pDevice, int16_t v);
int WriteSInt32(DeviceContext* pDevice, int32_t v);
int WriteReal32(DeviceContext* pDevice, float v);
int WriteUnsigned(DeviceContext* pDevice, uint32_t v);
int WriteSigned(DeviceContext* pDevice, int32_t v);

int WriteArrayHeader(DeviceContext* pDevice, uint8_t byTag, uint32_t nCount);
int WriteUByteArray(DeviceContext* pDevice, const uint8_t* p, uint32_t nCount);
int WriteUInt16Array(DeviceContext* pDevice, const uint16_t* p, uint32_t nCount);
int WriteUInt32Array(DeviceContext* pDevice, const uint32_t* p, uint32_t nCount);
int WriteSInt16Array(DeviceContext* pDevice, const int16_t* p, uint32_t nCount);
int WriteSInt32Array(DeviceContext* pDevice, const int32_t* p, uint32_t nCount);
int WriteReal32Array(DeviceContext* pDevice, const float* p, uint32_t nCount);

int WriteUByteXY(DeviceContext* pDevice, uint8_t x, uint8_t y);
int WriteUInt16XY(DeviceContext* pDevice, uint16_t x, uint16_t y);
int WriteUInt32XY(DeviceContext* pDevice, uint32_t x, uint32_t y);
int WriteSInt16XY(DeviceContext* pDevice, int16_t x, int16_t y);
int WriteSInt32XY(DeviceContext* pDevice, int32_t x, int32_t y);
int WriteReal32XY(DeviceContext* pDevice, float x, float y);

int WriteUByteBox(DeviceContext* pDevice, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2);
int WriteUInt16Box(DeviceContext* pDevice, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
int WriteUInt32Box(DeviceContext* pDevice, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2);
int WriteSInt16Box(DeviceContext* pDevice, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
int WriteSInt32Box(DeviceContext* pDevice, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int WriteReal32Box(DeviceContext* pDevice, float x1, float y1, float x2, float y2);

int WriteEmbeddedLength(DeviceContext* pDevice, uint32_t nLength);
int WriteEmbeddedData(DeviceContext* pDevice, uint32_t nLength, const void* pData);
int WriteUEL(DeviceContext* pDevice);
int WriteStreamHeader(DeviceContext* pDevice, const char* pszComment);
