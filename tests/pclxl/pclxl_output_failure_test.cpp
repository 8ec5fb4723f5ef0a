// What the writers and the sink do when bytes cannot be handed on. A callback
// sink fails the hand-on the test picks; filling the sink's buffer first
// decides which write of a writer triggers that hand-on, so a failure can be
// made to hit exactly a tag byte or exactly the value after it. Descriptor
// sinks on /dev/full and on a closed descriptor fail for real.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pclxl/pclxl_sink.h"
#include "pclxl/pclxl_writers.h"
#include "tests/common/capture_output.h"
#include "tests/common/sink_capture.h"

namespace {

using qxtest::CaptureSink;
using qxtest::Hex;

// The receiving end of a callback sink: records every hand-on and fails the
// one numbered nFailCall (1-based; 0: none) with nError.
struct FakeOutput {
  int nFailCall = 0;
  int nError = ENOSPC;
  std::vector<std::string> asCalls;  // bytes of every attempted hand-on
  std::string sAccepted;             // bytes of the hand-ons that succeeded
};

int FakeHandOn(void* pContext, const uint8_t* pBytes, size_t nLength) {
  FakeOutput* pOut = static_cast<FakeOutput*>(pContext);
  const std::string sBytes(reinterpret_cast<const char*>(pBytes), nLength);
  pOut->asCalls.push_back(sBytes);
  if (static_cast<int>(pOut->asCalls.size()) == pOut->nFailCall) return pOut->nError;
  pOut->sAccepted += sBytes;
  return 0;
}

using WriteFn = std::function<int(PclSink*)>;

struct WriterCase {
  const char* pszWhat;
  WriteFn fnWrite;
};

const uint8_t g_abyPair[] = {1, 2};  // payload of the array case

// Writers that write a tag, then the value as a write of its own.
const WriterCase g_aTagged[] = {
    {"ubyte", [](PclSink* pSink) { return WriteUByte(pSink, 7); }},
    {"uint16", [](PclSink* pSink) { return WriteUInt16(pSink, 7); }},
    {"uint32", [](PclSink* pSink) { return WriteUInt32(pSink, 7); }},
    {"unsigned as uint32", [](PclSink* pSink) { return WriteUnsigned(pSink, 70000); }},
    {"uint16 xy", [](PclSink* pSink) { return WriteUInt16XY(pSink, 1, 2); }},
    {"sint16 xy", [](PclSink* pSink) { return WriteSInt16XY(pSink, 1, 2); }},
    {"array header", [](PclSink* pSink) { return WriteArrayHeader(pSink, 0xC8, 300); }},
    {"ubyte array", [](PclSink* pSink) { return WriteUByteArray(pSink, g_abyPair, 2); }},
    {"embedded length short", [](PclSink* pSink) { return WriteEmbeddedLength(pSink, 9); }},
    {"embedded length long", [](PclSink* pSink) { return WriteEmbeddedLength(pSink, 900); }},
    {"embedded data", [](PclSink* pSink) { return WriteEmbeddedData(pSink, 2, "ab"); }},
};

// A callback sink in front of a FakeOutput.
class CallbackSinkTest : public ::testing::Test {
 protected:
  // Starts a fresh sink whose hand-on number nFailCall fails with nError.
  void Arm(int nFailCall, int nError = ENOSPC) {
    m_Out = FakeOutput{};
    m_Out.nFailCall = nFailCall;
    m_Out.nError = nError;
    InitCallbackSink(&m_Sink, FakeHandOn, &m_Out);
  }
  // Buffers nBytes of filler: the first later write that does not fit into
  // what is left of the buffer hands the buffer on.
  void Fill(size_t nBytes) {
    const std::string sFiller(nBytes, 'f');
    ASSERT_EQ(1, SinkWrite(&m_Sink, sFiller.data(), sFiller.size()));
    ASSERT_TRUE(m_Out.asCalls.empty());
  }

