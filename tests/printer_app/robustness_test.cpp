// What the server reads from outside before PAPPL sees it: image headers
// and their size on the page, the state file of a server that was killed,
// and the page spools such a server left behind.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "printer_app/callback_guard.h"
#include "printer_app/image_filter.h"
#include "printer_app/job_recovery.h"
#include "tests/common/temp_dir.h"

namespace {

// The id of a process that has ended and been reaped: it names no process.
pid_t EndedProcess() {
  // Forks a child that exits at once and reaps it, so the returned id no longer names a live
  // process. If fork fails, the -1 is returned, and the callers reject it with ASSERT_GT.
  const pid_t nPid = fork();
  if (nPid == 0) _exit(0);
  if (nPid > 0) waitpid(nPid, nullptr, 0);
  return nPid;
}

// Writes the four bytes of n, most significant first, as PNG and JPEG headers store them; for
// example, 13 becomes 00 00 00 0D.
std::string Be32(uint32_t n) {
  return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
          static_cast<char>(n)};
}

// Builds the PNG signature and a 13-byte IHDR chunk: width, height, bit depth 8, the colour type,
// three zero bytes and a zero CRC. The whole string is 8 + 4 + 4 + 13 + 4 = 33 bytes before
// sAfter.
std::string PngStart(uint32_t nWidth, uint32_t nHeight, uint8_t nColourType, const std::string& sAfter) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + Be32(13) + "IHDR" + Be32(nWidth) + Be32(nHeight) +
         std::string{8, static_cast<char>(nColourType), 0, 0, 0} + Be32(0) + sAfter;
}

// Builds a JPEG marker segment. The two length bytes count themselves but not the marker, so a
// 3-byte body gives a length of 5.
std::string Segment(uint8_t nMarker, const std::string& sBody) {
  const size_t nLength = sBody.size() + 2;
  return std::string{'\xFF', static_cast<char>(nMarker), static_cast<char>(nLength >> 8),
                     static_cast<char>(nLength)} + sBody;
}

// Builds a frame header body: precision 8, then height before width as JPEG orders them, the
// component count, and three bytes of 1 per component. Frame(10, 10, 3) is 6 + 9 = 15 bytes.
std::string Frame(uint16_t nWidth, uint16_t nHeight, uint8_t nComponents) {
  return std::string{8, static_cast<char>(nHeight >> 8), static_cast<char>(nHeight),
                     static_cast<char>(nWidth >> 8), static_cast<char>(nWidth),
                     static_cast<char>(nComponents)} + std::string(3u * nComponents, '\1');
}

const std::string kJpegStart("\xFF\xD8", 2);
// This JFIF segment carries the resolution from which the baseline case expects 300 ppi.
const std::string kJfif300 = Segment(0xE0, std::string("JFIF\0\1\1\1\1\x2C\1\x2C\0\0", 14));

