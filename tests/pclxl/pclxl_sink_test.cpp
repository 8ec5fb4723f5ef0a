// Byte-exact checks of the sink and the data-type primitives.
#include "pclxl/pclxl_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/common/capture_output.h"
#include "tests/common/sink_capture.h"
#include "tests/common/temp_dir.h"

namespace {

using qxtest::Bytes;
using qxtest::CaptureSink;
using qxtest::Hex;

struct PrimitiveCase {
  const char* pszWhat;
  std::function<int(PclSink*)> fnWrite;
  const char* pszExpected;
};

void ExpectWrites(const PrimitiveCase& c) {
  int nResult = -1;
  const std::string sOut = CaptureSink([&](PclSink* pSink) { nResult = c.fnWrite(pSink); });
  EXPECT_EQ(Hex(Bytes(c.pszExpected)), Hex(sOut)) << c.pszWhat;
  EXPECT_EQ(1, nResult) << c.pszWhat;
}

TEST(PclxlSink, NumbersChooseTheSmallestTagAtEachBoundary) {
  const PrimitiveCase aCases[] = {
      {"unsigned 0", [](PclSink* pSink) { return WriteUnsigned(pSink, 0); }, "C0 00"},
      {"unsigned 255", [](PclSink* pSink) { return WriteUnsigned(pSink, 255); }, "C0 FF"},
      {"unsigned 256", [](PclSink* pSink) { return WriteUnsigned(pSink, 256); }, "C1 00 01"},
      {"unsigned 65535", [](PclSink* pSink) { return WriteUnsigned(pSink, 65535); }, "C1 FF FF"},
      {"unsigned 65536", [](PclSink* pSink) { return WriteUnsigned(pSink, 65536); },
       "C2 00 00 01 00"},
      {"unsigned max", [](PclSink* pSink) { return WriteUnsigned(pSink, 0xFFFFFFFFu); },
       "C2 FF FF FF FF"},
      {"signed 0", [](PclSink* pSink) { return WriteSigned(pSink, 0); }, "C0 00"},
      {"signed 300", [](PclSink* pSink) { return WriteSigned(pSink, 300); }, "C1 2C 01"},
      {"signed -1", [](PclSink* pSink) { return WriteSigned(pSink, -1); }, "C3 FF FF"},
      {"signed -32768", [](PclSink* pSink) { return WriteSigned(pSink, -32768); }, "C3 00 80"},
      {"signed -32769", [](PclSink* pSink) { return WriteSigned(pSink, -32769); },
       "C4 FF 7F FF FF"},
      {"signed min", [](PclSink* pSink) { return WriteSigned(pSink, INT32_MIN); },
       "C4 00 00 00 80"},
  };
  for (const auto& c : aCases) ExpectWrites(c);
}

TEST(PclxlSink, TaggedValuesAreLittleEndianWithTheirTag) {
  const PrimitiveCase aCases[] = {
      {"ubyte", [](PclSink* pSink) { return WriteUByte(pSink, 0xAB); }, "C0 AB"},
      {"uint16", [](PclSink* pSink) { return WriteUInt16(pSink, 0x1234); }, "C1 34 12"},
      {"uint32", [](PclSink* pSink) { return WriteUInt32(pSink, 0x12345678); }, "C2 78 56 34 12"},
      {"sint16", [](PclSink* pSink) { return WriteSInt16(pSink, -2); }, "C3 FE FF"},
      {"sint32", [](PclSink* pSink) { return WriteSInt32(pSink, -2); }, "C4 FE FF FF FF"},
      {"real32 1.0", [](PclSink* pSink) { return WriteReal32(pSink, 1.0f); }, "C5 00 00 80 3F"},
      {"real32 -2.5", [](PclSink* pSink) { return WriteReal32(pSink, -2.5f); }, "C5 00 00 20 C0"},
      {"attr id", [](PclSink* pSink) { return WriteAttrId(pSink, 0x28); }, "F8 28"},
      {"attr id16", [](PclSink* pSink) { return WriteAttrId16(pSink, 0x1281); }, "F9 81 12"},
      {"raw byte", [](PclSink* pSink) { return WriteRawByte(pSink, 0x0A); }, "0A"},
      {"operator", [](PclSink* pSink) { return WriteOperator(pSink, 0xB1); }, "B1"},
  };
  for (const auto& c : aCases) ExpectWrites(c);
}

TEST(PclxlSink, PairsAndBoxesKeepTheirElementOrder) {
  const PrimitiveCase aCases[] = {
      {"ubyte xy", [](PclSink* pSink) { return WriteUByteXY(pSink, 1, 2); }, "D0 01 02"},
      {"uint16 xy", [](PclSink* pSink) { return WriteUInt16XY(pSink, 600, 600); },
       "D1 58 02 58 02"},
      {"uint32 xy", [](PclSink* pSink) { return WriteUInt32XY(pSink, 1, 0x01000000); },
       "D2 01 00 00 00 00 00 00 01"},
      {"sint16 xy", [](PclSink* pSink) { return WriteSInt16XY(pSink, -32768, 32767); },
       "D3 00 80 FF 7F"},
      {"sint32 xy", [](PclSink* pSink) { return WriteSInt32XY(pSink, -1, 2); },
       "D4 FF FF FF FF 02 00 00 00"},
      {"real32 xy", [](PclSink* pSink) { return WriteReal32XY(pSink, 0.5f, 2.0f); },
       "D5 00 00 00 3F 00 00 00 40"},
      {"ubyte box", [](PclSink* pSink) { return WriteUByteBox(pSink, 1, 2, 3, 4); },
       "E0 01 02 03 04"},
      {"uint16 box", [](PclSink* pSink) { return WriteUInt16Box(pSink, 1, 2, 0x300, 4); },
       "E1 01 00 02 00 00 03 04 00"},
      {"uint32 box", [](PclSink* pSink) { return WriteUInt32Box(pSink, 1, 2, 3, 4); },
       "E2 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00"},
      {"sint16 box", [](PclSink* pSink) { return WriteSInt16Box(pSink, -1, 2, -3, 4); },
       "E3 FF FF 02 00 FD FF 04 00"},
      {"sint32 box", [](PclSink* pSink) { return WriteSInt32Box(pSink, -1, 0, 0, 1); },
       "E4 FF FF FF FF 00 00 00 00 00 00 00 00 01 00 00 00"},
      {"real32 box", [](PclSink* pSink) { return WriteReal32Box(pSink, 1.0f, 0.0f, -1.0f, 0.5f); },
       "E5 00 00 80 3F 00 00 00 00 00 00 80 BF 00 00 00 3F"},
  };
  for (const auto& c : aCases) ExpectWrites(c);
}

TEST(PclxlSink, ArraysCarryATaggedCountThenLittleEndianElements) {
  static const uint8_t abyName[] = {'F', 'o', 'l', 'i', 'o'};
  static const uint16_t awValues[] = {0x0102, 0xFFFE};
  static const uint32_t adwValues[] = {0x01020304};
  static const int16_t anValues[] = {-1, 5};
  static const int32_t alValues[] = {-2};
  static const float arValues[] = {1.0f, -1.0f};
  const PrimitiveCase aCases[] = {
      {"ubyte array", [](PclSink* pSink) { return WriteUByteArray(pSink, abyName, 5); },
       "C8 C0 05 46 6F 6C 69 6F"},
      {"empty ubyte array", [](PclSink* pSink) { return WriteUByteArray(pSink, abyName, 0); },
       "C8 C0 00"},
      {"uint16 array", [](PclSink* pSink) { return WriteUInt16Array(pSink, awValues, 2); },
       "C9 C0 02 02 01 FE FF"},
      {"uint32 array", [](PclSink* pSink) { return WriteUInt32Array(pSink, adwValues, 1); },
       "CA C0 01 04 03 02 01"},
      {"sint16 array", [](PclSink* pSink) { return WriteSInt16Array(pSink, anValues, 2); },
       "CB C0 02 FF FF 05 00"},
      {"sint32 array", [](PclSink* pSink) { return WriteSInt32Array(pSink, alValues, 1); },
       "CC C0 01 FE FF FF FF"},
      {"real32 array", [](PclSink* pSink) { return WriteReal32Array(pSink, arValues, 2); },
       "CD C0 02 00 00 80 3F 00 00 80 BF"},
      {"header with 300", [](PclSink* pSink) { return WriteArrayHeader(pSink, 0xC8, 300); },
       "C8 C1 2C 01"},
  };
  for (const auto& c : aCases) ExpectWrites(c);
}

TEST(PclxlSink, LongArrayIsWrittenWholeAcrossChunks) {
  std::vector<uint16_t> awValues(1000);
  std::string sExpected = Bytes("C9 C1 E8 03");
  for (size_t i = 0; i < awValues.size(); ++i) {
    awValues[i] = static_cast<uint16_t>(i * 257);
    sExpected += static_cast<char>(awValues[i] & 0xFF);
    sExpected += static_cast<char>(awValues[i] >> 8);
  }
  int nResult = 0;
  const std::string sOut = CaptureSink(
      [&](PclSink* pSink) { nResult = WriteUInt16Array(pSink, awValues.data(), 1000); });
  EXPECT_EQ(1, nResult);
  EXPECT_EQ(Hex(sExpected), Hex(sOut));
}

TEST(PclxlSink, MissingArrayOrDataIsRefusedWithoutWriting) {
  int nArray = -1, nData = -1;
  const std::string sOut = CaptureSink([&](PclSink* pSink) {
    nArray = WriteUInt16Array(pSink, nullptr, 3);
    nData = WriteEmbeddedData(pSink, 10, nullptr);
  });
  EXPECT_EQ(0, nArray);
  EXPECT_EQ(0, nData);
  EXPECT_EQ("", Hex(sOut));
}

TEST(PclxlSink, EmbeddedPrefixSwitchesToLongFormAbove255) {
  const PrimitiveCase aCases[] = {
      {"length 0", [](PclSink* pSink) { return WriteEmbeddedLength(pSink, 0); }, "FB 00"},
      {"length 255", [](PclSink* pSink) { return WriteEmbeddedLength(pSink, 255); }, "FB FF"},
      {"length 256", [](PclSink* pSink) { return WriteEmbeddedLength(pSink, 256); },
       "FA 00 01 00 00"},
      {"length 32768", [](PclSink* pSink) { return WriteEmbeddedLength(pSink, 32768); },
       "FA 00 80 00 00"},
      {"data", [](PclSink* pSink) { return WriteEmbeddedData(pSink, 3, "\x01\x02\x03"); },
       "FB 03 01 02 03"},
  };
  for (const auto& c : aCases) ExpectWrites(c);
}

TEST(PclxlSink, EmbeddedDataOfLongFormCarriesEveryByte) {
  std::string sBlock(300, '\0');
  for (size_t i = 0; i < sBlock.size(); ++i) sBlock[i] = static_cast<char>(i);
  const std::string sOut =
      CaptureSink([&](PclSink* pSink) { WriteEmbeddedData(pSink, 300, sBlock.data()); });
  EXPECT_EQ(Hex(Bytes("FA 2C 01 00 00") + sBlock), Hex(sOut));
}

TEST(PclxlSink, ZeroLengthWriteSucceedsWithoutOutput) {
  int nResult = 0;
  const std::string sOut =
      CaptureSink([&](PclSink* pSink) { nResult = SinkWrite(pSink, "abc", 0); });
  EXPECT_EQ(1, nResult);
  EXPECT_EQ("", sOut);
}

TEST(PclxlSink, TextOfLengthZeroRunsToItsNul) {
  const std::string sOut = CaptureSink([](PclSink* pSink) {
    WriteText(pSink, "@PJL\r\n", 0);
    WriteText(pSink, "abcdef", 3);
  });
  EXPECT_EQ("@PJL\r\nabc", sOut);
}

TEST(PclxlSink, UelIsTheNineByteEscapeSequence) {
  int nResult = 0;
  const std::string sOut = CaptureSink([&](PclSink* pSink) { nResult = WriteUEL(pSink); });
  EXPECT_EQ(1, nResult);
  EXPECT_EQ(std::string("\x1B%-12345X"), sOut);
  EXPECT_EQ(9u, sOut.size());
}

TEST(PclxlSinkKinds, MemorySinkAppendsToWhatTheVectorHolds) {
  std::vector<uint8_t> abyOut = {0x01};
  PclSink sink;
  InitMemorySink(&sink, &abyOut);
  EXPECT_EQ(1, WriteUByte(&sink, 0xAB));
  EXPECT_EQ(1, SinkFlush(&sink));
  EXPECT_EQ((std::vector<uint8_t>{0x01, 0xC0, 0xAB}), abyOut);
  EXPECT_EQ(2u, sink.nBytesOut);
}

TEST(PclxlSinkKinds, DescriptorSinkHoldsBytesUntilTheFlushAndKeepsTheirOrder) {
  qxtest::TempDir dir;
  const std::string sPath = dir.File("out.bin");
  const int fd = open(sPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  const std::string sBlock(kSinkBufferSize + 1, 'b');  // larger than the buffer
  PclSink sink;
  InitDescriptorSink(&sink, fd);
  EXPECT_EQ(1, WriteUEL(&sink));
  EXPECT_EQ(1, WriteUInt16XY(&sink, 600, 600));
  EXPECT_EQ("", qxtest::ReadFile(sPath)) << "small writes went out unbuffered";
  EXPECT_EQ(1, SinkWrite(&sink, sBlock.data(), sBlock.size()));
  EXPECT_EQ(1, WriteOperator(&sink, 0x42));
  EXPECT_EQ(1, SinkFlush(&sink));
  close(fd);
  const std::string sHead = std::string("\x1B%-12345X") + Bytes("D1 58 02 58 02");
  EXPECT_EQ(sHead + sBlock + Bytes("42"), qxtest::ReadFile(sPath));
  EXPECT_EQ(sHead.size() + sBlock.size() + 1, sink.nBytesOut);
  EXPECT_EQ(0, SinkError(&sink));
}

TEST(PclxlStreamHeader, LineWithAndWithoutComment) {
  struct {
    const char* pszComment;
    const char* pszLine;
  } const aCases[] = {
      {"", ") QUENTAX XL2HB;1;0\n"},
      {nullptr, ") QUENTAX XL2HB;1;0\n"},
      {"abc", ") QUENTAX XL2HB;1;0;abc\n"},
      {"v1.2", ") QUENTAX XL2HB;1;0;v1.2\n"},
  };
  for (const auto& c : aCases) {
    int nResult = 0;
    const std::string sOut =
        CaptureSink([&](PclSink* pSink) { nResult = WriteStreamHeader(pSink, c.pszComment); });
    EXPECT_EQ(c.pszLine, sOut);
    EXPECT_EQ(1, nResult);
  }
}

TEST(PclxlStreamHeader, CommentThatFillsTheBufferIsKeptWhole) {
  const std::string sComment(490, 'x');
  const std::string sOut =
      CaptureSink([&](PclSink* pSink) { WriteStreamHeader(pSink, sComment.c_str()); });
  EXPECT_EQ(") QUENTAX XL2HB;1;0;" + sComment + "\n", sOut);
}

TEST(PclxlStreamHeader, OverlongCommentIsCutToTheBufferAndTheLineStillEnds) {
  const std::string sComment = std::string(490, 'x') + std::string(2000, 'y');
  int nResult = 0;
  const std::string sOut =
      CaptureSink([&](PclSink* pSink) { nResult = WriteStreamHeader(pSink, sComment.c_str()); });
  EXPECT_EQ(1, nResult);
  EXPECT_EQ(") QUENTAX XL2HB;1;0;" + std::string(490, 'x') + "\n", sOut);
}

}  // namespace
