// RunPrintJob as a new front end uses it, and a sink that fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <string>
#include <utility>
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

// ---- Copies from the spool file. -------------------------------------------
// Pages by kind: a gradient that differs from page to page, or white.
struct KindPages {
  std::vector<int> anKinds;   // per page: its seed, or -1 for white
  size_t nNext = 0;
  int nSeed = 0;
};

int NextKind(void* pContext) {
  KindPages* pPages = static_cast<KindPages*>(pContext);
  if (pPages->nNext == pPages->anKinds.size()) return 0;
  pPages->nSeed = pPages->anKinds[pPages->nNext++];
  return 1;
}

size_t ReadKind(void* pContext, const PageBuffer* pLines, const CancelCheck*) {
  const int nSeed = static_cast<const KindPages*>(pContext)->nSeed;
  for (int32_t i = 0; i < pLines->nLines; ++i) {
    const int32_t y = pLines->nFirstLine + i;
    uint8_t* pLine = pLines->pData + pLines->nStride * static_cast<size_t>(i);
    for (int32_t x = 0; x < pLines->nWidth * 3; ++x) {
      pLine[x] = nSeed < 0 ? 0xFF : static_cast<uint8_t>((x * (nSeed + 1) + 3 * y) & 0xFF);
    }
  }
  return pLines->nStride * static_cast<size_t>(pLines->nLines);
}

// The job's bytes, its time stamp masked.
std::string PrintKindJob(const JobSettings& settings, const std::vector<int>& anKinds,
                         JobResult* pResult) {
  KindPages pages;
  pages.anKinds = anKinds;
  PageSource source{&pages, NextKind, ReadKind};
  std::vector<uint8_t> abyJob;
  PclSink sink;
  InitMemorySink(&sink, &abyJob);
  qxtest::CaptureStderr([&] { RunPrintJob(settings, source, &sink, CancelCheck{}, nullptr, pResult); });
  std::string sJob(abyJob.begin(), abyJob.end());
  const std::string sStamp = "@PJL SET JOBTIME = \"";
  const size_t nAt = sJob.find(sStamp);
  if (nAt != std::string::npos) sJob.replace(nAt + sStamp.size(), 14, 14, 'X');
  return sJob;
}

// Later copies are packed from the coded lines the spool file kept, in
// either direction: the job is the same bytes as the one whose source
// offers the pages again (each page n times in a row, or the whole
// sequence n times), whichever way the sides run, blank pages skipped or
// not, at any thread count.
TEST(PrintJob, CopiesAreTheSameBytesAsThePagesOfferedAgain) {
  struct Case {
    const char* pszName;
    int16_t nCopies;
    bool bCollate;
    DuplexMode eDuplex;
    bool bReverse;
    bool bSkipBlank;
    int16_t nThreads;
    std::vector<int> anKinds;
  };
  const Case aCases[] = {
      {"uncollated", 3, false, DuplexMode::Off, false, false, 1, {0, 1}},
      {"uncollated, long edge", 3, false, DuplexMode::LongEdge, false, false, 3, {0, -1, 1}},
      {"uncollated, reversed", 2, false, DuplexMode::Off, true, false, 2, {0, 1}},
      {"uncollated, long edge reversed, blank skipped", 3, false, DuplexMode::LongEdge, true, true,
       3, {0, -1, 1}},
      {"collated, long edge", 2, true, DuplexMode::LongEdge, false, false, 1, {0, 1, -1, 2}},
      {"collated, long edge reversed", 3, true, DuplexMode::LongEdge, true, false, 8, {0, 1}},
      {"collated, reversed, blank skipped", 3, true, DuplexMode::Off, true, true, 3, {0, -1, 1}},
      {"collated, short edge", 2, true, DuplexMode::ShortEdge, false, false, 2, {0, 1}},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    JobSettings settings = SmallA4Job();
    settings.eDuplex = c.eDuplex;
    settings.bReverse = c.bReverse;
    settings.bSkipBlank = c.bSkipBlank;
    settings.nThreads = c.nThreads;
    std::vector<int> anAgain;
    for (int nCopy = 0; nCopy < c.nCopies && c.bCollate; ++nCopy) {
      anAgain.insert(anAgain.end(), c.anKinds.begin(), c.anKinds.end());
    }
    for (const int nKind : c.anKinds) {
      if (!c.bCollate) anAgain.insert(anAgain.end(), static_cast<size_t>(c.nCopies), nKind);
    }
    JobResult again;
    const std::string sAgain = PrintKindJob(settings, anAgain, &again);
    settings.nCopies = c.nCopies;
    settings.bCollate = c.bCollate;
    JobResult copies;
    const std::string sCopies = PrintKindJob(settings, c.anKinds, &copies);
    EXPECT_EQ(copies.nStatus, 0);
    EXPECT_EQ(copies.nPagesSent, again.nPagesSent);
    EXPECT_GT(copies.nPagesSent, 0);
    EXPECT_TRUE(sCopies == sAgain) << sCopies.size() << " bytes against " << sAgain.size();
  }
}

