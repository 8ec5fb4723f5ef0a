// The operator writer: the operator byte of the table's operator.
#include "pclxl/pclxl_operators.h"

#include "pclxl/pclxl_sink.h"

int WriteOp(PclSink* pSink, PclOp eOp) {
  return WriteOperator(pSink, static_cast<uint8_t>(eOp));
}
