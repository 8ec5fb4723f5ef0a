// The PCL XL attribute and operator writers that the filter calls.
// Single-attribute writers return 1 after writing, 0 (nothing written) when
// the value fails its check. Operator writers return 1.
#pragma once

#include <cstdint>

struct PclSink;

int WriteOrientationAttr(PclSink* pSink, uint32_t v);
int WritePageCopiesAttr(PclSink* pSink, uint32_t v);
int WriteColorDepthAttr(PclSink* pSink, uint32_t v);
int WriteBlockHeightAttr(PclSink* pSink, uint32_t v);
int WriteColorMappingAttr(PclSink* pSink, uint32_t v);
int WriteCompressModeAttr(PclSink* pSink, uint32_t v);
int WriteDestinationSizeAttr(PclSink* pSink, uint32_t x, uint32_t y);
int WriteSourceHeightAttr(PclSink* pSink, uint32_t v);
int WriteSourceWidthAttr(PclSink* pSink, uint32_t v);
int WriteStartLineAttr(PclSink* pSink, uint32_t v);
// Attribute 0x81: a block's plane number (ReadImage), the image's plane
// descriptors (BeginImage).
int WritePlaneAttr(PclSink* pSink, uint32_t v);
int WritePlaneDescriptorsAttr(PclSink* pSink, const uint16_t* pValues, uint32_t nCount);

int WriteEndSession(PclSink* pSink);
int WriteBeginPage(PclSink* pSink);
int WriteEndPage(PclSink* pSink);
int WriteCloseDataSource(PclSink* pSink);
int WriteBeginImage(PclSink* pSink);
int WriteReadImage(PclSink* pSink);
int WriteEndImage(PclSink* pSink);

int WriteBeginSession(PclSink* pSink, uint8_t byMeasure, uint16_t wUnitsX, uint16_t wUnitsY);
int WriteOpenDataSource(PclSink* pSink, uint8_t bySourceType, uint8_t byDataOrg);
void WriteSetPageOrigin(PclSink* pSink, int32_t x, int32_t y);
