// Byte-exact checks of the attribute and operator writers the filter calls.
#include "pclxl/pclxl_writers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/common/capture_output.h"
#include "tests/common/sink_capture.h"

namespace {

using qxtest::Bytes;
using qxtest::CaptureSink;
using qxtest::Hex;

// A writer call paired with the bytes it should put into the sink, written as spaced hex. A null
// expectation means the writer must return 0 and write nothing.
struct AttrCase {
  const char* pszWhat;
  std::function<int(PclSink*)> fnWrite;
  const char* pszExpected;  // nullptr: refused, nothing written
};

TEST(PclxlWriters, SingleAttributesWriteTheirBytesOrRefuse) {
  // Each attribute shown here is one type byte, the value in little-endian order, then F8 and the
  // attribute's own byte. C0 precedes a one-byte value, C1 a two-byte value, and D1 two two-byte
  // values. For example, block height 0x1234 gives C1 34 12 F8 63, and copies 0x10203 keeps only
  // its low 16 bits as 03 02.
  const AttrCase aCases[] = {
      {"orientation 0", [](PclSink* pSink) { return WriteOrientationAttr(pSink, 0); },
       "C0 00 F8 28"},
      {"orientation 3", [](PclSink* pSink) { return WriteOrientationAttr(pSink, 3); },
       "C0 03 F8 28"},
      {"orientation 4", [](PclSink* pSink) { return WriteOrientationAttr(pSink, 4); }, nullptr},
      {"orientation 256", [](PclSink* pSink) { return WriteOrientationAttr(pSink, 256); }, nullptr},
      {"copies 1", [](PclSink* pSink) { return WritePageCopiesAttr(pSink, 1); }, "C1 01 00 F8 31"},
      {"copies low 16 bits", [](PclSink* pSink) { return WritePageCopiesAttr(pSink, 0x10203); },
       "C1 03 02 F8 31"},
      {"copies 0", [](PclSink* pSink) { return WritePageCopiesAttr(pSink, 0); }, "C1 00 00 F8 31"},
      {"depth 1", [](PclSink* pSink) { return WriteColorDepthAttr(pSink, 1); }, "C0 01 F8 62"},
      {"depth 2", [](PclSink* pSink) { return WriteColorDepthAttr(pSink, 2); }, "C0 02 F8 62"},
      {"depth 3", [](PclSink* pSink) { return WriteColorDepthAttr(pSink, 3); }, nullptr},
      {"block height", [](PclSink* pSink) { return WriteBlockHeightAttr(pSink, 0x1234); },
       "C1 34 12 F8 63"},
      {"block height 0", [](PclSink* pSink) { return WriteBlockHeightAttr(pSink, 0); },
       "C1 00 00 F8 63"},
      {"mapping 0", [](PclSink* pSink) { return WriteColorMappingAttr(pSink, 0); }, "C0 00 F8 64"},
      {"mapping 1", [](PclSink* pSink) { return WriteColorMappingAttr(pSink, 1); }, "C0 01 F8 64"},
      {"mapping 2", [](PclSink* pSink) { return WriteColorMappingAttr(pSink, 2); }, nullptr},
      {"compress 1", [](PclSink* pSink) { return WriteCompressModeAttr(pSink, 1); }, "C0 01 F8 65"},
      {"compress 3", [](PclSink* pSink) { return WriteCompressModeAttr(pSink, 3); }, "C0 03 F8 65"},
      {"compress 4", [](PclSink* pSink) { return WriteCompressModeAttr(pSink, 4); }, nullptr},
      {"destination", [](PclSink* pSink) { return WriteDestinationSizeAttr(pSink, 4960, 7016); },
       "D1 60 13 68 1B F8 67"},
      {"destination x 0", [](PclSink* pSink) { return WriteDestinationSizeAttr(pSink, 0, 7016); },
       nullptr},
      {"destination y 65536",
       [](PclSink* pSink) { return WriteDestinationSizeAttr(pSink, 1, 65536); }, nullptr},
      {"source height", [](PclSink* pSink) { return WriteSourceHeightAttr(pSink, 7016); },
       "C1 68 1B F8 6B"},
      {"source height 0", [](PclSink* pSink) { return WriteSourceHeightAttr(pSink, 0); }, nullptr},
      {"source width", [](PclSink* pSink) { return WriteSourceWidthAttr(pSink, 4960); },
       "C1 60 13 F8 6C"},
      {"source width 65536", [](PclSink* pSink) { return WriteSourceWidthAttr(pSink, 65536); },
       nullptr},
      {"source width 65537", [](PclSink* pSink) { return WriteSourceWidthAttr(pSink, 65537); },
       "C1 01 00 F8 6C"},
      {"start line", [](PclSink* pSink) { return WriteStartLineAttr(pSink, 0); }, "C1 00 00 F8 6D"},
      {"plane", [](PclSink* pSink) { return WritePlaneAttr(pSink, 3); }, "C1 03 00 F8 81"},
  };
  // Every case gets a fresh capture, so bytes from one case never reach the next case.
  for (const auto& c : aCases) {
    // Starting at -1 means a writer that is never called fails both the refusal branch and the
    // success branch.
    int nResult = -1;
    // The bytes the writer puts into the sink are collected as a string and compared as hex, so a
    // failure shows readable bytes.
    const std::string sOut = CaptureSink([&](PclSink* pSink) { nResult = c.fnWrite(pSink); });
    if (c.pszExpected == nullptr) {
      EXPECT_EQ(0, nResult) << c.pszWhat;
      EXPECT_EQ("", Hex(sOut)) << c.pszWhat;
    } else {
      EXPECT_EQ(1, nResult) << c.pszWhat;
      EXPECT_EQ(Hex(Bytes(c.pszExpected)), Hex(sOut)) << c.pszWhat;
    }
  }
}

// The expected output is C9, then C1 with the count 23 as the two bytes 17 00, then 23 values of
// two bytes each, then F8 81. That makes 4 + 46 + 2 = 52 bytes.
TEST(PclxlWriters, PlaneDescriptorsOfTwentyThreeValuesIsFiftyTwoBytes) {
  std::vector<uint16_t> awValues(23);
  std::string sExpected = Bytes("C9 C1 17 00");
  for (size_t i = 0; i < awValues.size(); ++i) {
    // Value i is 0x0100*i + 7. For i = 2 this is 0x0207, written low byte first as 07 02.
    awValues[i] = static_cast<uint16_t>(0x0100 * i + 7);
    sExpected += static_cast<char>(awValues[i] & 0xFF);
    sExpected += static_cast<char>(awValues[i] >> 8);
  }
  sExpected += Bytes("F8 81");
  int nResult = 0;
  const std::string sOut =
      CaptureSink([&](PclSink* pSink) { nResult = WritePlaneDescriptorsAttr(pSink, awValues.data(), 23); });
  EXPECT_EQ(1, nResult);
  EXPECT_EQ(52u, sOut.size());
  EXPECT_EQ(Hex(sExpected), Hex(sOut));
}

// With 700 values, the count 700 = 0x02BC appears as BC 02. The last value, 699 = 0x02BB, appears
// as BB 02 just before F8 81. Only the head, the tail and the total length are checked.
TEST(PclxlWriters, PlaneDescriptorsLargerThanItsBufferStaysWhole) {
  std::vector<uint16_t> awValues(700);
  for (size_t i = 0; i < awValues.size(); ++i) awValues[i] = static_cast<uint16_t>(i);
  const std::string sOut =
      CaptureSink([&](PclSink* pSink) { WritePlaneDescriptorsAttr(pSink, awValues.data(), 700); });
  // The total is a 4-byte header, 700 two-byte values and the 2-byte F8 81 ending.
  ASSERT_EQ(4u + 1400u + 2u, sOut.size());
  EXPECT_EQ(Hex(Bytes("C9 C1 BC 02")), Hex(sOut.substr(0, 4)));
  EXPECT_EQ(Hex(Bytes("BB 02 F8 81")), Hex(sOut.substr(sOut.size() - 4)));
}

// A count of 65536 needs more than the two bytes the header gives it. The writer must refuse the
// call and write nothing at all.
TEST(PclxlWriters, PlaneDescriptorsWhoseCountDoesNotFitSixteenBitsIsRefused) {
  std::vector<uint16_t> awValues(65536, 1);
  int nResult = -1;
  const std::string sOut = CaptureSink(
      [&](PclSink* pSink) { nResult = WritePlaneDescriptorsAttr(pSink, awValues.data(), 65536); });
  EXPECT_EQ(0, nResult);
  EXPECT_EQ("", sOut);
}

// These writers take no value and always succeed, each writing exactly one byte.
TEST(PclxlWriters, OperatorsWriteTheirOneByte) {
  const AttrCase aCases[] = {
      {"EndSession", [](PclSink* pSink) { return WriteEndSession(pSink); }, "42"},
      {"BeginPage", [](PclSink* pSink) { return WriteBeginPage(pSink); }, "43"},
      {"EndPage", [](PclSink* pSink) { return WriteEndPage(pSink); }, "44"},
      {"CloseDataSource", [](PclSink* pSink) { return WriteCloseDataSource(pSink); }, "49"},
      {"BeginImage", [](PclSink* pSink) { return WriteBeginImage(pSink); }, "B0"},
      {"ReadImage", [](PclSink* pSink) { return WriteReadImage(pSink); }, "B1"},
      {"EndImage", [](PclSink* pSink) { return WriteEndImage(pSink); }, "B2"},
  };
  for (const auto& c : aCases) {
    int nResult = 0;
    const std::string sOut = CaptureSink([&](PclSink* pSink) { nResult = c.fnWrite(pSink); });
    EXPECT_EQ(1, nResult) << c.pszWhat;
    EXPECT_EQ(Hex(Bytes(c.pszExpected)), Hex(sOut)) << c.pszWhat;
  }
}

// Each call writes its attributes before its operator byte. BeginSession writes C0 00 F8 86, then
// 600 twice as 58 02 after D1 with F8 89, then 41. OpenDataSource writes its two one-byte
// attributes, then 48.
TEST(PclxlWriters, SessionAndDataSourceWriteTheirAttributesInOrder) {
  int nSession = 0, nSource = 0;
  const std::string sOut = CaptureSink([&](PclSink* pSink) {
    nSession = WriteBeginSession(pSink, 0, 600, 600);
    nSource = WriteOpenDataSource(pSink, 0, 1);
  });
  EXPECT_EQ(1, nSession);
  EXPECT_EQ(1, nSource);
  EXPECT_EQ(Hex(Bytes("C0 00 F8 86 D1 58 02 58 02 F8 89 41"
                      "C0 00 F8 88 C0 01 F8 82 48")),
            Hex(sOut));
}

// Each group is D3, x and y as signed 16-bit values, then F8 2A 75, and both axes step within the
// same group. For 40000, the first step is 32767 (FF 7F) and the second is 7233 (41 1C). An axis
// that has already reached its target steps by 0. A zero origin writes nothing.
TEST(PclxlWriters, PageOriginIsSplitIntoSixteenBitSteps) {
  struct {
    int32_t nX, nY;
    const char* pszExpected;
  } const aCases[] = {
      {0, 0, ""},
      {100, 100, "D3 64 00 64 00 F8 2A 75"},
      {40000, 0, "D3 FF 7F 00 00 F8 2A 75  D3 41 1C 00 00 F8 2A 75"},
      {-40000, 5, "D3 00 80 05 00 F8 2A 75  D3 C0 E3 00 00 F8 2A 75"},
      {0, -32768, "D3 00 00 00 80 F8 2A 75"},
      {32767, -32769, "D3 FF 7F 00 80 F8 2A 75  D3 00 00 FF FF F8 2A 75"},
  };
  // Every case is captured separately, and a failure message names the x,y pair that produced it.
  for (const auto& c : aCases) {
    const std::string sOut =
        CaptureSink([&](PclSink* pSink) { WriteSetPageOrigin(pSink, c.nX, c.nY); });
    EXPECT_EQ(Hex(Bytes(c.pszExpected)), Hex(sOut)) << c.nX << "," << c.nY;
  }
}

// At the int32 limits, the output must neither overflow nor drop a remainder. This checks that the
// steps add up exactly to the requested origin.
TEST(PclxlWriters, ExtremePageOriginEndsWithTheExactRemainder) {
  const std::string sOut =
      CaptureSink([](PclSink* pSink) { WriteSetPageOrigin(pSink, INT32_MIN, INT32_MAX); });
  // Every group is 8 bytes; adding up the x and y steps gives the origin back.
  ASSERT_EQ(0u, sOut.size() % 8);
  // The sums are kept in 64 bits so that an output with wrong steps cannot wrap and still look
  // correct.
  int64_t nSumX = 0, nSumY = 0;
  for (size_t i = 0; i < sOut.size(); i += 8) {
    // The D3 and F8 2A 75 framing is checked on every group, so a misaligned group stops the test
    // before it is summed.
    ASSERT_EQ(Hex(Bytes("D3")), Hex(sOut.substr(i, 1)));
    ASSERT_EQ(Hex(Bytes("F8 2A 75")), Hex(sOut.substr(i + 5, 3)));
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(sOut[i + k]); };
    // The two little-endian bytes are joined and read as a signed 16-bit value. The shift binds
    // tighter than the bitwise or.
    nSumX += static_cast<int16_t>(byte(1) | byte(2) << 8);
    nSumY += static_cast<int16_t>(byte(3) | byte(4) << 8);
  }
  // x needs 65536 steps of -32768. Because y needs more groups, x steps by 0 in the groups after
  // that.
  EXPECT_EQ(INT32_MIN, nSumX);
  EXPECT_EQ(INT32_MAX, nSumY);
  // y needs the most steps: 65538 of 32767 and a last one of 1.
  EXPECT_EQ(65539u * 8u, sOut.size());
}

}  // namespace
