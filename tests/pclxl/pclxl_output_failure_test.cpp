// What the writers do when standard output refuses bytes. The test program
// puts its own fwrite in front of the C library's: while armed it records
// every write to stdout and fails the ones the test picks, so a failure can
// be made to hit exactly one write (a tag byte) and the test can see whether
// the writer went on to write the value after it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "pclxl/pclxl_sink.h"
#include "pclxl/pclxl_writers.h"
#include "tests/common/capture_output.h"

namespace {

// Which writes to stdout fail while the fake is armed.
enum class FailMode { None, OnlyCall, FromCall };

struct FakeStdout {
  bool bArmed = false;
  FailMode eMode = FailMode::None;
  int nFailCall = 0;                 // 1-based index of the write that fails
  std::vector<std::string> asCalls;  // bytes of every attempted write
  std::string sAccepted;             // bytes of the writes that succeeded
};

FakeStdout g_fake;  // the armed fake's state for the running test

using FwriteFn = size_t (*)(const void*, size_t, size_t, FILE*);

}  // namespace

extern "C" size_t fwrite(const void* __restrict pData, size_t nSize, size_t nItems,
                         FILE* __restrict pFile) {
  if (g_fake.bArmed && pFile == stdout) {
    const std::string sBytes(static_cast<const char*>(pData), nSize * nItems);
    g_fake.asCalls.push_back(sBytes);
    const int nCall = static_cast<int>(g_fake.asCalls.size());
    const bool bFail = (g_fake.eMode == FailMode::OnlyCall && nCall == g_fake.nFailCall) ||
                       (g_fake.eMode == FailMode::FromCall && nCall >= g_fake.nFailCall);
    if (bFail) return 0;
    g_fake.sAccepted += sBytes;
    return nItems;
  }
  static const FwriteFn s_pReal = reinterpret_cast<FwriteFn>(dlsym(RTLD_NEXT, "fwrite"));
  return s_pReal(pData, nSize, nItems, pFile);
}

