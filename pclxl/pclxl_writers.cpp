// The PCL XL attribute and operator writers that the filter's job header,
// page setup and band driver call. The single-attribute writers go through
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

int WriteOrientationAttr(DeviceContext* pDevice, uint32_t v) {
  return WriteAttr(pDevice, PclAttr::Orientation, PclType::UByte, {v});
}

int WritePageCopiesAttr(DeviceContext* pDevice, uint32_t v) {
  return WriteAttr(pDevice, PclAttr::PageCopies, PclType::UInt16, {v});
}

int WriteColorDepthAttr(DeviceContext* pDevice, uint32_t v) {
  return WriteAttr(pDevice, PclAttr::ColorDepth, PclType::UByte, {v});
}

int WriteBlockHeightAttr(DeviceContext* pDevice, uint32_t v) {
  return WriteAttr(pDevice, PclAttr::BlockHeight, PclType::UInt16, {v});
}

int WriteColorMappingAttr(DeviceContext* pDevice, uint32_t v) {
  return WriteAttr(pDevice, PclAttr::ColorMapping, PclType::UByte, {v});
}

int WriteCompressModeAttr(DeviceContext* pDevice, uint32_t v) {
  return WriteAttr(pDevice, PclAttr::CompressMode, PclType::UByte, {v});
}

int WriteDestinationSizeAttr(DeviceContext* pDevice, uint32_t x, uint32_t y) {
  return WriteAttr(pDevice, PclAttr::DestinationSize, PclType::UInt16XY, {x, y});
}

int WriteSourceHeightAttr(DeviceContext* pDevice, uint32_t v) {
  return WriteAttr(pDevice, PclAttr::SourceHeight, PclType::UInt16, {v});
}

int WriteSourceWidthAttr(DeviceContext* pDevice, uint32_t v) {
  return WriteAttr(pDevice, PclAttr::SourceWidth, PclType::UInt16, {v});
}

int WriteStartLineAttr(DeviceContext* pDevice, uint32_t v) {
  return WriteAttr(pDevice, PclAttr::StartLine, PclType::UInt16, {v});
}

// Attribute 0x81 carries this printer's own page and image parameters.
int WriteAttr81(DeviceContext* pDevice, uint32_t v) {
  return WriteAttr(pDevice, PclAttr::CommentData, PclType::UInt16, {v});
}

// The count goes out as 16 bits: a longer array is refused rather than sent
// with a count that does not match its values.
int WriteAttr81Array(DeviceContext* pDevice, const uint16_t* pValues, uint32_t nCount) {
  return WriteAttrValues(pDevice, PclAttr::CommentData, PclType::UInt16Array, pValues, nCount);
}

int WriteEndSession(DeviceContext* pDevice) { return WriteOp(pDevice, PclOp::EndSession); }

int WriteBeginPage(DeviceContext* pDevice) { return WriteOp(pDevice, PclOp::BeginPage); }

int WriteEndPage(DeviceContext* pDevice) { return WriteOp(pDevice, PclOp::EndPage); }

int WriteCloseDataSource(DeviceContext* pDevice) {
  return WriteOp(pDevice, PclOp::CloseDataSource);
}

int WriteBeginImage(DeviceContext* pDevice) { return WriteOp(pDevice, PclOp::BeginImage); }

int WriteReadImage(DeviceContext* pDevice) { return WriteOp(pDevice, PclOp::ReadImage); }

int WriteEndImage(DeviceContext* pDevice) { return WriteOp(pDevice, PclOp::EndImage); }

int WriteBeginSession(DeviceContext* pDevice, uint8_t byMeasure, uint16_t wUnitsX,
                      uint16_t wUnitsY) {
  WriteUByte(pDevice, byMeasure);
  WriteAttrId(pDevice, static_cast<uint8_t>(PclAttr::Measure));
  WriteUInt16XY(pDevice, wUnitsX, wUnitsY);
  WriteAttrId(pDevice, static_cast<uint8_t>(PclAttr::UnitsPerMeasure));
  return WriteOp(pDevice, PclOp::BeginSession);
}

int WriteOpenDataSource(DeviceContext* pDevice, uint8_t bySourceType, uint8_t byDataOrg) {
  WriteUByte(pDevice, bySourceType);
  WriteAttrId(pDevice, static_cast<uint8_t>(PclAttr::SourceType));
  WriteUByte(pDevice, byDataOrg);
  WriteAttrId(pDevice, static_cast<uint8_t>(PclAttr::DataOrg));
  return WriteOp(pDevice, PclOp::OpenDataSource);
}

// An origin beyond the sint16 range is reached in steps of at most 32767
// (or -32768) in each direction; the origin (0, 0) writes nothing.
void WriteSetPageOrigin(DeviceContext* pDevice, int32_t x, int32_t y) {
  int64_t nX = x;
  int64_t nY = y;
  while (nX != 0 || nY != 0) {
    const int16_t nStepX = ClampToOriginStep(nX);
    const int16_t nStepY = ClampToOriginStep(nY);
    WriteSInt16XY(pDevice, nStepX, nStepY);
    WriteAttrId(pDevice, static_cast<uint8_t>(PclAttr::PageOrigin));
    WriteOp(pDevice, PclOp::SetPageOrigin);
    nX -= nStepX;
    nY -= nStepY;
  }
}