// ---- A job's message lines and what the front end hears. --------------------
// The test jobs name no dither-cache directory: the built-in screens serve.
const char* const kNoLutNotice = "Open LUT file 0600-k_cache13.bin failed!";

struct Heard {
  std::vector<std::pair<JobMessageLevel, std::string>> vMessages;
  int nPagesSent = 0;
};

void HearMessage(void* pContext, JobMessageLevel eLevel, const char* pszText) {
  static_cast<Heard*>(pContext)->vMessages.emplace_back(eLevel, pszText);
}

void HearPageSent(void* pContext, int) { ++static_cast<Heard*>(pContext)->nPagesSent; }

// A source of nPages gradient pages that counts the pages it gives; a page
// may end early.
struct CountedPages {
  int nPages = 0;
  int nGiven = 0;
  int32_t nShortLines = 0;  // lines each page lacks
};

int NextCounted(void* pContext) {
  CountedPages* pPages = static_cast<CountedPages*>(pContext);
  if (pPages->nGiven == pPages->nPages) return 0;
  ++pPages->nGiven;
  return 1;
}

size_t ReadCounted(void* pContext, const PageBuffer* pLines, const CancelCheck* pCancel) {
  const CountedPages* pPages = static_cast<const CountedPages*>(pContext);
  const size_t nBytes = ReadGradient(nullptr, pLines, pCancel);
  const int32_t nLast = pLines->nPageLines - pPages->nShortLines;
  if (pLines->nFirstLine + pLines->nLines <= nLast) return nBytes;
  const int32_t nKept = nLast > pLines->nFirstLine ? nLast - pLines->nFirstLine : 0;
  return pLines->nStride * static_cast<size_t>(nKept);
}

// Refuses the N-th hand-on with ENOSPC and notes how far the job was then.
struct WatchedOutput {
  int nCalls = 0;
  int nFailAt = 0;
  const CountedPages* pPages = nullptr;
  const Heard* pHeard = nullptr;
  int nGivenAtFailure = -1;   // pages the source had given
  int nSentAtFailure = -1;    // pages reported sent
};

int FailWatched(void* pContext, const uint8_t*, size_t) {
  WatchedOutput* pOut = static_cast<WatchedOutput*>(pContext);
  if (++pOut->nCalls != pOut->nFailAt) return 0;
  pOut->nGivenAtFailure = pOut->pPages->nGiven;
  pOut->nSentAtFailure = pOut->pHeard->nPagesSent;
  return ENOSPC;
}

TEST(PrintJob, AFailedWriteStopsTheJobAtOnce) {
  struct Case {
    const char* pszName;
    int nFailAt;        // the hand-on that fails
    int16_t nCopies;
    bool bCollate;
    bool bReverse;      // pages kept whole and sent bottom to top
    int16_t nThreads;
  };
  const Case aCases[] = {
      {"first hand-on", 1, 1, false, false, 1},
      {"later page, three threads", 6, 1, false, false, 3},
      {"pages kept whole", 5, 1, false, true, 2},
      {"uncollated copies", 4, 3, false, false, 1},
      {"collated copies", 7, 2, true, false, 2},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    JobSettings settings = SmallA4Job();
    settings.nCopies = c.nCopies;
    settings.bCollate = c.bCollate;
    settings.bReverse = c.bReverse;
    settings.nThreads = c.nThreads;
    CountedPages pages;
    pages.nPages = 40;
    PageSource source{&pages, NextCounted, ReadCounted};
    Heard heard;
    WatchedOutput output;
    output.nFailAt = c.nFailAt;
    output.pPages = &pages;
    output.pHeard = &heard;
    PclSink sink;
    InitCallbackSink(&sink, FailWatched, &output);
    JobEvents events;
    events.pContext = &heard;
    events.pfnPageSent = HearPageSent;
    events.pfnMessage = HearMessage;
    JobResult result;
    const std::string sErrors = qxtest::CaptureStderr(
        [&] { RunPrintJob(settings, source, &sink, CancelCheck{}, &events, &result); });
    EXPECT_EQ(result.nStatus, 1);
    EXPECT_EQ(result.nOutputError, ENOSPC);
    EXPECT_EQ(output.nCalls, c.nFailAt) << "nothing is handed on after the failure";
    ASSERT_GE(output.nGivenAtFailure, 1);
    EXPECT_EQ(pages.nGiven, output.nGivenAtFailure) << "no page is read after the failure";
    EXPECT_EQ(result.nPages, output.nGivenAtFailure);
    EXPECT_EQ(heard.nPagesSent, output.nSentAtFailure) << "no page is reported sent after it";
    EXPECT_EQ(result.nPagesSent, output.nSentAtFailure);
    // The job's own lines: the notice that the printer has no dither-cache
    // files, then the one error.
    const std::vector<std::pair<JobMessageLevel, std::string>> vWant = {
        {JobMessageLevel::Info, kNoLutNotice},
        {JobMessageLevel::Error,
         "The printer stream could not be written: " + std::string(strerror(ENOSPC))}};
    EXPECT_EQ(heard.vMessages, vWant);
    EXPECT_EQ(sErrors, "");
  }
}