TEST(ImageHeader, SizeColourAndResolution) {
  struct Case {
    const char* pszName;
    ImageKind kind;
    std::string sData;
    int nResult;
    uint32_t nWidth, nHeight;
    bool bColour;
    int nPpi;
  };
  // pHYs of 11811 pixels a metre: 300 per inch.
  const std::string sPhys = Be32(9) + "pHYs" + Be32(11811) + Be32(11811) + std::string(1, '\1') + Be32(0);
  // A result of 0 means the header was read and the four expected fields are compared. A result of
  // -1 means it was refused, and only a non-empty error is required. The 30-byte cut keeps the
  // IHDR data but only one byte of its CRC. The kind passed in must agree with the bytes, since
  // JPEG data read as PNG is refused. A frame height of 0 is refused. The 60002-byte length of the
  // large segment needs both length bytes.
  const Case aCases[] = {
      {"grey PNG", ImageKind::Png, PngStart(16384, 1, 0, ""), 0, 16384, 1, false, 0},
      {"RGBA PNG at 300 ppi", ImageKind::Png, PngStart(640, 480, 6, sPhys + Be32(0) + "IDAT"), 0, 640, 480, true, 300},
      {"PNG cut in its header", ImageKind::Png, PngStart(640, 480, 2, "").substr(0, 30), -1, 0, 0, false, 0},
      {"JPEG named PNG", ImageKind::Png, kJpegStart + Segment(0xC0, Frame(10, 10, 3)), -1, 0, 0, false, 0},
      {"baseline JPEG", ImageKind::Jpeg, kJpegStart + kJfif300 + Segment(0xC0, Frame(16000, 1, 3)), 0, 16000, 1, true, 300},
      {"progressive grey JPEG after a large segment", ImageKind::Jpeg,
       kJpegStart + Segment(0xE1, std::string(60000, 'x')) + Segment(0xC2, Frame(5, 7, 1)), 0, 5, 7, false, 0},
      {"height after the data", ImageKind::Jpeg, kJpegStart + Segment(0xC0, Frame(100, 0, 3)), -1, 0, 0, false, 0},
      {"segment longer than the file", ImageKind::Jpeg, kJpegStart + Segment(0xE1, "abc").substr(0, 5), -1, 0, 0, false, 0},
      {"scan before any frame", ImageKind::Jpeg, kJpegStart + Segment(0xDA, "abc"), -1, 0, 0, false, 0},
      {"frame header cut short", ImageKind::Jpeg, kJpegStart + Segment(0xC0, "ab"), -1, 0, 0, false, 0},
      {"not a JPEG", ImageKind::Jpeg, "GIF89a", -1, 0, 0, false, 0},
  };
  for (const Case& c : aCases) {
    ImageInfo info;
    std::string sError;
    EXPECT_EQ(ReadImageInfo(c.sData, c.kind, &info, &sError), c.nResult) << c.pszName;
    if (c.nResult != 0) {
      // Any refusal has to explain itself, so an empty message fails the case even when the result
      // is right.
      EXPECT_FALSE(sError.empty()) << c.pszName;
      continue;
    }
    EXPECT_EQ(info.nWidth, c.nWidth) << c.pszName;
    EXPECT_EQ(info.nHeight, c.nHeight) << c.pszName;
    EXPECT_EQ(info.bColour, c.bColour) << c.pszName;
    EXPECT_EQ(info.nPpi, c.nPpi) << c.pszName;
  }
}

// A4 at 600 dpi with the driver's margins (4.24 mm), as PAPPL sets up a job.
pappl_pr_options_t A4Options(pappl_scaling_t scaling) {
  pappl_pr_options_t options;
  // Zeroes every option this helper does not set, so no case depends on leftover stack contents.
  memset(&options, 0, sizeof options);
  // These are A4 sizes at 600 dpi: 210 mm / 25.4 × 600 ≈ 4960 and 297 mm / 25.4 × 600 ≈ 7016.
  options.header.cupsWidth = 4960;
  options.header.cupsHeight = 7016;
  options.printer_resolution[0] = options.printer_resolution[1] = 600;
  // Media margins are in hundredths of a millimetre, as IPP gives them.
  options.media.left_margin = options.media.right_margin = 424;
  options.media.top_margin = options.media.bottom_margin = 424;
  options.print_scaling = scaling;
  options.orientation_requested = IPP_ORIENT_NONE;
  return options;
}

