// The operator table and the writers that apply it.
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

TEST(PclxlOperatorTable, EveryOperatorIsWrittenByNameAsItsByte) {
  for (const PclOpInfo& info : kOperatorTable) {
    int nResult = 0;
    const std::string sOut =
        CaptureSink([&](PclSink* pSink) { nResult = WriteOperatorByName(pSink, info.pszName); });
    EXPECT_EQ(1, nResult) << info.pszName;
    EXPECT_EQ(std::string(1, static_cast<char>(info.eOp)), sOut) << info.pszName;
  }
}

TEST(PclxlOperatorTable, UnknownOrMisspelledNameWritesNothing) {
  for (const char* pszName : {"", "setrop", "SetROP ", "VendorUnique"}) {
    int nResult = -1;
    const std::string sOut =
        CaptureSink([&](PclSink* pSink) { nResult = WriteOperatorByName(pSink, pszName); });
    EXPECT_EQ(0, nResult) << pszName;
    EXPECT_EQ("", sOut) << pszName;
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
  EXPECT_EQ(Hex(Bytes("41 42 43 44 48 49 75 B0 B1 B2")), Hex(sOut));
}

TEST(PclxlOperatorWithAttributes, ListPrecedesTheOperatorAndARefusedItemIsLeftOut) {
  const int64_t anRop[] = {252};
  const int64_t anBadCap[] = {4};
  const int64_t anCap[] = {1};
  const float arGray[] = {0.5f};
  const PclAttrItem aItems[] = {
      {PclAttr::ROP3, PclType::UByte, anRop, nullptr, 1},
      {PclAttr::LineCapStyle, PclType::UByte, anBadCap, nullptr, 1},
      {PclAttr::LineCapStyle, PclType::UByte, anCap, nullptr, 1},
      {PclAttr::GrayLevel, PclType::Real32, nullptr, arGray, 1},
  };
  int nResult = 0;
  const std::string sOut = CaptureSink(
      [&](PclSink* pSink) { nResult = WriteOpWithAttrs(pSink, PclOp::SetROP, aItems, 4); });
  EXPECT_EQ(1, nResult);
  EXPECT_EQ(Hex(Bytes("C0 FC F8 2C  C0 01 F8 47  C5 00 00 00 3F F8 09  7B")), Hex(sOut));
}

TEST(PclxlOperatorWithAttributes, EmptyListWritesTheOperatorAlone) {
  const std::string sOut =
      CaptureSink([](PclSink* pSink) { WriteOpWithAttrs(pSink, PclOp::PushGS, nullptr, 0); });
  EXPECT_EQ(Hex(Bytes("61")), Hex(sOut));
}

}  // namespace