// With the hook, every line goes there, level apart and text without prefix
// or newline; without it, standard error gets "LEVEL: text\n" for each.
TEST(PrintJob, MessagesGoToTheHookOrElseToStandardError) {
  struct Case {
    const char* pszName;
    int nPages;
    int32_t nShortLines;
    const char* pszThreads;  // QX_THREADS, null: unset
    bool bFailOutput;
    std::vector<std::pair<JobMessageLevel, std::string>> vWant;
  };
  const std::string sNoSpace = strerror(ENOSPC);
  const Case aCases[] = {
      {"a good job", 2, 0, nullptr, false,
       {{JobMessageLevel::Info, kNoLutNotice},
        {JobMessageLevel::Info, "The printer is ready to print."}}},
      {"no page", 0, 0, nullptr, false, {{JobMessageLevel::Error, "No pages found!"}}},
      {"a page ending early", 1, 30, nullptr, false,
       {{JobMessageLevel::Info, kNoLutNotice},
        {JobMessageLevel::Warning,
         "Page 1 ended early: 30 of its 100 lines were missing and print white."},
        {JobMessageLevel::Info, "The printer is ready to print."}}},
      {"a thread count out of range", 1, 0, "65", false,
       {{JobMessageLevel::Warning, "QX_THREADS=65 is not a thread count from 1 to 64; ignored"},
        {JobMessageLevel::Info, kNoLutNotice},
        {JobMessageLevel::Info, "The printer is ready to print."}}},
      {"an output that fails", 2, 0, nullptr, true,
       {{JobMessageLevel::Info, kNoLutNotice},
        {JobMessageLevel::Error, "The printer stream could not be written: " + sNoSpace}}},
  };
  const char* const apszPrefix[] = {"ERROR: ", "WARNING: ", "INFO: "};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    if (c.pszThreads != nullptr) {
      setenv("QX_THREADS", c.pszThreads, 1);
    } else {
      unsetenv("QX_THREADS");
    }
    std::string sWantStderr;
    for (const auto& message : c.vWant) {
      sWantStderr += apszPrefix[static_cast<int>(message.first)] + message.second + "\n";
    }
    for (const bool bHook : {true, false}) {
      SCOPED_TRACE(bHook ? "hook" : "standard error");
      CountedPages pages;
      pages.nPages = c.nPages;
      pages.nShortLines = c.nShortLines;
      PageSource source{&pages, NextCounted, ReadCounted};
      std::vector<uint8_t> abyJob;
      FailingOutput output;
      output.nFailAt = 1;
      PclSink sink;
      if (c.bFailOutput) {
        InitCallbackSink(&sink, FailOnNth, &output);
      } else {
        InitMemorySink(&sink, &abyJob);
      }
      Heard heard;
      JobEvents events;
      events.pContext = &heard;
      if (bHook) events.pfnMessage = HearMessage;
      JobSettings settings = SmallA4Job();
      settings.nThreads = 0;
      const std::string sErrors = qxtest::CaptureStderr(
          [&] { RunPrintJob(settings, source, &sink, CancelCheck{}, &events, nullptr); });
      EXPECT_EQ(sErrors, bHook ? "" : sWantStderr);
      const std::vector<std::pair<JobMessageLevel, std::string>> vNone;
      EXPECT_EQ(heard.vMessages, bHook ? c.vWant : vNone);
    }
  }
  unsetenv("QX_THREADS");
}

// A source that offers no page once the job is cancelled, as the front ends'
// sources do: cancelled before its first page the job writes nothing and
// ends as cancelled, not as a job without pages.
TEST(PrintJob, CancelledBeforeTheFirstPageEndsAsCancelled) {
  for (const bool bCancelled : {true, false}) {
    SCOPED_TRACE(bCancelled ? "cancelled" : "not cancelled");
    bool bFlag = bCancelled;
    const CancelCheck cancel{[](void* p) { return *static_cast<bool*>(p); }, &bFlag};
    PageSource source{nullptr, [](void*) { return 0; }, ReadGradient};
    std::vector<uint8_t> abyJob;
    PclSink sink;
    InitMemorySink(&sink, &abyJob);
    Heard heard;
    JobEvents events;
    events.pContext = &heard;
    events.pfnMessage = HearMessage;
    JobResult result;
    RunPrintJob(SmallA4Job(), source, &sink, cancel, &events, &result);
    EXPECT_EQ(result.bCancelled, bCancelled);
    EXPECT_EQ(result.nStatus, bCancelled ? 0 : 1);
    EXPECT_EQ(result.nPages, 0);
    EXPECT_TRUE(abyJob.empty());
    using Messages = decltype(heard.vMessages);
    const Messages vWant =
        bCancelled ? Messages{} : Messages{{JobMessageLevel::Error, "No pages found!"}};
    EXPECT_EQ(heard.vMessages, vWant);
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