TEST(ImageHeader, SizeOnThePage) {
  struct Case {
    const char* pszName;
    uint32_t nWidth, nHeight;
    int nPpi;
    pappl_scaling_t scaling;
    const char* pszError;  // part of the message, or null when it prints
  };
  // When a long side is fitted to a sheet at most 4960 pixels wide, one row of 16384 shrinks to
  // about 0.3 pixel. Filling instead stretches that row to the page, so 16000 pixels grow by
  // thousands of times. At 65535 ppi, 100 pixels cover 100 × 600 / 65535 ≈ 0.9 printer pixel.
  const Case aCases[] = {
      {"photo", 1600, 1200, 0, PAPPL_SCALING_AUTO, nullptr},
      {"a page at 600 dpi", 4960, 7016, 600, PAPPL_SCALING_AUTO, nullptr},
      {"largest square", 16384, 16384, 0, PAPPL_SCALING_FIT, nullptr},
      {"one line of 16384", 16384, 1, 0, PAPPL_SCALING_AUTO, "less than one printer pixel"},
      {"one line of 16000", 16000, 1, 0, PAPPL_SCALING_AUTO, "less than one printer pixel"},
      {"one line of 16000 filling the page", 16000, 1, 0, PAPPL_SCALING_FILL, "far beyond the sheet"},
      {"photo filling the page", 1600, 1200, 0, PAPPL_SCALING_FILL, nullptr},
      {"one column", 1, 9000, 0, PAPPL_SCALING_FIT, "less than one printer pixel"},
      {"tiny at its own resolution", 100, 100, 65535, PAPPL_SCALING_NONE, "less than one printer pixel"},
      {"wider than the largest", 16385, 2, 0, PAPPL_SCALING_AUTO, "at most 16384 x 16384"},
      {"no pixel", 0, 10, 0, PAPPL_SCALING_AUTO, "no pixel"},
  };
  for (const Case& c : aCases) {
    ImageInfo info;
    info.nWidth = c.nWidth;
    info.nHeight = c.nHeight;
    info.bColour = true;
    info.nPpi = c.nPpi;
    // The limits are at most 16384 × 16384 pixels and 1 << 30 bytes, so size is the only cause of
    // refusal in these cases.
    const std::string sError = CheckImageSize(info, A4Options(c.scaling), 16384, 16384, size_t{1} << 30);
    if (c.pszError == nullptr) {
      EXPECT_EQ(sError, "") << c.pszName;
      // Only an image that passes the check is placed, and the placed size is in printer pixels of
      // the 4960 × 7016 page.
      const PlacedSize placed = PlaceImage(info, A4Options(c.scaling));
      EXPECT_GE(placed.nWidth, 1) << c.pszName;
      EXPECT_GE(placed.nHeight, 1) << c.pszName;
      // Fitted within the sheet, or filling it with at most one side beyond.
      EXPECT_TRUE((placed.nWidth <= 4960 && placed.nHeight <= 7016) ||
                  (c.scaling == PAPPL_SCALING_FILL && (placed.nWidth == 4960 || placed.nHeight == 7016)))
          << c.pszName << ": " << placed.nWidth << " x " << placed.nHeight;
    } else {
      EXPECT_NE(sError.find(c.pszError), std::string::npos) << c.pszName << ": " << sError;
      // Every refusal also quotes the image's own width, starting with "The image is".
      EXPECT_NE(sError.find("The image is " + std::to_string(c.nWidth) + " x "), std::string::npos) << sError;
    }
  }
  // The limit here is 100u << 20 = 104857600 bytes. The refusal is expected to state the memory in
  // MB.
  ImageInfo big;
  big.nWidth = big.nHeight = 10000;
  big.bColour = true;
  EXPECT_NE(CheckImageSize(big, A4Options(PAPPL_SCALING_AUTO), 16384, 16384, 100u << 20).find("MB"),
            std::string::npos);
}