  FakeOutput m_Out;
  PclSink m_Sink;
};

TEST_F(CallbackSinkTest, TagThatFailsSuppressesItsValue) {
  for (const auto& c : g_aTagged) {
    SCOPED_TRACE(c.pszWhat);
    Arm(1);
    Fill(kSinkBufferSize);  // the tag's write hands the full buffer on, and that fails
    EXPECT_EQ(0, c.fnWrite(&m_Sink));
    ASSERT_EQ(1u, m_Out.asCalls.size());
    EXPECT_EQ(std::string(kSinkBufferSize, 'f'), m_Out.asCalls[0]) << "the tag was taken";
    EXPECT_EQ(ENOSPC, SinkError(&m_Sink));
    EXPECT_TRUE(m_Sink.abyBuffer.empty()) << "value bytes were buffered after the failed tag";
    EXPECT_EQ(0, SinkFlush(&m_Sink));
    EXPECT_EQ(1u, m_Out.asCalls.size()) << "handed on after the failure";
    EXPECT_EQ("", m_Out.sAccepted);
  }
}

TEST_F(CallbackSinkTest, FailedValueAfterAGoodTagMakesTheResultZero) {
  for (const auto& c : g_aTagged) {
    SCOPED_TRACE(c.pszWhat);
    const std::string sWhole = CaptureSink(c.fnWrite);
    ASSERT_GE(sWhole.size(), 2u);
    Arm(1);
    Fill(kSinkBufferSize - 1);  // the tag fills the buffer, the next write hands it on
    EXPECT_EQ(0, c.fnWrite(&m_Sink));
    ASSERT_EQ(1u, m_Out.asCalls.size());
    EXPECT_EQ(std::string(kSinkBufferSize - 1, 'f') + sWhole[0], m_Out.asCalls[0]);
    EXPECT_EQ(ENOSPC, SinkError(&m_Sink));
  }
}

TEST_F(CallbackSinkTest, TaggedWritersReportOneAndHandOnTheirBytesWhenAllIsAccepted) {
  for (const auto& c : g_aTagged) {
    SCOPED_TRACE(c.pszWhat);
    Arm(0);
    EXPECT_EQ(1, c.fnWrite(&m_Sink));
    EXPECT_TRUE(m_Out.asCalls.empty()) << "small writes are buffered";
    EXPECT_EQ(1, SinkFlush(&m_Sink));
    EXPECT_EQ(Hex(CaptureSink(c.fnWrite)), Hex(m_Out.sAccepted));
    EXPECT_EQ(0, SinkError(&m_Sink));
    EXPECT_EQ(m_Out.sAccepted.size(), m_Sink.nBytesOut);
  }
}

TEST_F(CallbackSinkTest, PlainWritesReportTheSinkResult) {
  const WriterCase aPlain[] = {
      {"sink write", [](PclSink* pSink) { return SinkWrite(pSink, "ab", 2); }},
      {"text", [](PclSink* pSink) { return WriteText(pSink, "ab", 0); }},
      {"attr id", [](PclSink* pSink) { return WriteAttrId(pSink, 0x28); }},
  };
  for (const auto& c : aPlain) {
    SCOPED_TRACE(c.pszWhat);
    Arm(1);
    Fill(kSinkBufferSize);
    EXPECT_EQ(0, c.fnWrite(&m_Sink));
    Arm(0);
    Fill(kSinkBufferSize);
    EXPECT_EQ(1, c.fnWrite(&m_Sink));
    EXPECT_EQ(1u, m_Out.asCalls.size());
  }
}

TEST_F(CallbackSinkTest, OperatorsFramingAndAttributesReportOneWhateverTheSinkDid) {
  static const uint16_t awValues[23] = {};
  const WriterCase aUnconditional[] = {
      {"operator", [](PclSink* pSink) { return WriteOperator(pSink, 0x43); }},
      {"UEL", [](PclSink* pSink) { return WriteUEL(pSink); }},
      {"stream header", [](PclSink* pSink) { return WriteStreamHeader(pSink, ""); }},
      {"end page", [](PclSink* pSink) { return WriteEndPage(pSink); }},
      {"read image", [](PclSink* pSink) { return WriteReadImage(pSink); }},
      {"begin session", [](PclSink* pSink) { return WriteBeginSession(pSink, 0, 600, 600); }},
      {"open data source", [](PclSink* pSink) { return WriteOpenDataSource(pSink, 0, 1); }},
      {"orientation", [](PclSink* pSink) { return WriteOrientationAttr(pSink, 0); }},
      {"source width", [](PclSink* pSink) { return WriteSourceWidthAttr(pSink, 4960); }},
      {"destination size",
       [](PclSink* pSink) { return WriteDestinationSizeAttr(pSink, 4960, 7016); }},
      {"plane descriptors", [](PclSink* pSink) { return WritePlaneDescriptorsAttr(pSink, awValues, 23); }},
  };
  for (const auto& c : aUnconditional) {
    SCOPED_TRACE(c.pszWhat);
    Arm(1);
    Fill(kSinkBufferSize);
    EXPECT_EQ(1, c.fnWrite(&m_Sink));
    EXPECT_EQ(ENOSPC, SinkError(&m_Sink));
    // The flush, by contrast, tells the caller that the bytes did not leave.
    EXPECT_EQ(0, SinkFlush(&m_Sink));
  }
}

TEST_F(CallbackSinkTest, SingleAttributeIsTakenWholeOrNotAtAll) {
  // The buffer has room for all of the attribute but its last byte: written in
  // one piece it does not fit and hands the filler on alone; written in
  // pieces its first bytes would ride along with the filler.
  static const uint16_t awValues[23] = {};
  const WriterCase aAttrs[] = {
      {"orientation", [](PclSink* pSink) { return WriteOrientationAttr(pSink, 1); }},
      {"page copies", [](PclSink* pSink) { return WritePageCopiesAttr(pSink, 1); }},
      {"color depth", [](PclSink* pSink) { return WriteColorDepthAttr(pSink, 1); }},
      {"block height", [](PclSink* pSink) { return WriteBlockHeightAttr(pSink, 8); }},
      {"color mapping", [](PclSink* pSink) { return WriteColorMappingAttr(pSink, 0); }},
      {"compress mode", [](PclSink* pSink) { return WriteCompressModeAttr(pSink, 1); }},
      {"destination size", [](PclSink* pSink) { return WriteDestinationSizeAttr(pSink, 1, 2); }},
      {"source height", [](PclSink* pSink) { return WriteSourceHeightAttr(pSink, 2); }},
      {"source width", [](PclSink* pSink) { return WriteSourceWidthAttr(pSink, 2); }},
      {"start line", [](PclSink* pSink) { return WriteStartLineAttr(pSink, 2); }},
      {"plane", [](PclSink* pSink) { return WritePlaneAttr(pSink, 2); }},
      {"plane descriptors", [](PclSink* pSink) { return WritePlaneDescriptorsAttr(pSink, awValues, 23); }},
  };
  for (const auto& c : aAttrs) {
    SCOPED_TRACE(c.pszWhat);
    const size_t nLength = CaptureSink(c.fnWrite).size();
    ASSERT_GE(nLength, 2u);
    Arm(1);
    Fill(kSinkBufferSize - (nLength - 1));
    EXPECT_EQ(1, c.fnWrite(&m_Sink));
    ASSERT_EQ(1u, m_Out.asCalls.size());
    EXPECT_EQ(std::string(kSinkBufferSize - (nLength - 1), 'f'), m_Out.asCalls[0]);
    EXPECT_TRUE(m_Sink.abyBuffer.empty()) << "part of the attribute stayed behind";
  }
}

TEST_F(CallbackSinkTest, FirstFailureIsRememberedAndEveryLaterWriteRefused) {
  // Blocks larger than the buffer go straight through: one hand-on each.
  const std::string sBlock(kSinkBufferSize + 1, 'b');
  struct {
    int nFailCall;
    int nError;
  } const aCases[] = {{1, ENOSPC}, {2, EPIPE}, {3, EIO}};
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.nFailCall);
    Arm(c.nFailCall, c.nError);
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(i < c.nFailCall ? 1 : 0, SinkWrite(&m_Sink, sBlock.data(), sBlock.size()))
          << "block " << i;
    }
    EXPECT_EQ(static_cast<size_t>(c.nFailCall), m_Out.asCalls.size());
    EXPECT_EQ(c.nError, SinkError(&m_Sink));
    EXPECT_EQ(sBlock.size() * (c.nFailCall - 1), m_Out.sAccepted.size());
    EXPECT_EQ(m_Out.sAccepted.size(), m_Sink.nBytesOut);

    // Later writers and flushes neither reach the output nor change the error.
    EXPECT_EQ(0, WriteUByte(&m_Sink, 1));
    EXPECT_EQ(0, SinkWrite(&m_Sink, "ab", 2));
    EXPECT_EQ(1, WriteBeginSession(&m_Sink, 0, 600, 600));
    WriteSetPageOrigin(&m_Sink, 40000, -40000);
    EXPECT_EQ(0, SinkFlush(&m_Sink));
    EXPECT_EQ(static_cast<size_t>(c.nFailCall), m_Out.asCalls.size());
    EXPECT_TRUE(m_Sink.abyBuffer.empty());
    EXPECT_EQ(c.nError, SinkError(&m_Sink));
  }
}

