// RunPrintJob as a new front end uses it, and a sink that fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "pclxl/pclxl_sink.h"
#include "pipeline/print_job.h"
#include "tests/common/capture_output.h"
#include "tools/jobview/job_reader.h"

namespace {

// ---- A whole front end: settings, a page source and a sink. ----------------
struct GradientPages {
  int nLeft = 2;
};

int NextGradient(void* pContext) {
  GradientPages* pPages = static_cast<GradientPages*>(pContext);
  return pPages->nLeft-- > 0 ? 1 : 0;
}

size_t ReadGradient(void*, const PageBuffer* pLines, const CancelCheck*) {
  for (int32_t i = 0; i < pLines->nLines; ++i) {
    const int32_t y = pLines->nFirstLine + i;
    for (int32_t x = 0; x < pLines->nWidth * 3; ++x) {
      pLines->pData[pLines->nStride * i + x] = static_cast<uint8_t>((x + y) & 0xFF);
    }
  }
  return pLines->nStride * static_cast<size_t>(pLines->nLines);
}

JobSettings SmallA4Job() {
  JobSettings settings;
  settings.eClass = PrintClass::Normal;
  settings.Geometry = PageGeometry{9, 595, 842, 160, 100, 830, 583, 12, 12};
  return settings;
}

std::vector<uint8_t> PrintGradientJob(const JobSettings& settings, JobResult* pResult) {
  GradientPages pages;
  PageSource source{&pages, NextGradient, ReadGradient};
  std::vector<uint8_t> abyJob;
  PclSink sink;
  InitMemorySink(&sink, &abyJob);
  RunPrintJob(settings, source, &sink, CancelCheck{}, nullptr, pResult);
  return abyJob;
}
// ---- end of the front end. ---------------------------------------------------

TEST(PrintJob, FrontEndOfItsOwnPrintsAValidJob) {
  JobResult result;
  std::vector<uint8_t> abyJob;
  qxtest::CaptureStderr([&] { abyJob = PrintGradientJob(SmallA4Job(), &result); });
  EXPECT_EQ(result.nStatus, 0);
  EXPECT_EQ(result.nPages, 2);
  EXPECT_EQ(result.nPagesSent, 2);
  JobView view;
  std::vector<PageView> aPages;
  EXPECT_EQ(ReadJob(abyJob.data(), abyJob.size(), &view,
                    [&](const PageView& page) { aPages.push_back(page); }), 0);
  ASSERT_EQ(aPages.size(), 2u);
  EXPECT_EQ(aPages[0].sMediaSize, "A4");
  EXPECT_TRUE(aPages[1].bImage);
  EXPECT_GT(aPages[1].aPlanes[0].nBlocks + aPages[1].aPlanes[1].nBlocks, 0u);
}

// Refuses the N-th hand-on with ENOSPC, as a full disk does.
struct FailingOutput {
  int nCalls = 0;
  int nFailAt = 0;
  std::vector<uint8_t> abyTaken;
};

int FailOnNth(void* pContext, const uint8_t* pBytes, size_t nLength) {
  FailingOutput* pOut = static_cast<FailingOutput*>(pContext);
  if (++pOut->nCalls == pOut->nFailAt) return ENOSPC;
  pOut->abyTaken.insert(pOut->abyTaken.end(), pBytes, pBytes + nLength);
  return 0;
}

TEST(PrintJob, AFailedWriteEndsTheJobWithStatusOneAndTheCause) {
  // The sink hands on at the page ends and the trailer: the first call
  // carries the header and page 1, the second page 2, the third the trailer.
  for (const int nFailAt : {1, 2, 3}) {
    SCOPED_TRACE(nFailAt);
    GradientPages pages;
    PageSource source{&pages, NextGradient, ReadGradient};
    FailingOutput output;
    output.nFailAt = nFailAt;
    PclSink sink;
    InitCallbackSink(&sink, FailOnNth, &output);
    JobResult result;
    const std::string sErrors = qxtest::CaptureStderr(
        [&] { RunPrintJob(SmallA4Job(), source, &sink, CancelCheck{}, nullptr, &result); });
    EXPECT_EQ(result.nStatus, 1);
    EXPECT_EQ(result.nOutputError, ENOSPC);
    EXPECT_NE(sErrors.find("ERROR: The printer stream could not be written: " +
                           std::string(strerror(ENOSPC))),
              std::string::npos) << sErrors;
    EXPECT_EQ(sErrors.find("The printer is ready to print."), std::string::npos);
    EXPECT_EQ(output.nCalls, nFailAt) << "nothing is handed on after the failure";
  }
}

TEST(PrintJob, CancelledJobEndsWithPaddingAndTrailer) {
  JobSettings settings = SmallA4Job();
  GradientPages pages;
  PageSource source{&pages, NextGradient, ReadGradient};
  std::vector<uint8_t> abyJob;
  PclSink sink;
  InitMemorySink(&sink, &abyJob);
  bool bCancelled = true;
  const CancelCheck cancel{[](void* p) { return *static_cast<bool*>(p); }, &bCancelled};
  JobResult result;
  qxtest::CaptureStderr([&] { RunPrintJob(settings, source, &sink, cancel, nullptr, &result); });
  EXPECT_TRUE(result.bCancelled);
  EXPECT_EQ(result.nStatus, 0);
  EXPECT_EQ(result.nPagesSent, 0);
  const std::string sJob(abyJob.begin(), abyJob.end());
  const std::string sTrailer = std::string("\x49\x42") + "\x1B%-12345X\x1B%-12345X";
  ASSERT_GE(sJob.size(), kTerminationPadBytes + sTrailer.size());
  EXPECT_EQ(sJob.substr(sJob.size() - sTrailer.size()), sTrailer);
  EXPECT_EQ(sJob.substr(sJob.size() - sTrailer.size() - kTerminationPadBytes, kTerminationPadBytes),
            std::string(kTerminationPadBytes, '\0'));
}

}  // namespace
