// The operator writers: look up the table, write the operator byte, and the
// operator-with-attributes writer that puts an attribute list before it.
#include "pclxl/pclxl_operators.h"

#include "pclxl/pclxl_sink.h"

const PclOpInfo* FindOperatorByName(std::string_view sName) {
  for (const PclOpInfo& info : kOperatorTable) {
    if (sName == info.pszName) return &info;
  }
  return nullptr;
}

int WriteOp(PclSink* pSink, PclOp eOp) {
  return WriteOperator(pSink, static_cast<uint8_t>(eOp));
}

int WriteOperatorByName(PclSink* pSink, std::string_view sName) {
  const PclOpInfo* pInfo = FindOperatorByName(sName);
  if (pInfo == nullptr) return 0;
  return WriteOp(pSink, pInfo->eOp);
}

int WriteOpWithAttrs(PclSink* pSink, PclOp eOp, const PclAttrItem* pItems, size_t nItems) {
  for (size_t i = 0; pItems != nullptr && i < nItems; ++i) {
    const PclAttrItem& item = pItems[i];
    if (item.pReals != nullptr) {
      WriteAttrValues(pSink, item.eAttr, item.eType, item.pReals, item.nCount);
    } else {
      WriteAttrValues(pSink, item.eAttr, item.eType, item.pInts, item.nCount);
    }
  }
  return WriteOp(pSink, eOp);
}