TEST(JobRecovery, PrintingJobsBecomeAbortedBySystem) {
  // The values are IPP job states: 9 completed, 3 pending, 5 processing and 6 stopped. Job 2
  // carries state="5" only inside its quoted name, so it must not be taken for a printing job.
  const std::string sState =
      "UUID urn:uuid:1\n"
      "<Printer driver=\"qx7e\" id=\"1\" name=\"a\">\n"
      "Job completed=\"100\" id=\"1\" name=\"done\" state=\"9\" username=\"u\"\n"
      "Job filename=\"/spool/p00001j000000002-x.pdf\" id=\"2\" name=\"was state=\\\"5\\\"\" state=\"3\" username=\"u\"\n"
      "</Printer>\n"
      "<Printer driver=\"qx7e\" id=\"2\" name=\"b\">\n"
      "Job filename=\"/spool/p00002j000000007-long.pdf\" id=\"7\" name=\"long\" processing=\"50\" state=\"5\" "
      "state_reasons=\"16\" username=\"u\"\n"
      "Job id=\"8\" name=\"stopped\" state=\"6\" username=\"u\"\n"
      "</Printer>\n";
  std::vector<InterruptedJob> vJobs;
  // 1234 is written as the completion time of each job that gets marked.
  const std::string sOut = MarkInterruptedJobs(sState, 1234, &vJobs);
  ASSERT_EQ(vJobs.size(), 2u);
  // Jobs are reported in file order with their printer's id. A job with no filename attribute is
  // reported with an empty file.
  EXPECT_EQ(vJobs[0].nPrinterId, 2);
  EXPECT_EQ(vJobs[0].nJobId, 7);
  EXPECT_EQ(vJobs[0].sFile, "/spool/p00002j000000007-long.pdf");
  EXPECT_EQ(vJobs[1].nJobId, 8);
  EXPECT_EQ(vJobs[1].sFile, "");
  // A marked job's state becomes 8, and its existing attributes keep their order. 16 in
  // state_reasons becomes 17, and a job that had none gains state_reasons="1" before the new
  // completed attribute.
  EXPECT_NE(sOut.find("Job filename=\"/spool/p00002j000000007-long.pdf\" id=\"7\" name=\"long\" processing=\"50\" "
                      "state=\"8\" state_reasons=\"17\" username=\"u\" completed=\"1234\"\n"),
            std::string::npos)
      << sOut;
  EXPECT_NE(sOut.find("Job id=\"8\" name=\"stopped\" state=\"8\" username=\"u\" state_reasons=\"1\" completed=\"1234\"\n"),
            std::string::npos)
      << sOut;
  // Everything else as it was: the pending job whose name looks like a state, the completed job.
  std::vector<InterruptedJob> vNone;
  // Only the first printer section is run, and it holds no processing or stopped job. It must come
  // back byte for byte, equal to the same prefix of the full run, so marking touches only the
  // lines it changes.
  const std::string sRest = MarkInterruptedJobs(sState.substr(0, sState.find("<Printer driver=\"qx7e\" id=\"2\"")), 1, &vNone);
  EXPECT_TRUE(vNone.empty());
  EXPECT_EQ(sOut.substr(0, sRest.size()), sRest);
  EXPECT_EQ(sRest, sState.substr(0, sRest.size()));
}

TEST(JobRecovery, StateFileRewrittenOnlyWhenAJobWasPrinting) {
  qxtest::TempDir dir;
  const std::string sIdle = "<Printer id=\"1\">\nJob id=\"1\" state=\"3\"\n</Printer>\n";
  const std::string sIdleFile = dir.Write("idle.state", sIdle);
  std::vector<InterruptedJob> vJobs;
  std::string sError;
  // With no job printing, the call succeeds, reports nothing and leaves the file unchanged.
  EXPECT_TRUE(MarkInterruptedJobsInFile(sIdleFile, &vJobs, &sError));
  EXPECT_TRUE(vJobs.empty());
  EXPECT_EQ(qxtest::ReadFile(sIdleFile), sIdle);
  const std::string sBusyFile = dir.Write("busy.state", "<Printer id=\"3\">\nJob id=\"4\" state=\"5\"\n</Printer>\n");
  EXPECT_TRUE(MarkInterruptedJobsInFile(sBusyFile, &vJobs, &sError)) << sError;
  ASSERT_EQ(vJobs.size(), 1u);
  EXPECT_EQ(vJobs[0].nPrinterId, 3);
  EXPECT_NE(qxtest::ReadFile(sBusyFile).find("state=\"8\""), std::string::npos);
  // A state file that does not exist counts as success.
  EXPECT_TRUE(MarkInterruptedJobsInFile(dir.File("none.state"), &vJobs, &sError));
}

