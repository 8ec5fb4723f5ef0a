// Byte-exact checks of the sink and the data-type primitives.
#include "pclxl/pclxl_sink.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/common/capture_output.h"

namespace {

using qxtest::Bytes;
using qxtest::CaptureStdout;
using qxtest::Hex;

struct PrimitiveCase {
  const char* pszWhat;
  std::function<int()> fnWrite;
  const char* pszExpected;
};

void ExpectWrites(const PrimitiveCase& c) {
  int nResult = -1;
  const std::string sOut = CaptureStdout([&] { nResult = c.fnWrite(); });
  EXPECT_EQ(Hex(Bytes(c.pszExpected)), Hex(sOut)) << c.pszWhat;
  EXPECT_EQ(1, nResult) << c.pszWhat;
}

TEST(PclxlSink, NumbersChooseTheSmallestTagAtEachBoundary) {
  const PrimitiveCase aCases[] = {
      {"unsigned 0", [] { return WriteUnsigned(nullptr, 0); }, "C0 00"},
      {"unsigned 255", [] { return WriteUnsigned(nullptr, 255); }, "C0 FF"},
      {"unsigned 256", [] { return WriteUnsigned(nullptr, 256); }, "C1 00 01"},
      {"unsigned 65535", [] { return WriteUnsigned(nullptr, 65535); }, "C1 FF FF"},
      {"unsigned 65536", [] { return WriteUnsigned(nullptr, 65536); }, "C2 00 00 01 00"},
      {"unsigned max", [] { return WriteUnsigned(nullptr, 0xFFFFFFFFu); }, "C2 FF FF FF FF"},
      {"signed 0", [] { return WriteSigned(nullptr, 0); }, "C0 00"},
      {"signed 300", [] { return WriteSigned(nullptr, 300); }, "C1 2C 01"},
      {"signed -1", [] { return WriteSigned(nullptr, -1); }, "C3 FF FF"},
      {"signed -32768", [] { return WriteSigned(nullptr, -32768); }, "C3 00 80"},
      {"signed -32769", [] { return WriteSigned(nullptr, -32769); }, "C4 FF 7F FF FF"},
      {"signed min", [] { return WriteSigned(nullptr, INT32_MIN); }, "C4 00 00 00 80"},
  };
  for (const auto& c : aCases) ExpectWrites(c);
}

TEST(PclxlSink, TaggedValuesAreLittleEndianWithTheirTag) {
  const PrimitiveCase aCases[] = {
      {"ubyte", [] { return WriteUByte(nullptr, 0xAB); }, "C0 AB"},
      {"uint16", [] { return WriteUInt16(nullptr, 0x1234); }, "C1 34 12"},
      {"uint32", [] { return WriteUInt32(nullptr, 0x12345678); }, "C2 78 56 34 12"},
      {"sint16", [] { return WriteSInt16(nullptr, -2); }, "C3 FE FF"},
      {"sint32", [] { return WriteSInt32(nullptr, -2); }, "C4 FE FF FF FF"},
      {"real32 1.0", [] { return WriteReal32(nullptr, 1.0f); }, "C5 00 00 80 3F"},
      {"real32 -2.5", [] { return WriteReal32(nullptr, -2.5f); }, "C5 00 00 20 C0"},
      {"attr id", [] { return WriteAttrId(nullptr, 0x28); }, "F8 28"},
      {"attr id16", [] { return WriteAttrId16(nullptr, 0x1281); }, "F9 81 12"},
      {"raw byte", [] { return WriteRawByte(nullptr, 0x0A); }, "0A"},
      {"operator", [] { return WriteOperator(nullptr, 0xB1); }, "B1"},
  };
  for (const auto& c : aCases) ExpectWrites(c);
}

TEST(PclxlSink, PairsAndBoxesKeepTheirElementOrder) {
  const PrimitiveCase aCases[] = {
      {"ubyte xy", [] { return WriteUByteXY(nullptr, 1, 2); }, "D0 01 02"},
      {"uint16 xy", [] { return WriteUInt16XY(nullptr, 600, 600); }, "D1 58 02 58 02"},
      {"uint32 xy", [] { return WriteUInt32XY(nullptr, 1, 0x01000000); },
       "D2 01 00 00 00 00 00 00 01"},
      {"sint16 xy", [] { return WriteSInt16XY(nullptr, -32768, 32767); }, "D3 00 80 FF 7F"},
      {"sint32 xy", [] { return WriteSInt32XY(nullptr, -1, 2); }, "D4 FF FF FF FF 02 00 00 00"},
      {"real32 xy", [] { return WriteReal32XY(nullptr, 0.5f, 2.0f); },
       "D5 00 00 00 3F 00 00 00 40"},
      {"ubyte box", [] { return WriteUByteBox(nullptr, 1, 2, 3, 4); }, "E0 01 02 03 04"},
      {"uint16 box", [] { return WriteUInt16Box(nullptr, 1, 2, 0x300, 4); },
       "E1 01 00 02 00 00 03 04 00"},
      {"uint32 box", [] { return WriteUInt32Box(nullptr, 1, 2, 3, 4); },
       "E2 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00"},
      {"sint16 box", [] { return WriteSInt16Box(nullptr, -1, 2, -3, 4); },
       "E3 FF FF 02 00 FD FF 04 00"},
      {"sint32 box", [] { return WriteSInt32Box(nullptr, -1, 0, 0, 1); },
       "E4 FF FF FF FF 00 00 00 00 00 00 00 00 01 00 00 00"},
      {"real32 box", [] { return WriteReal32Box(nullptr, 1.0f, 0.0f, -1.0f, 0.5f); },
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
      {"ubyte array", [] { return WriteUByteArray(nullptr, abyName, 5); },
       "C8 C0 05 46 6F 6C 69 6F"},
      {"empty ubyte array", [] { return WriteUByteArray(nullptr, abyName, 0); }, "C8 C0 00"},
      {"uint16 array", [] { return WriteUInt16Array(nullptr, awValues, 2); },
       "C9 C0 02 02 01 FE FF"},
      {"uint32 array", [] { return WriteUInt32Array(nullptr, adwValues, 1); },
       "CA C0 01 04 03 02 01"},
      {"sint16 array", [] { return WriteSInt16Array(nullptr, anValues, 2); },
       "CB C0 02 FF FF 05 00"},
      {"sint32 array", [] { return WriteSInt32Array(nullptr, alValues, 1); },
       "CC C0 01 FE FF FF FF"},
      {"real32 array", [] { return WriteReal32Array(nullptr, arValues, 2); },
       "CD C0 02 00 00 80 3F 00 00 80 BF"},
      {"header with 300", [] { return WriteArrayHeader(nullptr, 0xC8, 300); }, "C8 C1 2C 01"},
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
  const std::string sOut =
      CaptureStdout([&] { nResult = WriteUInt16Array(nullptr, awValues.data(), 1000); });
  EXPECT_EQ(1, nResult);
  EXPECT_EQ(Hex(sExpected), Hex(sOut));
}

TEST(PclxlSink, MissingArrayOrDataIsRefusedWithoutWriting) {
  int nArray = -1, nData = -1;
  const std::string sOut = CaptureStdout([&] {
    nArray = WriteUInt16Array(nullptr, nullptr, 3);
    nData = WriteEmbeddedData(nullptr, 10, nullptr);
  });
  EXPECT_EQ(0, nArray);
  EXPECT_EQ(0, nData);
  EXPECT_EQ("", Hex(sOut));
}

TEST(PclxlSink, EmbeddedPrefixSwitchesToLongFormAbove255) {
  const PrimitiveCase aCases[] = {
      {"length 0", [] { return WriteEmbeddedLength(nullptr, 0); }, "FB 00"},
      {"length 255", [] { return WriteEmbeddedLength(nullptr, 255); }, "FB FF"},
      {"length 256", [] { return WriteEmbeddedLength(nullptr, 256); }, "FA 00 01 00 00"},
      {"length 32768", [] { return WriteEmbeddedLength(nullptr, 32768); }, "FA 00 80 00 00"},
      {"data", [] { return WriteEmbeddedData(nullptr, 3, "\x01\x02\x03"); }, "FB 03 01 02 03"},
  };
  for (const auto& c : aCases) ExpectWrites(c);
}

TEST(PclxlSink, EmbeddedDataOfLongFormCarriesEveryByte) {
  std::string sBlock(300, '\0');
  for (size_t i = 0; i < sBlock.size(); ++i) sBlock[i] = static_cast<char>(i);
  const std::string sOut =
      CaptureStdout([&] { WriteEmbeddedData(nullptr, 300, sBlock.data()); });
  EXPECT_EQ(Hex(Bytes("FA 2C 01 00 00") + sBlock), Hex(sOut));
}

TEST(PclxlSink, ZeroLengthWriteSucceedsWithoutOutput) {
  int nResult = 0;
  const std::string sOut = CaptureStdout([&] { nResult = SinkWrite(nullptr, "abc", 0); });
  EXPECT_EQ(1, nResult);
  EXPECT_EQ("", sOut);
}

TEST(PclxlSink, TextOfLengthZeroRunsToItsNul) {
  const std::string sOut = CaptureStdout([] {
    WriteText(nullptr, "@PJL\r\n", 0);
    WriteText(nullptr, "abcdef", 3);
  });
  EXPECT_EQ("@PJL\r\nabc", sOut);
}

TEST(PclxlSink, UelIsTheNineByteEscapeSequence) {
  int nResult = 0;
  const std::string sOut = CaptureStdout([&] { nResult = WriteUEL(nullptr); });
  EXPECT_EQ(1, nResult);
  EXPECT_EQ(std::string("\x1B%-12345X"), sOut);
  EXPECT_EQ(9u, sOut.size());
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
        CaptureStdout([&] { nResult = WriteStreamHeader(nullptr, c.pszComment); });
    EXPECT_EQ(c.pszLine, sOut);
    EXPECT_EQ(1, nResult);
  }
}

TEST(PclxlStreamHeader, CommentThatFillsTheBufferIsKeptWhole) {
  const std::string sComment(490, 'x');
  const std::string sOut = CaptureStdout([&] { WriteStreamHeader(nullptr, sComment.c_str()); });
  EXPECT_EQ(") QUENTAX XL2HB;1;0;" + sComment + "\n", sOut);
}

TEST(PclxlStreamHeader, OverlongCommentIsCutToTheBufferAndTheLineStillEnds) {
  const std::string sComment = std::string(490, 'x') + std::string(2000, 'y');
  int nResult = 0;
  const std::string sOut =
      CaptureStdout([&] { nResult = WriteStreamHeader(nullptr, sComment.c_str()); });
  EXPECT_EQ(1, nResult);
  EXPECT_EQ(") QUENTAX XL2HB;1;0;" + std::string(490, 'x') + "\n", sOut);
}

}  // namespace
