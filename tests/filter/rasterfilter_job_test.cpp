// End-to-end runs of rasterfilter: copies and their order, the spool file,
// blank-page skipping, exit statuses and messages, SIGTERM during a page.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/common/capture_output.h"
#include "tests/filter/expected_stream.h"
#include "tests/filter/filter_fixture.h"

namespace qxtest {
namespace {

// Seconds the tests wait for the filter to sleep in a read.
constexpr int kStallTimeoutMs = 20000;

// Mono at normal resolution, the base that most runs extend with Plus.
const std::vector<std::string> kMonoNormal = {"QXMonoColor=Mono", "QXResolution=Normal"};

// The first list is taken by value, so appending never changes kMonoNormal.
std::vector<std::string> Plus(std::vector<std::string> asLines,
                              const std::vector<std::string>& asMore) {
  asLines.insert(asLines.end(), asMore.begin(), asMore.end());
  return asLines;
}

// StartLine values of the ReadImage blocks, in stream order: the page line
// of each block's first line.
std::vector<int> BlockStartLines(const std::string& sOut) {
  const std::string sTail = Bytes("C0 01 F8 65");
  std::vector<int> anLines;
  // A block is matched by fixed bytes at offsets 0, 3, 4, 5, 8 and 9 plus a four-byte tail at
  // offsets 10 to 13. The scan therefore stops once fewer than 14 bytes remain.
  for (size_t i = 0; i + 14 <= sOut.size(); ++i) {
    const auto by = [&](size_t n) { return static_cast<unsigned char>(sOut[i + n]); };
    if (by(0) == 0xC1 && by(3) == 0xF8 && by(4) == 0x6D && by(5) == 0xC1 && by(8) == 0xF8 &&
        by(9) == 0x63 && sOut.compare(i + 10, 4, sTail) == 0) {
      // The start line is bytes 1 and 2 read low byte first, so 05 00 gives 5 and 32 00 gives 50.
      anLines.push_back(by(1) | (by(2) << 8));
    }
  }
  return anLines;
}

// Pages begun in the stream: BeginPage followed by the page origin.
int CountPages(const std::string& sOut) {
  const std::string sBegin = Bytes("43 D3 64 00 64 00 F8 2A 75");
  int nCount = 0;
  for (size_t nPos = sOut.find(sBegin); nPos != std::string::npos;
       nPos = sOut.find(sBegin, nPos + 1)) {
    ++nCount;
  }
  return nCount;
}

std::vector<std::string> ListDir(const std::string& sDir) {
  std::vector<std::string> asNames;
  DIR* pDir = opendir(sDir.c_str());
  // A directory that cannot be opened yields an empty list, so an "empty" spool directory check
  // also passes when it is missing.
  if (pDir == nullptr) return asNames;
  while (const dirent* pEntry = readdir(pDir)) {
    const std::string sName = pEntry->d_name;
    if (sName != "." && sName != "..") asNames.push_back(sName);
  }
  closedir(pDir);
  return asNames;
}

bool IsSpoolName(const std::string& sName) {
  // A spool name is exactly 13 lowercase hexadecimal digits.
  return sName.size() == 13 && sName.find_first_not_of("0123456789abcdef") == std::string::npos;
}

using RasterFilterJob = FilterFixture;

// ---- copies -------------------------------------------------------------

TEST_F(RasterFilterJob, UncollatedCopiesSendEveryPageItsCopiesInARow) {
  const FilterRunResult result =
      Run(Plus(kMonoNormal, {"Copies=3", "Collate=OFF"}), MakePage({5}) + MakePage({50}));
  ASSERT_EQ(result.nExitStatus, 0) << result.sErr;
  // Each page's block appears three times before the next page's block does.
  EXPECT_EQ(BlockStartLines(result.sOut), (std::vector<int>{5, 5, 5, 50, 50, 50}));
  EXPECT_EQ(CountPages(result.sOut), 6);
  EXPECT_TRUE(ListDir(m_sSpoolDir).empty());
}

TEST_F(RasterFilterJob, CollatedCopiesSendTheWholeSequenceAgain) {
  const FilterRunResult result =
      Run(Plus(kMonoNormal, {"Copies=3", "Collate=ON"}), MakePage({5}) + MakePage({50}));
  ASSERT_EQ(result.nExitStatus, 0) << result.sErr;
  // The whole two-page sequence repeats, so the lines alternate.
  EXPECT_EQ(BlockStartLines(result.sOut), (std::vector<int>{5, 50, 5, 50, 5, 50}));
  EXPECT_EQ(CountPages(result.sOut), 6);
  EXPECT_TRUE(ListDir(m_sSpoolDir).empty());
}

TEST_F(RasterFilterJob, OnePassPerPageWhenCopiesBelowTwo) {
  // Zero, negative and one copies all give a single pass with no repetition.
  const std::vector<std::vector<std::string>> aCases = {{"Copies=0"}, {"Copies=-2"}, {"Copies=1"}};
  for (const auto& asCase : aCases) {
    SCOPED_TRACE(asCase[0]);
    const FilterRunResult result = Run(Plus(kMonoNormal, asCase), MakePage({5}) + MakePage({50}));
    ASSERT_EQ(result.nExitStatus, 0) << result.sErr;
    EXPECT_EQ(BlockStartLines(result.sOut), (std::vector<int>{5, 50}));
    EXPECT_EQ(CountPages(result.sOut), 2);
  }
}

// ---- spool file ---------------------------------------------------------

TEST_F(RasterFilterJob, EachPageHasItsOwnSpoolFileOnlyWhileItIsSent) {
  FilterRunOptions options = Options(Plus(kMonoNormal, {"Copies=2"}), "");
  // Options places the input file last, so dropping it makes the filter read standard input.
  options.asArgs.pop_back();   // pages come through standard input
  PipedFilter filter(options, m_dir.Path());
  const std::string sPage1 = MakePage({5});
  const std::string sPage2 = MakePage({50});

  // Part of page 1. Once the filter sleeps in a read, exactly one spool file must exist, with a
  // 13-hex-digit name and permission bits 0600.
  filter.Feed(sPage1.substr(0, 5000));
  ASSERT_TRUE(filter.WaitUntilStalled(kStallTimeoutMs));
  const std::vector<std::string> asFirst = ListDir(m_sSpoolDir);
  ASSERT_EQ(asFirst.size(), 1u);
  EXPECT_TRUE(IsSpoolName(asFirst[0])) << asFirst[0];
  struct stat st {};
  ASSERT_EQ(stat((m_sSpoolDir + "/" + asFirst[0]).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The rest of page 1 plus the start of page 2. Exactly one file must then exist again under a
  // different name, so page 1's file is gone.
  filter.Feed(sPage1.substr(5000) + sPage2.substr(0, 5000));
  ASSERT_TRUE(filter.WaitUntilStalled(kStallTimeoutMs));
  const std::vector<std::string> asSecond = ListDir(m_sSpoolDir);
  ASSERT_EQ(asSecond.size(), 1u);
  EXPECT_NE(asSecond[0], asFirst[0]);

  filter.Feed(sPage2.substr(5000));
  // Finish closes the input, so the filter sees the end of page 2 and of the job.
  const FilterRunResult result = filter.Finish();
  ASSERT_EQ(result.nExitStatus, 0) << result.sErr;
  EXPECT_EQ(BlockStartLines(result.sOut), (std::vector<int>{5, 5, 50, 50}));
  EXPECT_TRUE(ListDir(m_sSpoolDir).empty());
}

TEST_F(RasterFilterJob, SpoolFileThatCannotBeCreatedPrintsEveryPageOnceAndFails) {
  // TMPDIR points at a directory that does not exist, or at a path of 1101 bytes. Both must fail
  // the same way, with no file made elsewhere.
  const std::vector<std::pair<const char*, std::string>> aCases = {
      {"missing directory", m_dir.File("no-such-dir")},
      {"path longer than its buffer", "/" + std::string(1100, 'd')},
  };
  for (const auto& tmpCase : aCases) {
    SCOPED_TRACE(tmpCase.first);
    FilterRunOptions options =
        Options(Plus(kMonoNormal, {"Copies=2"}), MakePage({5}) + MakePage({50}));
    options.aEnv.push_back({"TMPDIR", tmpCase.second});
    const FilterRunResult result = Run(options);
    EXPECT_EQ(result.nExitStatus, 1);
    EXPECT_EQ(result.sErr, "ERROR: Unable to create a temporay file\n");
    // Copies=2 cannot be honoured, so each page goes out once. The stream still ends with the
    // 20-byte trailer, and the status is 1.
    EXPECT_EQ(BlockStartLines(result.sOut), (std::vector<int>{5, 50}));
    EXPECT_EQ(result.sOut.substr(result.sOut.size() - 20), JobTrailer());
  }
}

// The spool file keeps a page's coded lines, compressed: a page of noise
// keeps hundreds of bytes, far over a limit of 150 bytes, so its first
// write fails, whichever way the pages run and whichever copies are made,
// while the one error line (86 bytes) fits. The job goes to a pipe, out of
// the limit's reach.
TEST_F(RasterFilterJob, FullDiskDropsTheSpoolFileAndPrintsEveryPageOnce) {
  const std::vector<std::pair<const char*, std::vector<std::string>>> aCases = {
      {"uncollated", {"Copies=2"}},
      {"collated, reversed", {"Copies=2", "Collate=ON", "QXReverse=ON"}},
      {"uncollated, long-edge two-sided", {"Copies=3", "QXDuplex=DuplexNoTumble"}},
  };
  // Grey noise: every line screens to bytes of its own.
  std::string sNoise = MakePage();
  // A linear congruential step fills only the last kPageBytes bytes, the raster, with the top byte
  // of each state. The header stays intact and the noise is the same on every run.
  uint32_t nSeed = 12345;
  for (size_t i = sNoise.size() - static_cast<size_t>(kPageBytes); i < sNoise.size(); ++i) {
    nSeed = nSeed * 1103515245u + 12345u;
    sNoise[i] = static_cast<char>(nSeed >> 24);
  }
  for (const auto& spoolCase : aCases) {
    SCOPED_TRACE(spoolCase.first);
    FilterRunOptions options = Options(Plus(kMonoNormal, spoolCase.second), sNoise + sNoise);
    // The 150-byte limit lets the single error line of 86 bytes through, but not a page of noise.
    options.nFileSizeLimit = 150;
    options.eOutput = FilterOutput::Pipe;
    const FilterRunResult result = Run(options);
    EXPECT_EQ(result.nExitStatus, 1);
    EXPECT_EQ(result.sErr,
              "ERROR: Writing raster data to temporary file failed,just ONE copy will be "
              "printed!\n");
    // Two input pages, each sent exactly once, whatever the copies, order or duplex setting.
    EXPECT_EQ(CountPages(result.sOut), 2);
    ASSERT_GE(result.sOut.size(), 20u);
    EXPECT_EQ(result.sOut.substr(result.sOut.size() - 20), JobTrailer());
    EXPECT_TRUE(ListDir(m_sSpoolDir).empty());
  }
}

TEST_F(RasterFilterJob, PageWithoutRasterAndCopiesSendsNoPage) {
  // A valid header with no raster after it. Reading pixels fails, no page is begun, and the status
  // is still 0.
  const FilterRunResult result =
      Run({"Copies=2"}, "P6\n" + std::to_string(kPageWidth) + " 100\n255\n");
  EXPECT_EQ(result.nExitStatus, 0);
  EXPECT_EQ(result.sErr,
            "ERROR:   Reading pixels failed\n"
            "INFO: The printer is ready to print.\n");
  // No page begin, so no page end either: header and trailer only.
  EXPECT_EQ(Hex(MaskJobTime(result.sOut)), Hex(JobHeader(kPjlAutoFine) + JobTrailer()));
  EXPECT_TRUE(ListDir(m_sSpoolDir).empty());
}

// ---- blank pages --------------------------------------------------------

TEST_F(RasterFilterJob, BlankPagesAreSkippedInEveryCopyOnlyWhenAskedFor) {
  // Page 2 is blank. With skipping, two pages times three copies gives 6 page begins. Without it,
  // three times three gives 9.
  const std::string sPages = MakePage({5}) + MakePage() + MakePage({50});
  const FilterRunResult skipped = Run(Plus(kMonoNormal, {"Copies=3", "QXSkipBlank=ON"}), sPages);
  ASSERT_EQ(skipped.nExitStatus, 0) << skipped.sErr;
  EXPECT_EQ(CountPages(skipped.sOut), 6);
  EXPECT_EQ(BlockStartLines(skipped.sOut), (std::vector<int>{5, 5, 5, 50, 50, 50}));

  const FilterRunResult kept = Run(Plus(kMonoNormal, {"Copies=3", "QXSkipBlank=OFF"}), sPages);
  ASSERT_EQ(kept.nExitStatus, 0) << kept.sErr;
  EXPECT_EQ(CountPages(kept.sOut), 9);
}

TEST_F(RasterFilterJob, JobOfBlankPagesSendsOnlyHeaderAndTrailer) {
  // Every page is blank, so no page begin is written, only the header and trailer.
  const FilterRunResult result = Run({"QXSkipBlank=ON"}, MakePage() + MakePage());
  ASSERT_EQ(result.nExitStatus, 0) << result.sErr;
  EXPECT_EQ(Hex(MaskJobTime(result.sOut)), Hex(JobHeader(kPjlAutoFine) + JobTrailer()));
}

TEST_F(RasterFilterJob, NearlyWhitePageIsPrinted) {
  std::string sPage = MakePage();
  // The last raster byte, one step below white, is enough to keep the page from being skipped.
  sPage.back() = '\xFE';
  const FilterRunResult result = Run(Plus(kMonoNormal, {"QXSkipBlank=ON"}), sPage);
  ASSERT_EQ(result.nExitStatus, 0) << result.sErr;
  EXPECT_EQ(CountPages(result.sOut), 1);
}

// An output that cannot be written stops the job at the first failed write:
// the pages after it stay unread, one ERROR line names the cause, status 1.
TEST_F(RasterFilterJob, UnwritableOutputStopsTheJobAtTheFirstFailedWrite) {
  constexpr int kPages = 30;
  std::string sPages;
  // Thirty pages, each with marks at two lines. The input is therefore many pages longer than what
  // is read before the first failed flush.
  for (int i = 0; i < kPages; ++i) sPages += MakePage({i % kPageHeight, 50});
  const long nPageSize = static_cast<long>(MakePage().size());
  const struct {
    const char* pszName;
    FilterOutput eOutput;
    int nErrno;
  } aCases[] = {{"/dev/full", FilterOutput::DevFull, ENOSPC},
                {"closed pipe", FilterOutput::ClosedPipe, EPIPE}};
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.pszName);
    FilterRunOptions options = Options(kMonoNormal, "");
    options.asArgs.pop_back();  // the pages come on standard input
    // Input comes from a file on standard input, so nInputRead can report the offset the filter
    // reached.
    options.sStdinPath = WriteInput(sPages);
    options.eOutput = c.eOutput;
    const FilterRunResult result = Run(options);
    EXPECT_EQ(result.nExitStatus, 1) << result.sErr;
    // DropDitherNotices removes other notice lines. Exactly one line must remain, with the
    // strerror text for ENOSPC or EPIPE.
    EXPECT_EQ(DropDitherNotices(result.sErr),
              std::string("ERROR: The printer stream could not be written: ") +
                  strerror(c.nErrno) + "\n");
    // The first flush, inside page 1, fails: nothing after it is read.
    EXPECT_GT(result.nInputRead, 0);
    EXPECT_LT(result.nInputRead, nPageSize) << "of " << kPages * nPageSize;
  }
}

// ---- exit statuses and messages -------------------------------------------

struct StatusCase {
  const char* pszName;
  // pfnSetup edits the options or the scratch files before the run. pfnPath is null whenever sErr
  // holds no "%s".
  void (*pfnSetup)(FilterFixture*, FilterRunOptions*);
  int nStatus;
  std::string sErr;   // "%s" stands for the path given by pfnPath
  std::string (*pfnPath)(FilterFixture*);
};

void PrintTo(const StatusCase& c, std::ostream* pOut) {
  *pOut << c.pszName;
}

class RasterFilterStatus : public FilterFixture, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(RasterFilterStatus, ExitsWithItsStatusAndMessageAndNoOutput) {
  const StatusCase& c = GetParam();
  FilterRunOptions options = Options({}, MakePage());
  c.pfnSetup(this, &options);
  const FilterRunResult result = Run(options);
  std::string sErr = c.sErr;
  const size_t nPos = sErr.find("%s");
  // Only the first "%s" is replaced with the path.
  if (nPos != std::string::npos) sErr.replace(nPos, 2, c.pfnPath(this));
  EXPECT_EQ(result.nExitStatus, c.nStatus);
  EXPECT_EQ(result.sErr, sErr);
  // Every one of these failures happens before any byte is written to standard output.
  EXPECT_EQ(result.sOut, "");
}

void WritePaperList(FilterFixture* pFix, const std::string& sText) {
  pFix->m_dir.Write("paperlist", sText);
}

std::string RcPath(FilterFixture* pFix) {
  return pFix->m_dir.File("missing-rc");
}
std::string PaperListPath(FilterFixture* pFix) {
  return pFix->m_dir.File("missing-paperlist");
}
std::string ImagingAreaPath(FilterFixture* pFix) {
  return pFix->m_dir.File("empty") + "/QX7E/inf/ImagingArea";
}
std::string LongRootPath(FilterFixture* pFix) {
  return pFix->m_dir.File(std::string(1100, 'r')) + "/QX7E/inf/ImagingArea";
}

// Paper list faults are reported as "paperinf" in the text, with status 6 for format and 7 for a
// missing entry.
const std::string kBadFormat = "Error: A4 :invalid format found in paperinf !!\n";
const std::string kNotFound = "Error: A4: paper info not found in paperinf !!\n";

// The status groups are: 2 for a malformed command line, 1 for a file that cannot be opened or a
// job with no pages, 5 for a printer name of ".", ".." or one with '/', and 6, 7, 13 and 14 for
// the paper files. The setups index asArgs as Options lays them out: 1 is the paper list and 3 is
// the rc file. An unknown option such as "-x" takes the input file's place and fails to open.
INSTANTIATE_TEST_SUITE_P(
    Statuses, RasterFilterStatus,
    ::testing::Values(
        StatusCase{"NoArguments", [](FilterFixture*, FilterRunOptions* p) { p->asArgs.clear(); },
                   2, "Error: invalid option !!\n", nullptr},
        StatusCase{"OptionInLastPositionHasNoValue",
                   [](FilterFixture* f, FilterRunOptions* p) {
                     // "-pi" as the last argument has no value after it.
                     p->asArgs = {"-rc", f->WriteRc({}), "-pi"};
                   },
                   2, "Error: invalid option !!\n", nullptr},
        StatusCase{"SecondInputFile",
                   [](FilterFixture*, FilterRunOptions* p) { p->asArgs.push_back("b"); }, 2,
                   "Error: b :invalid option !!\n", nullptr},
        StatusCase{"UnknownOptionIsTakenAsTheInputFile",
                   [](FilterFixture*, FilterRunOptions* p) { p->asArgs.back() = "-x"; }, 1,
                   "Error: -x :cannot open file !!\n", nullptr},
        StatusCase{"RcFileMissing",
                   [](FilterFixture* f, FilterRunOptions* p) { p->asArgs[3] = RcPath(f); }, 1,
                   "Error: %s :cannot open file !!\n", RcPath},
        StatusCase{"PrinterNameDotDot",
                   [](FilterFixture* f, FilterRunOptions*) { f->m_dir.Write("rc", "[..]\n"); }, 5,
                   "Error: invalid printer name at rc-file !!\n", nullptr},
        StatusCase{"PrinterNameDot",
                   [](FilterFixture* f, FilterRunOptions*) { f->m_dir.Write("rc", "[.]\n"); }, 5,
                   "Error: invalid printer name at rc-file !!\n", nullptr},
        StatusCase{"PrinterNameWithSlash",
                   [](FilterFixture* f, FilterRunOptions*) {
                     f->m_dir.Write("rc", "[../QX7E]\n");
                   },
                   5, "Error: invalid printer name at rc-file !!\n", nullptr},
        StatusCase{"PaperListMissing",
                   [](FilterFixture* f, FilterRunOptions* p) { p->asArgs[1] = PaperListPath(f); },
                   1, "Error: %s :cannot open file !!\n", PaperListPath},
        StatusCase{"PaperListEmpty",
                   [](FilterFixture* f, FilterRunOptions*) { WritePaperList(f, ""); }, 6,
                   kBadFormat, nullptr},
        StatusCase{"PaperListWithoutTheEntry",
                   [](FilterFixture* f, FilterRunOptions*) {
                     WritePaperList(f, "a b c d\nA4x 64 100\nA5: 64 100\n");
                   },
                   7, kNotFound, nullptr},
        StatusCase{"PaperListEntryMissingANumber",
                   [](FilterFixture* f, FilterRunOptions*) {
                     WritePaperList(f, "a b c d\nA4: 64\nA5: 64 100\n");
                   },
                   6, kBadFormat, nullptr},
        StatusCase{"RasterWiderThanTheImageStreamTakes",
                   [](FilterFixture* f, FilterRunOptions*) {
                     WritePaperList(f, "a b c d\nA4: 5761 100\n");
                   },
                   6, kBadFormat, nullptr},
        StatusCase{"RasterWidthZero",
                   [](FilterFixture* f, FilterRunOptions*) {
                     WritePaperList(f, "a b c d\nA4: 0 100\n");
                   },
                   6, kBadFormat, nullptr},
        StatusCase{"RasterHeightNegative",
                   [](FilterFixture* f, FilterRunOptions*) {
                     WritePaperList(f, "a b c d\nA4: 64 -1\n");
                   },
                   6, kBadFormat, nullptr},
        StatusCase{"RasterSizeThatOverflows",
                   [](FilterFixture* f, FilterRunOptions*) {
                     WritePaperList(f, "a b c d\nA4: 64 99999999999999999999\n");
                   },
                   6, kBadFormat, nullptr},
        StatusCase{"ImagingAreaMissing",
                   [](FilterFixture* f, FilterRunOptions* p) {
                     // The root exists but holds no printer directory, so the message names the
                     // full ImagingArea path below it.
                     mkdir(f->m_dir.File("empty").c_str(), 0700);
                     p->aEnv.push_back({"QX_PRINTERS_DIR", f->m_dir.File("empty")});
                   },
                   1, "Error: %s :cannot open file !!\n", ImagingAreaPath},
        StatusCase{"PrintersRootLongerThanAPathBufferIsNotCut",
                   [](FilterFixture* f, FilterRunOptions* p) {
                     // A root of 1100 characters: the message must carry the whole path that
                     // LongRootPath builds, not a shortened one.
                     p->aEnv.push_back({"QX_PRINTERS_DIR", f->m_dir.File(std::string(1100, 'r'))});
                   },
                   1, "Error: %s :cannot open file !!\n", LongRootPath},
        StatusCase{"ImagingAreaEntryWithThreeNumbers",
                   [](FilterFixture* f, FilterRunOptions*) {
                     f->m_dir.Write("printers/QX7E/inf/ImagingArea", "A4:\t12\t415\t583\n");
                   },
                   13, "Error: A4 :invalid format found in ImagingArea !!\n", nullptr},
        StatusCase{"PaperDimensionEntryWithOneNumber",
                   [](FilterFixture* f, FilterRunOptions*) {
                     f->m_dir.Write("printers/QX7E/inf/PaperDimension", "A4:\t595\n");
                   },
                   14, "Error: A4 :invalid format found in PaperDimension !!\n", nullptr},
        StatusCase{"PaperDimensionWithoutTheEntry",
                   [](FilterFixture* f, FilterRunOptions*) {
                     f->m_dir.Write("printers/QX7E/inf/PaperDimension", "A5:\t420\t595\n");
                   },
                   7, kNotFound, nullptr},
        StatusCase{"EmptyInput",
                   [](FilterFixture* f, FilterRunOptions* p) { p->asArgs.back() = f->WriteInput(""); },
                   1, "ERROR: No pages found!\n", nullptr},
        StatusCase{"MalformedFirstHeader",
                   [](FilterFixture* f, FilterRunOptions* p) {
                     // A bad first header gives the print-phase error followed by "No pages
                     // found", with status 1.
                     p->asArgs.back() = f->WriteInput("P5\n64 100\n255\n");
                   },
                   1, "Error: error occurred at print phase !!\nERROR: No pages found!\n", nullptr}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return info.param.pszName; });

TEST_F(RasterFilterJob, MalformedSecondHeaderEndsTheJobAfterTheFirstPage) {
  const FilterRunResult result =
      Run(kMonoNormal, MakePage({5}) + "P60\n64 100\n255\n" + std::string(kPageBytes, '\xFF'));
  EXPECT_EQ(result.nExitStatus, 0);
  EXPECT_EQ(result.sErr,
            "Error: error occurred at print phase !!\nINFO: The printer is ready to print.\n");
  EXPECT_EQ(BlockStartLines(result.sOut), std::vector<int>{5});
  EXPECT_EQ(result.sOut.substr(result.sOut.size() - 20), JobTrailer());
}

TEST_F(RasterFilterJob, HeaderWithoutRasterGetsNoPageEnd) {
  // Same as the copies case without Copies: header and trailer only, no page end.
  const FilterRunResult result = Run({}, "P6\n64 100\n255\n");
  EXPECT_EQ(result.nExitStatus, 0);
  EXPECT_EQ(result.sErr, "ERROR:   Reading pixels failed\nINFO: The printer is ready to print.\n");
  EXPECT_EQ(Hex(MaskJobTime(result.sOut)), Hex(JobHeader(kPjlAutoFine) + JobTrailer()));
}

TEST_F(RasterFilterJob, ShortPageIsFilledWithWhiteNotWithThePageBefore) {
  // The page memory is reused from page to page: the rows that a short last
  // page does not deliver print white (zero bytes would be black), not as
  // the rows that the first page left there.
  const int nRowBytes = kPageWidth * 3;
  const std::string sFirst = MakePage({5});
  // This is the header length (the page size less kPageBytes) plus 60 rows. With 100 lines a page,
  // 40 are missing, as the warning states.
  const std::string sShort = MakePage({50}).substr(0, MakePage().size() - kPageBytes + 60 * nRowBytes);
  // The same 40 rows supplied as 0xFF, white. Both runs must give identical streams.
  const std::string sFilled = sShort + std::string(kPageBytes - 60 * nRowBytes, '\xFF');
  const FilterRunResult shortRun = Run(kMonoNormal, sFirst + sShort);
  const FilterRunResult filledRun = Run(kMonoNormal, sFirst + sFilled);
  ASSERT_EQ(shortRun.nExitStatus, 0) << shortRun.sErr;
  ASSERT_EQ(filledRun.nExitStatus, 0) << filledRun.sErr;
  EXPECT_EQ(BlockStartLines(shortRun.sOut), (std::vector<int>{5, 50}));
  EXPECT_EQ(Hex(MaskJobTime(shortRun.sOut)), Hex(MaskJobTime(filledRun.sOut)));
  EXPECT_NE(shortRun.sErr.find("WARNING: Page 2 ended early: 40 of its 100 lines were missing "
                               "and print white.\n"),
            std::string::npos)
      << shortRun.sErr;
}

TEST_F(RasterFilterJob, OddRasterWidthsPrintInMonochromeAndColour) {
  // A6, JIS B6 and most envelopes of the sample printer have an odd raster
  // width; the line buffers and run table must serve them like any other.
  constexpr int kOddWidth = 63;
  // The paper list announces width 63 for A4, so the list agrees with the 63 x 100 page header.
  m_dir.Write("paperlist", "h1 h2 h3 h4\nA4: " + std::to_string(kOddWidth) + " 100\n");
  std::string sRaster(static_cast<size_t>(kOddWidth) * 3 * 100, '\xFF');
  // Every seventh byte is set to i % 251, so the rows hold varied values at odd offsets rather
  // than uniform white.
  for (size_t i = 0; i < sRaster.size(); i += 7) sRaster[i] = static_cast<char>(i % 251);
  const std::string sPage = "P6\n63 100\n255\n" + sRaster;
  // The three settings are mono at normal resolution, colour at normal resolution, and the default
  // colour fine.
  for (const auto& asRc : {kMonoNormal, std::vector<std::string>{"QXResolution=Normal"},
                           std::vector<std::string>{}}) {
    SCOPED_TRACE(asRc.empty() ? "colour fine" : asRc[0]);
    // Two pages, so the second runs after the first has used the buffers.
    const FilterRunResult result = Run(asRc, sPage + sPage);
    ASSERT_EQ(result.nExitStatus, 0) << result.sErr;
    EXPECT_EQ(result.sErr, "INFO: The printer is ready to print.\n");
    EXPECT_EQ(CountPages(result.sOut), 2);
    EXPECT_EQ(result.sOut.substr(result.sOut.size() - 20), JobTrailer());
  }
}

TEST_F(RasterFilterJob, PagesAreReadFromStandardInputWithoutAnInputFile) {
  FilterRunOptions options = Options({}, "");
  options.asArgs.pop_back();
  // Two white pages on standard input must give the same stream as two default pages from a file.
  options.sStdinPath = WriteInput(MakePage() + MakePage());
  const FilterRunResult result = Run(options);
  ASSERT_EQ(result.nExitStatus, 0) << result.sErr;
  EXPECT_EQ(Hex(MaskJobTime(result.sOut)),
            Hex(JobHeader(kPjlAutoFine) + BeginBytes(kPlainA4) + kImageFineColour + kPageEnd +
                BeginBytes(kPlainA4) + kImageFineColour + kPageEnd + JobTrailer()));
}

// ---- SIGTERM --------------------------------------------------------------

TEST_F(RasterFilterJob, TerminationWhileAPageIsReadPadsAndClosesTheJob) {
  struct Case {
    const char* pszName;
    int nWholePages;   // pages sent completely before the stall
  };
  // The signal comes either during the first page or after one whole page has been sent.
  for (const Case& c : {Case{"first page", 0}, Case{"second page", 1}}) {
    SCOPED_TRACE(c.pszName);
    FilterRunOptions options = Options({}, "");
    options.asArgs.pop_back();
    PipedFilter filter(options, m_dir.Path());
    std::string sInput;
    for (int i = 0; i < c.nWholePages; ++i) sInput += MakePage();
    // A few lines of the next page, fewer than are read at a time: the
    // page has not begun when the signal comes.
    filter.Feed(sInput + MakePage().substr(0, 1200));
    ASSERT_TRUE(filter.WaitUntilStalled(kStallTimeoutMs));
    // Sent only after the filter is known to be sleeping in a read.
    filter.Signal(SIGTERM);
    const FilterRunResult result = filter.Finish();

    // The filter handles SIGTERM itself and exits normally with status 0.
    EXPECT_EQ(result.nSignal, 0);
    EXPECT_EQ(result.nExitStatus, 0);
    std::string sExpected = JobHeader(kPjlAutoFine);
    for (int i = 0; i < c.nWholePages; ++i) {
      sExpected += BeginBytes(kPlainA4) + kImageFineColour + kPageEnd;
    }
    // After any whole pages, the stream holds 5768 zero bytes and then the trailer, with no page
    // begin for the cut-off page.
    sExpected += std::string(5768, '\0') + JobTrailer();
    EXPECT_EQ(Hex(MaskJobTime(result.sOut)), Hex(sExpected));
  }
}

}  // namespace
}  // namespace qxtest
