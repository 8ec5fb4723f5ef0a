// The PCL XL attribute and operator writers that the filter's job header,
// page setup and image stream call. The single-attribute writers go through
// the attribute table (one sink write per attribute, value checked by the
// attribute's rule); the operators come from the operator table.
#include "pclxl/pclxl_writers.h"

#include "pclxl/pclxl_attributes.h"
#include "pclxl/pclxl_operators.h"
#include "pclxl/pclxl_sink.h"

namespace {

// Steps of a page origin: the sint16 range.
constexpr int64_t kOriginStepMin = -32768;
constexpr int64_t kOriginStepMax = 32767;

int16_t ClampToOriginStep(int64_t v) {
  if (v > kOriginStepMax) return static_cast<int16_t>(kOriginStepMax);
  if (v < kOriginStepMin) return static_cast<int16_t>(kOriginStepMin);
  return static_cast<int16_t>(v);
}

}  // namespace

int WriteOrientationAttr(PclSink* pSink, uint32_t v) {
  return WriteAttr(pSink, PclAttr::Orientation, PclType::UByte, {v});
}

int WritePageCopiesAttr(PclSink* pSink, uint32_t v) {
  return WriteAttr(pSink, PclAttr::PageCopies, PclType::UInt16, {v});
}

int WriteColorDepthAttr(PclSink* pSink, uint32_t v) {
  return WriteAttr(pSink, PclAttr::ColorDepth, PclType::UByte, {v});
}

int WriteBlockHeightAttr(PclSink* pSink, uint32_t v) {
  return WriteAttr(pSink, PclAttr::BlockHeight, PclType::UInt16, {v});
}

int WriteColorMappingAttr(PclSink* pSink, uint32_t v) {
  return WriteAttr(pSink, PclAttr::ColorMapping, PclType::UByte, {v});
}

int WriteCompressModeAttr(PclSink* pSink, uint32_t v) {
  return WriteAttr(pSink, PclAttr::CompressMode, PclType::UByte, {v});
}

int WriteDestinationSizeAttr(PclSink* pSink, uint32_t x, uint32_t y) {
  return WriteAttr(pSink, PclAttr::DestinationSize, PclType::UInt16XY, {x, y});
}

int WriteSourceHeightAttr(PclSink* pSink, uint32_t v) {
  return WriteAttr(pSink, PclAttr::SourceHeight, PclType::UInt16, {v});
}

int WriteSourceWidthAttr(PclSink* pSink, uint32_t v) {
  return WriteAttr(pSink, PclAttr::SourceWidth, PclType::UInt16, {v});
}

int WriteStartLineAttr(PclSink* pSink, uint32_t v) {
  return WriteAttr(pSink, PclAttr::StartLine, PclType::UInt16, {v});
}

// Attribute 0x81 carries this printer's own image parameters: on a
// ReadImage the plane number of its block (K 0, C 1, M 2, Y 3).
int WritePlaneAttr(PclSink* pSink, uint32_t v) {
  return WriteAttr(pSink, PclAttr::CommentData, PclType::UInt16, {v});
}

// On BeginImage attribute 0x81 is the image's plane descriptors: the count
// goes out as 16 bits, so a longer array is refused rather than sent with a
// count that does not match its values.
int WritePlaneDescriptorsAttr(PclSink* pSink, const uint16_t* pValues, uint32_t nCount) {
  return WriteAttrValues(pSink, PclAttr::CommentData, PclType::UInt16Array, pValues, nCount);
}

int WriteEndSession(PclSink* pSink) { return WriteOp(pSink, PclOp::EndSession); }

int WriteBeginPage(PclSink* pSink) { return WriteOp(pSink, PclOp::BeginPage); }

int WriteEndPage(PclSink* pSink) { return WriteOp(pSink, PclOp::EndPage); }

int WriteCloseDataSource(PclSink* pSink) {
  return WriteOp(pSink, PclOp::CloseDataSource);
}

int WriteBeginImage(PclSink* pSink) { return WriteOp(pSink, PclOp::BeginImage); }

int WriteReadImage(PclSink* pSink) { return WriteOp(pSink, PclOp::ReadImage); }

int WriteEndImage(PclSink* pSink) { return WriteOp(pSink, PclOp::EndImage); }

int WriteBeginSession(PclSink* pSink, uint8_t byMeasure, uint16_t wUnitsX,
                      uint16_t wUnitsY) {
  WriteUByte(pSink, byMeasure);
  WriteAttrId(pSink, static_cast<uint8_t>(PclAttr::Measure));
  WriteUInt16XY(pSink, wUnitsX, wUnitsY);
  WriteAttrId(pSink, static_cast<uint8_t>(PclAttr::UnitsPerMeasure));
  return WriteOp(pSink, PclOp::BeginSession);
}

int WriteOpenDataSource(PclSink* pSink, uint8_t bySourceType, uint8_t byDataOrg) {
  WriteUByte(pSink, bySourceType);
  WriteAttrId(pSink, static_cast<uint8_t>(PclAttr::SourceType));
  WriteUByte(pSink, byDataOrg);
  WriteAttrId(pSink, static_cast<uint8_t>(PclAttr::DataOrg));
  return WriteOp(pSink, PclOp::OpenDataSource);
}

// An origin beyond the sint16 range is reached in steps of at most 32767
// (or -32768) in each direction; the origin (0, 0) writes nothing.
void WriteSetPageOrigin(PclSink* pSink, int32_t x, int32_t y) {
  int64_t nX = x;
  int64_t nY = y;
  while (nX != 0 || nY != 0) {
    const int16_t nStepX = ClampToOriginStep(nX);
    const int16_t nStepY = ClampToOriginStep(nY);
    WriteSInt16XY(pSink, nStepX, nStepY);
    WriteAttrId(pSink, static_cast<uint8_t>(PclAttr::PageOrigin));
    WriteOp(pSink, PclOp::SetPageOrigin);
    nX -= nStepX;
    nY -= nStepY;
  }
}