TEST(JobRecovery, StaleSpoolsOfEndedServersOnly) {
  qxtest::TempDir dir;
  const pid_t nEnded = EndedProcess();
  ASSERT_GT(nEnded, 0);
  const std::string sPrefix = "qx-printer-app-spool-";
  // Spool names are the prefix, a decimal process id, a dash and six characters. The ended
  // process's file and this process's own file are removed, which makes the count 2. The parent's
  // file stays because that process is still running.
  const std::string sEnded = dir.Write(sPrefix + std::to_string(nEnded) + "-abcdef", "x");
  const std::string sRunning = dir.Write(sPrefix + std::to_string(getppid()) + "-abcdef", "x");
  const std::string sOwn = dir.Write(sPrefix + std::to_string(getpid()) + "-abcdef", "x");
  const std::vector<std::string> vOthers = {
      dir.Write("693f2a1b0c3d4", "x"),  // the pipeline's own spool names
      dir.Write(sPrefix + "12x-abcdef", "x"), dir.Write(sPrefix + std::to_string(nEnded) + "-abc", "x"),
      dir.Write("x" + sPrefix + std::to_string(nEnded) + "-abcdef", "x")};
  EXPECT_EQ(RemoveStaleRasterSpools(dir.Path().c_str()), 2);
  EXPECT_NE(access(sEnded.c_str(), F_OK), 0);
  EXPECT_NE(access(sOwn.c_str(), F_OK), 0);
  EXPECT_EQ(access(sRunning.c_str(), F_OK), 0);
  for (const std::string& sOther : vOthers) EXPECT_EQ(access(sOther.c_str(), F_OK), 0) << sOther;
}

// PAPPL's default spool folders of servers that ended: their job files go
// (with no system, no job is known), other files stay, an emptied folder
// goes; the folders of running servers are not looked into.
TEST(JobRecovery, StaleSpoolFoldersOfEndedServersOnly) {
  qxtest::TempDir dir;
  const pid_t nEnded = EndedProcess();
  const pid_t nEnded2 = EndedProcess();
  ASSERT_GT(nEnded, 0);
  ASSERT_GT(nEnded2, 0);
  int nPrinter = 0;
  int nJob = 0;
  // Job file names are p, five digits for the printer, j, nine digits for the job, then a dash and
  // the document name. A four-digit printer number, a non-digit in the job number or a missing
  // dash is refused.
  EXPECT_TRUE(ParseJobFileName("p00002j000000031-report.pdf", &nPrinter, &nJob));
  EXPECT_EQ(nPrinter, 2);
  EXPECT_EQ(nJob, 31);
  for (const char* pszName : {"p0002j000000031-x.pdf", "p00002j00000003x-x.pdf", "p00002j000000031.pdf", "x"}) {
    EXPECT_FALSE(ParseJobFileName(pszName, &nPrinter, &nJob)) << pszName;
  }
  const std::string sEnded = dir.File("pappl" + std::to_string(nEnded) + ".d");
  const std::string sEmptied = dir.File("pappl" + std::to_string(nEnded2) + ".d");
  const std::string sRunning = dir.File("pappl" + std::to_string(getppid()) + ".d");
  for (const std::string& sFolder : {sEnded, sEmptied, sRunning}) ASSERT_EQ(mkdir(sFolder.c_str(), 0700), 0);
  const std::vector<std::string> vGone = {dir.Write("pappl" + std::to_string(nEnded) + ".d/p00001j000000003-a.pdf", "x"),
                                          dir.Write("pappl" + std::to_string(nEnded) + ".d/p00001j000000003-a.ipp", "x"),
                                          dir.Write("pappl" + std::to_string(nEnded2) + ".d/p00001j000000009-b.png", "x")};
  const std::vector<std::string> vKept = {dir.Write("pappl" + std::to_string(nEnded) + ".d/notes.txt", "x"),
                                          dir.Write("pappl" + std::to_string(getppid()) + ".d/p00001j000000004-c.pdf", "x")};
  // No system is passed. The count of 3 is the job files removed, not the folders. notes.txt keeps
  // the first ended folder, and the second is removed once it is empty.
  EXPECT_EQ(RemoveStaleSpoolFolders(nullptr, dir.Path()), 3);
  for (const std::string& sPath : vGone) EXPECT_NE(access(sPath.c_str(), F_OK), 0) << sPath;
  for (const std::string& sPath : vKept) EXPECT_EQ(access(sPath.c_str(), F_OK), 0) << sPath;
  EXPECT_NE(access(sEmptied.c_str(), F_OK), 0);
  EXPECT_EQ(access(sEnded.c_str(), F_OK), 0);
}

