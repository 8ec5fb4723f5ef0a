// The operator table and the writer that applies it.
#include "pclxl/pclxl_operators.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/common/capture_output.h"
#include "tests/common/sink_capture.h"

namespace {

using qxtest::Bytes;
using qxtest::CaptureSink;
using qxtest::Hex;

// Checks that operator rows rise strictly by byte with unique names, and that WriteOp emits each
// operator's byte.
TEST(PclxlOperatorTable, RowsAreOrderedByByteWithDistinctNames) {
  std::set<std::string> setNames;
  int nPrevious = -1;
  for (const PclOpInfo& info : kOperatorTable) {
    const int nByte = static_cast<int>(info.eOp);
    EXPECT_GT(nByte, nPrevious) << info.pszName << " is out of order or repeated";
    nPrevious = nByte;
    EXPECT_TRUE(setNames.insert(info.pszName).second) << info.pszName;
  }
}

TEST(PclxlOperatorTable, OperatorsOfTheFiltersStreamHaveThePublishedBytes) {
  const std::string sOut = CaptureSink([](PclSink* pSink) {
    for (PclOp e : {PclOp::BeginSession, PclOp::EndSession, PclOp::BeginPage, PclOp::EndPage,
                    PclOp::OpenDataSource, PclOp::CloseDataSource, PclOp::SetPageOrigin,
                    PclOp::BeginImage, PclOp::ReadImage, PclOp::EndImage}) {
      WriteOp(pSink, e);
    }
  });
  // Ten operators give ten single bytes, in call order.
  EXPECT_EQ(Hex(Bytes("41 42 43 44 48 49 75 B0 B1 B2")), Hex(sOut));
}

}  // namespace