namespace {

using qxtest::Bytes;
using qxtest::Hex;

// Runs fn with the fake armed in the given mode; returns fn's result.
int RunWithFake(FailMode eMode, int nFailCall, const std::function<int()>& fn) {
  g_fake = FakeStdout{};
  g_fake.eMode = eMode;
  g_fake.nFailCall = nFailCall;
  g_fake.bArmed = true;
  const int nResult = fn();
  g_fake.bArmed = false;
  return nResult;
}

struct TaggedCase {
  const char* pszWhat;
  std::function<int()> fnWrite;
};

const uint16_t g_awPair[] = {1, 2};  // payload of the array cases

const TaggedCase g_aTagged[] = {
    {"ubyte", [] { return WriteUByte(nullptr, 7); }},
    {"uint16", [] { return WriteUInt16(nullptr, 7); }},
    {"uint32", [] { return WriteUInt32(nullptr, 7); }},
    {"sint16", [] { return WriteSInt16(nullptr, -7); }},
    {"sint32", [] { return WriteSInt32(nullptr, -7); }},
    {"real32", [] { return WriteReal32(nullptr, 0.5f); }},
    {"unsigned as uint32", [] { return WriteUnsigned(nullptr, 70000); }},
    {"signed as sint32", [] { return WriteSigned(nullptr, -70000); }},
    {"attr id16", [] { return WriteAttrId16(nullptr, 0x181); }},
    {"ubyte xy", [] { return WriteUByteXY(nullptr, 1, 2); }},
    {"uint16 xy", [] { return WriteUInt16XY(nullptr, 1, 2); }},
    {"uint32 xy", [] { return WriteUInt32XY(nullptr, 1, 2); }},
    {"sint16 xy", [] { return WriteSInt16XY(nullptr, 1, 2); }},
    {"sint32 xy", [] { return WriteSInt32XY(nullptr, 1, 2); }},
    {"real32 xy", [] { return WriteReal32XY(nullptr, 1, 2); }},
    {"ubyte box", [] { return WriteUByteBox(nullptr, 1, 2, 3, 4); }},
    {"uint16 box", [] { return WriteUInt16Box(nullptr, 1, 2, 3, 4); }},
    {"uint32 box", [] { return WriteUInt32Box(nullptr, 1, 2, 3, 4); }},
    {"sint16 box", [] { return WriteSInt16Box(nullptr, 1, 2, 3, 4); }},
    {"sint32 box", [] { return WriteSInt32Box(nullptr, 1, 2, 3, 4); }},
    {"real32 box", [] { return WriteReal32Box(nullptr, 1, 2, 3, 4); }},
    {"array header", [] { return WriteArrayHeader(nullptr, 0xC8, 300); }},
    {"uint16 array", [] { return WriteUInt16Array(nullptr, g_awPair, 2); }},
    {"embedded length short", [] { return WriteEmbeddedLength(nullptr, 9); }},
    {"embedded length long", [] { return WriteEmbeddedLength(nullptr, 900); }},
    {"embedded data", [] { return WriteEmbeddedData(nullptr, 2, "ab"); }},
};

TEST(PclxlOutputFailure, TagThatFailsSuppressesEverythingAfterIt) {
  for (const auto& c : g_aTagged) {
    const int nResult = RunWithFake(FailMode::OnlyCall, 1, c.fnWrite);
    EXPECT_EQ(0, nResult) << c.pszWhat;
    EXPECT_EQ(1u, g_fake.asCalls.size()) << c.pszWhat << ": wrote on after a failed tag";
    EXPECT_EQ("", g_fake.sAccepted) << c.pszWhat;
  }
}

TEST(PclxlOutputFailure, FailedValueAfterAGoodTagMakesTheResultZero) {
  for (const auto& c : g_aTagged) {
    EXPECT_EQ(0, RunWithFake(FailMode::FromCall, 2, c.fnWrite)) << c.pszWhat;
    EXPECT_GE(g_fake.asCalls.size(), 2u) << c.pszWhat;
  }
}

TEST(PclxlOutputFailure, TaggedWritersReportOneWhenEveryWriteIsAccepted) {
  for (const auto& c : g_aTagged) {
    EXPECT_EQ(1, RunWithFake(FailMode::None, 0, c.fnWrite)) << c.pszWhat;
  }
}

TEST(PclxlOutputFailure, PlainWritesReportTheSinkResult) {
  const TaggedCase aPlain[] = {
      {"sink write", [] { return SinkWrite(nullptr, "ab", 2); }},
      {"text", [] { return WriteText(nullptr, "ab", 0); }},
      {"raw byte", [] { return WriteRawByte(nullptr, 1); }},
      {"attr id", [] { return WriteAttrId(nullptr, 0x28); }},
  };
  for (const auto& c : aPlain) {
    EXPECT_EQ(0, RunWithFake(FailMode::FromCall, 1, c.fnWrite)) << c.pszWhat;
    EXPECT_EQ(1, RunWithFake(FailMode::None, 0, c.fnWrite)) << c.pszWhat;
  }
}

TEST(PclxlOutputFailure, OperatorsFramingAndAttributesReportOneWhateverTheSinkDid) {
  static const uint16_t awValues[23] = {};
  const TaggedCase aUnconditional[] = {
      {"operator", [] { return WriteOperator(nullptr, 0x43); }},
      {"UEL", [] { return WriteUEL(nullptr); }},
      {"stream header", [] { return WriteStreamHeader(nullptr, ""); }},
      {"flush", [] { return SinkFlush(); }},
      {"end page", [] { return WriteEndPage(nullptr); }},
      {"read image", [] { return WriteReadImage(nullptr); }},
      {"begin session", [] { return WriteBeginSession(nullptr, 0, 600, 600); }},
      {"open data source", [] { return WriteOpenDataSource(nullptr, 0, 1); }},
      {"orientation", [] { return WriteOrientationAttr(nullptr, 0); }},
      {"source width", [] { return WriteSourceWidthAttr(nullptr, 4960); }},
      {"destination size", [] { return WriteDestinationSizeAttr(nullptr, 4960, 7016); }},
      {"attr 81 array", [] { return WriteAttr81Array(nullptr, awValues, 23); }},
  };
  for (const auto& c : aUnconditional) {
    EXPECT_EQ(1, RunWithFake(FailMode::FromCall, 1, c.fnWrite)) << c.pszWhat;
  }
}

TEST(PclxlOutputFailure, SingleAttributeLeavesInOneWrite) {
  static const uint16_t awValues[23] = {};
  const TaggedCase aAttrs[] = {
      {"orientation", [] { return WriteOrientationAttr(nullptr, 1); }},
      {"page copies", [] { return WritePageCopiesAttr(nullptr, 1); }},
      {"color depth", [] { return WriteColorDepthAttr(nullptr, 1); }},
      {"block height", [] { return WriteBlockHeightAttr(nullptr, 8); }},
      {"color mapping", [] { return WriteColorMappingAttr(nullptr, 0); }},
      {"compress mode", [] { return WriteCompressModeAttr(nullptr, 1); }},
      {"destination size", [] { return WriteDestinationSizeAttr(nullptr, 1, 2); }},
      {"source height", [] { return WriteSourceHeightAttr(nullptr, 2); }},
      {"source width", [] { return WriteSourceWidthAttr(nullptr, 2); }},
      {"start line", [] { return WriteStartLineAttr(nullptr, 2); }},
      {"attr 81", [] { return WriteAttr81(nullptr, 2); }},
      {"attr 81 array", [] { return WriteAttr81Array(nullptr, awValues, 23); }},
  };
  for (const auto& c : aAttrs) {
    RunWithFake(FailMode::None, 0, c.fnWrite);
    EXPECT_EQ(1u, g_fake.asCalls.size()) << c.pszWhat;
  }
}

TEST(PclxlOutputFailure, SessionWritesStopNowhereWhenOneWriteFails) {
  // The later items still go out after an early failure: callers never stop.
  RunWithFake(FailMode::OnlyCall, 1, [] { return WriteBeginSession(nullptr, 0, 600, 600); });
  EXPECT_EQ(Hex(Bytes("F8 86 D1 58 02 58 02 F8 89 41")), Hex(g_fake.sAccepted));
}

// Every writer, called with the real standard output unusable, in a child.
void CallEveryWriterAndExit(bool bExpectRefusals) {
  static const uint16_t awValues[3] = {1, 2, 3};
  int nFailures = 0;
  nFailures += WriteUByte(nullptr, 1) != 0;
  nFailures += WriteUInt32(nullptr, 1) != 0;
  nFailures += WriteReal32Box(nullptr, 1, 2, 3, 4) != 0;
  nFailures += WriteUInt16Array(nullptr, awValues, 3) != 0;
  nFailures += WriteEmbeddedData(nullptr, 3, "abc") != 0;
  nFailures += SinkWrite(nullptr, "abc", 3) != 0;
  int nOnes = WriteUEL(nullptr) + WriteStreamHeader(nullptr, "") + WriteOperator(nullptr, 0x41) +
              WriteOrientationAttr(nullptr, 0) + WriteAttr81Array(nullptr, awValues, 3) +
              WriteBeginSession(nullptr, 0, 600, 600) + SinkFlush();
  WriteSetPageOrigin(nullptr, 40000, -40000);
  const bool bOk = nOnes == 7 && (!bExpectRefusals || nFailures == 0);
  _exit(bOk ? 0 : 1);
}

TEST(PclxlOutputFailureDeathTest, FullStandardOutputNeitherCrashesNorReportsSuccess) {
  EXPECT_EXIT(
      {
        fflush(stdout);
        const int fd = open("/dev/full", O_WRONLY);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(2);
        setvbuf(stdout, nullptr, _IONBF, 0);
        CallEveryWriterAndExit(true);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(PclxlOutputFailureDeathTest, ClosedStandardOutputNeitherCrashesNorReportsSuccess) {
  EXPECT_EXIT(
      {
        fflush(stdout);
        close(STDOUT_FILENO);
        setvbuf(stdout, nullptr, _IONBF, 0);
        CallEveryWriterAndExit(true);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