TEST(JobRecovery, SpoolNamesCarryTheProcess) {
  qxtest::TempDir dir;
  const char* pszOld = getenv("TMPDIR");
  const std::string sOld = pszOld != nullptr ? pszOld : "";
  // The spool file is created in TMPDIR.
  setenv("TMPDIR", dir.Path().c_str(), 1);
  char szPath[256];
  const int fd = MakeRasterSpoolFile(szPath, sizeof szPath);
  char szShort[16];
  // A 16-byte buffer cannot hold the path, so creation fails with -1.
  const int fdShort = MakeRasterSpoolFile(szShort, sizeof szShort);
  // TMPDIR is restored before any ASSERT, because a failed assertion returns at once and would
  // leave it pointing at the temporary folder that is about to be deleted.
  if (pszOld != nullptr) setenv("TMPDIR", sOld.c_str(), 1); else unsetenv("TMPDIR");
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(fdShort, -1);
  const std::string sPath = szPath;
  ASSERT_EQ(sPath.rfind(dir.Path() + "/", 0), 0u) << sPath;
  long nPid = 0;
  // The name parses back to this process's id, which is what the stale-spool scan compares against
  // running processes.
  EXPECT_TRUE(ParseRasterSpoolName(sPath.substr(dir.Path().size() + 1), &nPid)) << sPath;
  EXPECT_EQ(nPid, static_cast<long>(getpid()));
}

// An exception stops at the guard of a callback PAPPL calls, whatever it
// throws; the callback's result is then the failed one.
TEST(CallbackGuard, ExceptionsBecomeFailures) {
  // Thrown values that are not std::exception, such as 42, are stopped too. A job callback then
  // reports false.
  EXPECT_FALSE(GuardJobCallback(nullptr, "test", []() -> bool { throw std::runtime_error("boom"); }));
  EXPECT_FALSE(GuardJobCallback(nullptr, "test", []() -> bool { throw 42; }));
  EXPECT_TRUE(GuardJobCallback(nullptr, "test", [] { return true; }));
  int nFailed = -1;
  // A system callback that throws yields the failure value passed in, here -1. Otherwise the
  // callback's own result, 7, comes through unchanged.
  EXPECT_EQ(GuardSystemCallback(nullptr, "test", nFailed, []() -> int { throw std::bad_alloc(); }), -1);
  EXPECT_EQ(GuardSystemCallback(nullptr, "test", nFailed, [] { return 7; }), 7);
  // A string made from a null pointer, as a document's missing file name was.
  EXPECT_FALSE(GuardJobCallback(nullptr, "test", [] {
    const char* pszNone = nullptr;
    volatile bool bLong = std::string(pszNone).size() > 0;
    return bLong;
  }));
}

}  // namespace
