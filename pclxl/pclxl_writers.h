// The PCL XL attribute and operator writers that the filter calls.
// Single-attribute writers return 1 after writing, 0 (nothing written) when
// the value fails its check. Operator writers return 1.
#pragma once

#include <cstdint>

struct DeviceContext;

int WriteOrientationAttr(DeviceContext* pDevice, uint32_t v);
int WritePageCopiesAttr(DeviceContext* pDevice, uint32_t v);
int WriteColorDepthAttr(DeviceContext* pDevice, uint32_t v);
int WriteBlockHeightAttr(DeviceContext* pDevice, uint32_t v);
int WriteColorMappingAttr(DeviceContext* pDevice, uint32_t v);
int WriteCompressModeAttr(DeviceContext* pDevice, uint32_t v);
int WriteDestinationSizeAttr(DeviceContext* pDevice, uint32_t x, uint32_t y);
int WriteSourceHeightAttr(DeviceContext* pDevice, uint32_t v);
int WriteSourceWidthAttr(DeviceContext* pDevice, uint32_t v);
int WriteStartLineAttr(DeviceContext* pDevice, uint32_t v);
int WriteAttr81(DeviceContext* pDevice, uint32_t v);
int WriteAttr81Array(DeviceContext* pDevice, const uint16_t* pValues, uint32_t nCount);

int WriteEndSession(DeviceContext* pDevice);
int WriteBeginPage(DeviceContext* pDevice);
int WriteEndPage(DeviceContext* pDevice);
int WriteCloseDataSource(DeviceContext* pDevice);
int WriteBeginImage(DeviceContext* pDevice);
int WriteReadImage(DeviceContext* pDevice);
int WriteEndImage(DeviceContext* pDevice);

int WriteBeginSession(DeviceContext* pDevice, uint8_t byMeasure, uint16_t wUnitsX, uint16_t wUnitsY);
int WriteOpenDataSource(DeviceContext* pDevice, uint8_t bySourceType, uint8_t byDataOrg);
void WriteSetPageOrigin(DeviceContext* pDevice, int32_t x, int32_t y);