// Calls every kind of writer on a sink that has already failed: the ones that
// report the sink's result refuse, the others report 1, nothing crashes.
void ExpectWritersOnFailedSink(PclSink* pSink) {
  static const uint16_t awValues[3] = {1, 2, 3};
  static const uint8_t abyValues[3] = {1, 2, 3};
  EXPECT_EQ(0, WriteUByte(pSink, 1));
  EXPECT_EQ(0, WriteUInt32(pSink, 1));
  EXPECT_EQ(0, WriteUInt16XY(pSink, 1, 2));
  EXPECT_EQ(0, WriteUByteArray(pSink, abyValues, 3));
  EXPECT_EQ(0, WriteEmbeddedData(pSink, 3, "abc"));
  EXPECT_EQ(0, SinkWrite(pSink, "abc", 3));
  EXPECT_EQ(1, WriteUEL(pSink));
  EXPECT_EQ(1, WriteStreamHeader(pSink, ""));
  EXPECT_EQ(1, WriteOperator(pSink, 0x41));
  EXPECT_EQ(1, WriteOrientationAttr(pSink, 0));
  EXPECT_EQ(1, WritePlaneDescriptorsAttr(pSink, awValues, 3));
  EXPECT_EQ(1, WriteBeginSession(pSink, 0, 600, 600));
  WriteSetPageOrigin(pSink, 40000, -40000);
  EXPECT_EQ(0, SinkFlush(pSink));
  EXPECT_TRUE(pSink->abyBuffer.empty());
}

