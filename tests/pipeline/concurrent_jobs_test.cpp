// Two jobs of different settings printed at once on two threads, as two
// printers of the printer application do: each job's bytes and message
// lines must be those it has alone.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pclxl/pclxl_sink.h"
#include "pipeline/print_job.h"

namespace {

// Pages with ink in every plane: colour ramps across, a grey ramp down.
struct RampPages {
  int nLeft = 0;
};

int NextRamp(void* pContext) {
  RampPages* pPages = static_cast<RampPages*>(pContext);
  return pPages->nLeft-- > 0 ? 1 : 0;
}

size_t ReadRamp(void*, const PageBuffer* pLines, const CancelCheck*) {
  for (int32_t i = 0; i < pLines->nLines; ++i) {
    const int32_t y = pLines->nFirstLine + i;
    uint8_t* pRow = pLines->pData + pLines->nStride * static_cast<size_t>(i);
    for (int32_t x = 0; x < pLines->nWidth; ++x) {
      pRow[3 * x] = static_cast<uint8_t>(x * 255 / pLines->nWidth);
      pRow[3 * x + 1] = static_cast<uint8_t>(y * 255 / pLines->nPageLines);
      pRow[3 * x + 2] = static_cast<uint8_t>((x + 2 * y) & 0xFF);
    }
  }
  return pLines->nStride * static_cast<size_t>(pLines->nLines);
}

struct JobCase {
  const char* pszName;
  JobSettings Settings;
  int nPages;
  const char* pszCacheFile;  // the first dither-cache file the job looks for
  int nPagesSent = 0;        // 0: nPages
};

JobSettings BaseJob() {
  JobSettings settings;
  settings.Geometry = PageGeometry{9, 595, 842, 480, 300, 830, 583, 12, 12};
  return settings;
}

std::vector<JobCase> TwoJobs() {
  JobCase colour{"normal colour, toner save", BaseJob(), 3, "0600-k-TS_cache13.bin"};
  colour.Settings.eClass = PrintClass::Normal;
  colour.Settings.eColour = ColourMode::Colour;
  colour.Settings.bTonerSave = true;
  colour.Settings.nThreads = 2;
  JobCase mono{"fine monochrome", BaseJob(), 2, "capt-k_cache13.bin"};
  mono.Settings.eClass = PrintClass::Fine;
  mono.Settings.eColour = ColourMode::Mono;
  mono.Settings.nThreads = 3;
  // Backs sent bottom to top, coded as they are read; two uncollated copies
  // from the spool file, each page's second copy on the other side.
  JobCase duplex{"long-edge two-sided copies", BaseJob(), 3, "0600-k_cache13.bin", 6};
  duplex.Settings.eClass = PrintClass::Normal;
  duplex.Settings.eDuplex = DuplexMode::LongEdge;
  duplex.Settings.nCopies = 2;
  duplex.Settings.nThreads = 3;
  return {colour, mono, duplex};
}

struct JobOutput {
  std::vector<uint8_t> abyJob;
  JobResult Result;
  std::vector<std::string> vMessages;  // "level text"
};

void KeepMessage(void* pContext, JobMessageLevel eLevel, const char* pszText) {
  static_cast<JobOutput*>(pContext)->vMessages.push_back(
      std::to_string(static_cast<int>(eLevel)) + " " + pszText);
}

// The job's bytes with the clock time of the JOBTIME line masked.
std::vector<uint8_t> MaskJobTime(std::vector<uint8_t> abyJob) {
  static const std::string kTag = "@PJL SET JOBTIME = \"";
  const std::string sJob(abyJob.begin(), abyJob.end());
  const size_t nAt = sJob.find(kTag);
  if (nAt != std::string::npos && nAt + kTag.size() + 14 <= abyJob.size()) {
    for (size_t i = 0; i < 14; ++i) abyJob[nAt + kTag.size() + i] = 'X';
  }
  return abyJob;
}

JobOutput PrintJob(const JobCase& job) {
  JobOutput out;
  RampPages pages;
  pages.nLeft = job.nPages;
  const PageSource source{&pages, NextRamp, ReadRamp};
  PclSink sink;
  InitMemorySink(&sink, &out.abyJob);
  JobEvents events;
  events.pContext = &out;
  events.pfnMessage = KeepMessage;
  RunPrintJob(job.Settings, source, &sink, CancelCheck{}, &events, &out.Result);
  out.abyJob = MaskJobTime(std::move(out.abyJob));
  return out;
}

TEST(ConcurrentJobs, EachJobPrintsTheBytesItPrintsAlone) {
  const std::vector<JobCase> vJobs = TwoJobs();
  std::vector<JobOutput> vAlone;
  for (const JobCase& job : vJobs) vAlone.push_back(PrintJob(job));
  ASSERT_NE(vAlone[0].abyJob, vAlone[1].abyJob);
  for (size_t i = 0; i < vJobs.size(); ++i) {
    ASSERT_EQ(vAlone[i].Result.nStatus, 0) << vJobs[i].pszName;
    ASSERT_EQ(vAlone[i].Result.nPagesSent,
              vJobs[i].nPagesSent != 0 ? vJobs[i].nPagesSent : vJobs[i].nPages)
        << vJobs[i].pszName;
    const std::vector<std::string> vWant = {
        "2 Open LUT file " + std::string(vJobs[i].pszCacheFile) + " failed!",
        "2 The printer is ready to print."};
    ASSERT_EQ(vAlone[i].vMessages, vWant) << vJobs[i].pszName;
  }

  constexpr int kRounds = 4;
  for (int nRound = 0; nRound < kRounds; ++nRound) {
    SCOPED_TRACE(testing::Message() << "round " << nRound);
    std::vector<JobOutput> vTogether(vJobs.size());
    std::vector<std::thread> vThreads;
    for (size_t i = 0; i < vJobs.size(); ++i) {
      vThreads.emplace_back([&, i] { vTogether[i] = PrintJob(vJobs[i]); });
    }
    for (std::thread& thread : vThreads) thread.join();
    for (size_t i = 0; i < vJobs.size(); ++i) {
      EXPECT_EQ(vTogether[i].Result.nStatus, 0) << vJobs[i].pszName;
      EXPECT_EQ(vTogether[i].vMessages, vAlone[i].vMessages) << vJobs[i].pszName;
      EXPECT_TRUE(vTogether[i].abyJob == vAlone[i].abyJob)
          << vJobs[i].pszName << ": " << vTogether[i].abyJob.size() << " bytes, alone "
          << vAlone[i].abyJob.size();
    }
  }
}

}  // namespace
