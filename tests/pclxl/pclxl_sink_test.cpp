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

// Pins down the sink's primitive writers byte for byte. ExpectWrites runs a writer through
// CaptureSink and requires both the exact hex output and a result of 1. The tests cover the
// smallest-tag choice for numbers, little-endian order, array and embedded-data prefixes, refusal
// of null data, and plain text. They also check that memory sinks append to the vector and
// descriptor sinks hold small writes until the flush, and how the stream header line is built and
// truncated.
struct PrimitiveCase {
  const char* pszWhat;
  std::function<int(PclSink*)> fnWrite;
  const char* pszExpected;
};

void ExpectWrites(const PrimitiveCase& c) {
  int nResult = -1;
  const std::string sOut = CaptureSink([&](PclSink* pSink) { nResult = c.fnWrite(pSink); });
  // Both sides go through Hex, so a mismatch reads as byte lists rather than raw bytes.
  EXPECT_EQ(Hex(Bytes(c.pszExpected)), Hex(sOut)) << c.pszWhat;
  EXPECT_EQ(1, nResult) << c.pszWhat;
}

// Each boundary pair pins the switch. 255 still fits C0, 256 needs C1 as 00 01, and 65536 needs C2
// with four bytes.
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
  };
  for (const auto& c : aCases) ExpectWrites(c);
}

TEST(PclxlSink, TaggedValuesAreLittleEndianWithTheirTag) {
  const PrimitiveCase aCases[] = {
      {"ubyte", [](PclSink* pSink) { return WriteUByte(pSink, 0xAB); }, "C0 AB"},
      {"uint16", [](PclSink* pSink) { return WriteUInt16(pSink, 0x1234); }, "C1 34 12"},
      {"uint32", [](PclSink* pSink) { return WriteUInt32(pSink, 0x12345678); }, "C2 78 56 34 12"},
      {"attr id", [](PclSink* pSink) { return WriteAttrId(pSink, 0x28); }, "F8 28"},
      {"operator", [](PclSink* pSink) { return WriteOperator(pSink, 0xB1); }, "B1"},
  };
  for (const auto& c : aCases) ExpectWrites(c);
}

TEST(PclxlSink, PairsKeepTheirElementOrder) {
  const PrimitiveCase aCases[] = {
      {"uint16 xy", [](PclSink* pSink) { return WriteUInt16XY(pSink, 600, 600); },
       "D1 58 02 58 02"},
      {"sint16 xy", [](PclSink* pSink) { return WriteSInt16XY(pSink, -32768, 32767); },
       "D3 00 80 FF 7F"},
  };
  // -32768 and 32767 are the sint16 extremes, written as 00 80 and FF 7F.
  for (const auto& c : aCases) ExpectWrites(c);
}

// Here the count takes the smallest tag. 5 is C0 05, and 300 (0x012C) is C1 2C 01.
TEST(PclxlSink, ArraysCarryATaggedCountThenLittleEndianElements) {
  static const uint8_t abyName[] = {'F', 'o', 'l', 'i', 'o'};
  const PrimitiveCase aCases[] = {
      {"ubyte array", [](PclSink* pSink) { return WriteUByteArray(pSink, abyName, 5); },
       "C8 C0 05 46 6F 6C 69 6F"},
      {"empty ubyte array", [](PclSink* pSink) { return WriteUByteArray(pSink, abyName, 0); },
       "C8 C0 00"},
      {"header with 300", [](PclSink* pSink) { return WriteArrayHeader(pSink, 0xC8, 300); },
       "C8 C1 2C 01"},
  };
  for (const auto& c : aCases) ExpectWrites(c);
}

TEST(PclxlSink, MissingArrayOrDataIsRefusedWithoutWriting) {
  int nArray = -1, nData = -1;
  const std::string sOut = CaptureSink([&](PclSink* pSink) {
    nArray = WriteUByteArray(pSink, nullptr, 3);
    nData = WriteEmbeddedData(pSink, 10, nullptr);
  });
  EXPECT_EQ(0, nArray);
  EXPECT_EQ(0, nData);
  EXPECT_EQ("", Hex(sOut));
}

// Up to 255 the prefix is FB and one byte. From 256 it is FA and a 4-byte little-endian length, so
// 32768 gives 00 80 00 00.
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
  // The char cast wraps, so the 300 bytes run 0 to 255 and then 0 to 43. 300 is the 2C 01 00 00 in
  // the prefix.
  for (size_t i = 0; i < sBlock.size(); ++i) sBlock[i] = static_cast<char>(i);
  const std::string sOut =
      CaptureSink([&](PclSink* pSink) { WriteEmbeddedData(pSink, 300, sBlock.data()); });
  EXPECT_EQ(Hex(Bytes("FA 2C 01 00 00") + sBlock), Hex(sOut));
}

TEST(PclxlSink, ZeroLengthWriteSucceedsWithoutOutput) {
  int nResult = 0;
  const std::string sOut =
      CaptureSink([&](PclSink* pSink) { nResult = SinkWrite(pSink, "abc", 0); });
  // A zero length counts as success, even though nothing is emitted.
  EXPECT_EQ(1, nResult);
  EXPECT_EQ("", sOut);
}

TEST(PclxlSink, TextOfLengthZeroRunsToItsNul) {
  const std::string sOut = CaptureSink([](PclSink* pSink) {
    WriteText(pSink, "@PJL\r\n", 0);
    // A nonzero length writes just that many bytes, so only "abc" goes out.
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
  // The sink appends, so the 0x01 already in the vector stays first.
  InitMemorySink(&sink, &abyOut);
  EXPECT_EQ(1, WriteUByte(&sink, 0xAB));
  EXPECT_EQ(1, SinkFlush(&sink));
  EXPECT_EQ((std::vector<uint8_t>{0x01, 0xC0, 0xAB}), abyOut);
  // nBytesOut counts only the two bytes this sink wrote, not what the vector held before.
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
  // Before the flush, the file must still be empty, so the UEL and the pair are held in the
  // buffer.
  EXPECT_EQ("", qxtest::ReadFile(sPath)) << "small writes went out unbuffered";
  EXPECT_EQ(1, SinkWrite(&sink, sBlock.data(), sBlock.size()));
  EXPECT_EQ(1, WriteOperator(&sink, 0x42));
  EXPECT_EQ(1, SinkFlush(&sink));
  close(fd);
  const std::string sHead = std::string("\x1B%-12345X") + Bytes("D1 58 02 58 02");
  // The held head, the oversized block and the trailing operator must reach the file in call
  // order.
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

// Only the 490 x's survive. The 2000 y's are dropped, the newline is still written and the result
// is still 1.
TEST(PclxlStreamHeader, OverlongCommentIsCutToTheBufferAndTheLineStillEnds) {
  const std::string sComment = std::string(490, 'x') + std::string(2000, 'y');
  int nResult = 0;
  const std::string sOut =
      CaptureSink([&](PclSink* pSink) { nResult = WriteStreamHeader(pSink, sComment.c_str()); });
  EXPECT_EQ(1, nResult);
  EXPECT_EQ(") QUENTAX XL2HB;1;0;" + std::string(490, 'x') + "\n", sOut);
}

}  // namespace