// An open descriptor, closed by the destructor.
struct FdHolder {
  int fd = -1;
  ~FdHolder() {
    if (fd >= 0) close(fd);
  }
};

// A descriptor number that is not open.
int ClosedDescriptor() {
  const int fd = open("/dev/null", O_WRONLY);
  if (fd >= 0) close(fd);
  return fd;
}

TEST(PclxlDescriptorSinkFailure, UnwritableDescriptorFailsAtTheHandOnAndRefusesAfter) {
  FdHolder full;
  full.fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(full.fd, 0);
  const int fdClosed = ClosedDescriptor();
  ASSERT_GE(fdClosed, 0);
  struct {
    const char* pszWhat;
    int fd;
    int nError;
  } const aCases[] = {
      {"/dev/full", full.fd, ENOSPC},
      {"closed descriptor", fdClosed, EBADF},
      {"no descriptor", -1, EBADF},
  };
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.pszWhat);
    PclSink sink;
    InitDescriptorSink(&sink, c.fd);
    // Small writes only fill the buffer; the failure shows at the flush.
    EXPECT_EQ(1, WriteUByte(&sink, 1));
    EXPECT_EQ(1, WriteOrientationAttr(&sink, 0));
    EXPECT_EQ(0, SinkError(&sink));
    EXPECT_EQ(0, SinkFlush(&sink));
    EXPECT_EQ(c.nError, SinkError(&sink));
    EXPECT_EQ(0u, sink.nBytesOut);
    ExpectWritersOnFailedSink(&sink);
    EXPECT_EQ(c.nError, SinkError(&sink));

    // A block too large for the buffer is handed on at once, so its writer
    // learns of the failure itself.
    const std::vector<uint8_t> abyBlock(kSinkBufferSize, 0x55);
    InitDescriptorSink(&sink, c.fd);
    EXPECT_EQ(0, WriteEmbeddedData(&sink, static_cast<uint32_t>(abyBlock.size()), abyBlock.data()));
    EXPECT_EQ(c.nError, SinkError(&sink));
  }
}

}  // namespace
