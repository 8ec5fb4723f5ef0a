// rastertoqx as CUPS runs it: a child process with the queue's PPD in the
// environment, CUPS raster streams written here with libcups, the printer's
// job checked with qxjobview. Good jobs, options, and every kind of bad input.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pipeline/print_job.h"
#include "tests/common/temp_dir.h"

namespace {

struct RasterPage {
  unsigned nWidthPt;
  unsigned nLengthPt;
  const char* pszName;
  bool bGrey = false;
  unsigned nLinesWritten = ~0u;                        // fewer: a truncated page
  std::function<void(cups_page_header2_t*)> fnChange = {};  // header changes after the defaults
};

cups_page_header2_t PageHeader(const RasterPage& page) {
  cups_page_header2_t header;
  memset(&header, 0, sizeof header);
  header.cupsColorSpace = page.bGrey ? CUPS_CSPACE_W : CUPS_CSPACE_RGB;
  header.cupsBitsPerColor = 8;
  header.cupsBitsPerPixel = page.bGrey ? 8 : 24;
  header.HWResolution[0] = header.HWResolution[1] = 600;
  header.PageSize[0] = page.nWidthPt;
  header.PageSize[1] = page.nLengthPt;
  header.cupsWidth = page.nWidthPt * 600 / 72;
  header.cupsHeight = page.nLengthPt * 600 / 72;
  header.cupsBytesPerLine = header.cupsWidth * header.cupsBitsPerPixel / 8;
  snprintf(header.cupsPageSizeName, sizeof header.cupsPageSizeName, "%s", page.pszName);
  if (page.fnChange) page.fnChange(&header);
  return header;
}

// Writes lines [nFrom, nTo) of a white page with a coloured band across the
// imaging area's top; false when the stream cannot take them.
bool WriteLines(cups_raster_t* pRaster, const cups_page_header2_t& header, unsigned nFrom,
                unsigned nTo) {
  if (header.cupsBytesPerLine > (1u << 20)) return true;
  std::vector<uint8_t> vWhite(header.cupsBytesPerLine, 0xFF);
  std::vector<uint8_t> vBand(header.cupsBytesPerLine, 0xFF);
  for (size_t i = 0; i + 2 < vBand.size(); i += 3) vBand[i + 1] = 0x20;  // magenta, or grey
  for (unsigned y = nFrom; y < std::min(nTo, header.cupsHeight); ++y) {
    const bool bBand = y >= 200 && y < 400;
    if (cupsRasterWritePixels(pRaster, bBand ? vBand.data() : vWhite.data(),
                              header.cupsBytesPerLine) == 0) {
      return false;
    }
  }
  return true;
}

// Writes the pages as a compressed CUPS raster stream.
void WriteRaster(const std::string& sPath, const std::vector<RasterPage>& vPages) {
  int nFd = open(sPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(nFd, 0);
  cups_raster_t* pRaster = cupsRasterOpen(nFd, CUPS_RASTER_WRITE_COMPRESSED);
  for (const RasterPage& page : vPages) {
    cups_page_header2_t header = PageHeader(page);
    cupsRasterWriteHeader2(pRaster, &header);
    WriteLines(pRaster, header, 0, page.nLinesWritten);
  }
  cupsRasterClose(pRaster);
  close(nFd);
}

std::string ShellQuote(const std::string& s) {
  std::string sOut = "'";
  for (char ch : s) sOut += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return sOut + "'";
}

struct FilterRun {
  int nExit = -1;
  std::string sOut;
  std::string sErr;
};

// The command line and environment cupsd gives rastertoqx (job 7, one
// copy, no options), made before a fork so that the child only execs.
struct FilterCommand {
  FilterCommand(const std::string& sPpd, const std::string& sPrinters)
      : asEnv{"PATH=/usr/bin:/bin", "PPD=" + sPpd, "QX_PRINTERS_DIR=" + sPrinters} {}
  FilterCommand(const FilterCommand&) = delete;
  FilterCommand& operator=(const FilterCommand&) = delete;
  const std::string asEnv[3];
  char* const apszEnv[4] = {const_cast<char*>(asEnv[0].c_str()), const_cast<char*>(asEnv[1].c_str()),
                            const_cast<char*>(asEnv[2].c_str()), nullptr};
  char* const apszArgs[7] = {const_cast<char*>(QX_RASTERTOQX), const_cast<char*>("7"),
                             const_cast<char*>("user"), const_cast<char*>("title"),
                             const_cast<char*>("1"), const_cast<char*>(""), nullptr};
};

// rastertoqx started as cupsd starts a filter: standard input and error on
// pipes, standard output into a file. The pipes are closed and a filter
// still running is killed and reaped at the end.
class PipedFilter {
 public:
  PipedFilter(const std::string& sPpd, const std::string& sPrinters, const std::string& sOutput) {
    // Everything the child needs is made before the fork.
    const FilterCommand command(sPpd, sPrinters);
    int afdIn[2] = {-1, -1};
    int afdErr[2] = {-1, -1};
    const int fdOut = open(sOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fdOut < 0 || pipe2(afdIn, O_CLOEXEC) != 0 || pipe2(afdErr, O_CLOEXEC) != 0) {
      for (int fd : {fdOut, afdIn[0], afdIn[1], afdErr[0], afdErr[1]}) {
        if (fd >= 0) close(fd);
      }
      return;
    }
    m_nPid = fork();
    if (m_nPid == 0) {
      if (dup2(afdIn[0], STDIN_FILENO) < 0 || dup2(fdOut, STDOUT_FILENO) < 0 ||
          dup2(afdErr[1], STDERR_FILENO) < 0) {
        _exit(127);
      }
      execve(command.apszArgs[0], command.apszArgs, command.apszEnv);
      _exit(127);
    }
    close(fdOut);
    close(afdIn[0]);
    close(afdErr[1]);
    m_fdInput = afdIn[1];
    m_fdErrors = afdErr[0];
    if (m_nPid < 0) CloseAll();
  }
  ~PipedFilter() {
    CloseAll();
    if (m_nPid > 0) {
      kill(m_nPid, SIGKILL);
      waitpid(m_nPid, nullptr, 0);
    }
  }
  PipedFilter(const PipedFilter&) = delete;
  PipedFilter& operator=(const PipedFilter&) = delete;

  bool Started() const { return m_nPid > 0; }
  // Ends the filter's input, as a filter before it that is gone ends it.
  void EndInput() { CloseInput(); }
  pid_t Pid() const { return m_nPid; }
  int Input() const { return m_fdInput; }
  const std::string& Errors() const { return m_sErrors; }

  // Reads standard error until sText has come (true), or it ends or stays
  // silent for a minute (false).
  bool WaitFor(const std::string& sText) {
    while (m_sErrors.find(sText) == std::string::npos) {
      if (!ReadErrors()) return false;
    }
    return true;
  }

  // Ends the input, reads standard error to its end and reaps the filter:
  // its exit status, or -1 when it did not exit by itself.
  int Finish() {
    CloseInput();
    while (ReadErrors()) {
    }
    int nStatus = 0;
    const pid_t nPid = m_nPid;
    m_nPid = -1;
    if (waitpid(nPid, &nStatus, 0) != nPid) return -1;
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
  }

 private:
  bool ReadErrors() {
    if (m_fdErrors < 0) return false;
    pollfd poller{m_fdErrors, POLLIN, 0};
    if (poll(&poller, 1, 60000) <= 0) return false;
    char achBuffer[4096];
    const ssize_t nGot = read(m_fdErrors, achBuffer, sizeof achBuffer);
    if (nGot <= 0) return false;
    m_sErrors.append(achBuffer, static_cast<size_t>(nGot));
    return true;
  }
  void CloseInput() {
    if (m_fdInput >= 0) close(m_fdInput);
    m_fdInput = -1;
  }
  void CloseAll() {
    CloseInput();
    if (m_fdErrors >= 0) close(m_fdErrors);
    m_fdErrors = -1;
  }

  pid_t m_nPid = -1;
  int m_fdInput = -1;
  int m_fdErrors = -1;
  std::string m_sErrors;
};

class RastertoqxTest : public ::testing::Test {
 protected:
  qxtest::TempDir m_Dir;
  std::string m_sPpd = QX_PPD_DIR "/QX7E.ppd";
  std::string m_sPrinters = QX_SOURCE_PRINTERS;

  FilterRun Run(const std::string& sOptions, const std::string& sInput,
                const std::string& sArgsAfter = "") {
    const std::string sCommand =
        "env -i PATH=/usr/bin:/bin TMPDIR=" + ShellQuote(m_Dir.Path()) +
        " PPD=" + ShellQuote(m_sPpd) + " QX_PRINTERS_DIR=" + ShellQuote(m_sPrinters) + " " +
        QX_RASTERTOQX " 7 user title 1 " + ShellQuote(sOptions) + sArgsAfter + " < " +
        ShellQuote(sInput) + " > " + ShellQuote(m_Dir.File("out.prn")) + " 2> " +
        ShellQuote(m_Dir.File("err.txt"));
    FilterRun run;
    const int nStatus = system(sCommand.c_str());
    run.nExit = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    run.sOut = qxtest::ReadFile(m_Dir.File("out.prn"));
    run.sErr = qxtest::ReadFile(m_Dir.File("err.txt"));
    return run;
  }

  // qxjobview's summary of one printer job, "" when the job is not valid (a
  // job cancelled inside a page is valid, with a note).
  std::string View(const std::string& sJob) {
    const std::string sPath = m_Dir.Write("view.prn", sJob);
    const std::string sSummary = m_Dir.File("summary.txt");
    const std::string sCommand = QX_JOBVIEW " --no-png " + ShellQuote(sPath) + " > " +
                                 ShellQuote(sSummary) + " 2>&1";
    const int nStatus = system(sCommand.c_str());
    const std::string sText = qxtest::ReadFile(sSummary);
    EXPECT_EQ(nStatus, 0) << sText;
    return nStatus == 0 ? sText : "";
  }
};

// The printer jobs in a stream: each begins with the UEL and "@PJL ".
std::vector<std::string> SplitJobs(const std::string& sStream) {
  const std::string sStart = "\x1b%-12345X@PJL ";
  std::vector<std::string> vJobs;
  size_t nPos = sStream.find(sStart);
  while (nPos != std::string::npos) {
    size_t nNext = sStream.find(sStart, nPos + 1);
    vJobs.push_back(sStream.substr(nPos, nNext == std::string::npos ? nNext : nNext - nPos));
    nPos = nNext;
  }
  return vJobs;
}

bool Contains(const std::string& sText, const std::string& sPart) {
  return sText.find(sPart) != std::string::npos;
}

TEST_F(RastertoqxTest, PagesOfTwoSizesMakeTwoJobsEachPageOnce) {
  const std::string sInput = m_Dir.File("in.ras");
  WriteRaster(sInput, {{216, 360, "Qx3x5"}, {216, 360, "Qx3x5", true}, {298, 420, ""}});
  // Copies are CUPS's: the filter's copies argument and option change nothing.
  FilterRun run = Run("copies=3 Collate=OFF", sInput);
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(Contains(run.sErr, "PAGE: 1 1\n")) << run.sErr;
  EXPECT_TRUE(Contains(run.sErr, "PAGE: 3 1\n"));
  EXPECT_FALSE(Contains(run.sErr, "PAGE: 4 1\n"));
  EXPECT_TRUE(Contains(run.sErr, "ATTR: job-media-progress=100\n"));
  std::vector<std::string> vJobs = SplitJobs(run.sOut);
  ASSERT_EQ(vJobs.size(), 2u);
  const std::string sFirst = View(vJobs[0]);
  EXPECT_TRUE(Contains(sFirst, "job: 2 page(s)")) << sFirst;
  EXPECT_TRUE(Contains(sFirst, "page 1: \"3x5\"")) << sFirst;
  EXPECT_TRUE(Contains(sFirst, "planes with ink: M\n")) << sFirst;  // the magenta band
  EXPECT_TRUE(Contains(sFirst, "copies 1"));
  EXPECT_TRUE(Contains(sFirst, "image 1600 x 2800")) << sFirst;
  const std::string sSecond = View(vJobs[1]);
  EXPECT_TRUE(Contains(sSecond, "job: 1 page(s)")) << sSecond;  // matched by size: A6
  EXPECT_TRUE(Contains(sSecond, "page 1: A6")) << sSecond;
}

TEST_F(RastertoqxTest, OptionsReachTheJobAndRefusedValuesWarn) {
  const std::string sInput = m_Dir.File("in.ras");
  WriteRaster(sInput, {{216, 360, "Qx3x5"}, {216, 360, "Qx3x5"}});
  FilterRun run = Run("QXResolution=Normal sides=two-sided-short-edge InputSlot=Tray2 "
                      "print-color-mode=monochrome TonerSaveMode=ON Brightness=42 MediaType=Mud",
                      sInput);
  EXPECT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_TRUE(Contains(run.sErr, "WARNING: Brightness=42 is out of range; printer takes -10 to 10; "
                                 "keeping 0\n")) << run.sErr;
  EXPECT_TRUE(Contains(run.sErr, "WARNING: MediaType=Mud is unknown"));
  std::vector<std::string> vJobs = SplitJobs(run.sOut);
  ASSERT_EQ(vJobs.size(), 1u);
  const std::string sView = View(vJobs[0]);
  EXPECT_TRUE(Contains(sView, "source tray 2")) << sView;
  EXPECT_TRUE(Contains(sView, "duplex short edge")) << sView;
  EXPECT_TRUE(Contains(sView, "normal class, monochrome, planes with ink: K\n")) << sView;
  EXPECT_TRUE(Contains(sView, "ECONOPRINT=ON")) << sView;  // toner save
}

TEST_F(RastertoqxTest, BadInputGetsOneClearErrorAndStatusOne) {
  struct Case {
    const char* pszName;
    std::vector<RasterPage> vPages;  // empty: pszRaw is the input
    const char* pszRaw;
    const char* pszError;
    int nJobs;  // printer jobs expected on standard output
  };
  const Case aCases[] = {
      {"not CUPS raster", {}, "P6\n10 10\n255\nxxxx", "ERROR: The input is not CUPS raster", 0},
      {"empty input", {}, "", "ERROR: The input is not CUPS raster, or holds no page", 0},
      {"absurd width", {{216, 360, "Qx3x5", false, 0, [](cups_page_header2_t* p) {
         p->cupsWidth = 4000000000u;
       }}}, nullptr, "ERROR: Page 1: cupsWidth x cupsHeight is 4000000000x3000 pixels", 0},
      {"page size the printer lacks", {{842, 1191, "A3", false, 10, {}}}, nullptr,
       "ERROR: Page 1: PageSize is 842x1191 points (cupsPageSizeName \"A3\"); printer QX7E takes: A4",
       0},
      {"CMYK", {{216, 360, "Qx3x5", false, 10, [](cups_page_header2_t* p) {
         p->cupsColorSpace = CUPS_CSPACE_CMYK;
         p->cupsBitsPerPixel = 32;
         p->cupsBytesPerLine = p->cupsWidth * 4;
       }}}, nullptr, "ERROR: Page 1: cupsColorSpace is 6 (CMYK)", 0},
      // The job that has begun is closed properly.
      {"truncated second page", {{216, 360, "Qx3x5"}, {216, 360, "Qx3x5", false, 1000, {}}},
       // ("ERROR: Page 2: the page ends after N"; N depends on the compressed runs)
       nullptr, "of its 3000 lines", 1},
      {"bad second page", {{216, 360, "Qx3x5"}, {216, 360, "Qx3x5", false, 10, [](cups_page_header2_t* p) {
         p->HWResolution[0] = 300;
       }}}, nullptr, "ERROR: Page 2: HWResolution is 300x600 dpi", 1},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    const std::string sInput = m_Dir.File("in.ras");
    if (c.vPages.empty()) {
      m_Dir.Write("in.ras", c.pszRaw);
    } else {
      WriteRaster(sInput, c.vPages);
    }
    FilterRun run = Run("", sInput);
    EXPECT_EQ(run.nExit, 1);
    EXPECT_TRUE(Contains(run.sErr, c.pszError)) << run.sErr;
    std::vector<std::string> vJobs = SplitJobs(run.sOut);
    ASSERT_EQ(static_cast<int>(vJobs.size()), c.nJobs) << run.sErr;
    if (c.nJobs == 0) {
      EXPECT_EQ(run.sOut, "");
    }
    for (const std::string& sJob : vJobs) EXPECT_NE(View(sJob), "");
  }
}

// A page whose geometry does not fit its sheet is printed, placed by its
// size, with a warning naming the value that was not used.
TEST_F(RastertoqxTest, GeometryOffTheSheetWarnsAndPrintsThePage) {
  struct Case {
    const char* pszName;
    std::function<void(cups_page_header2_t*)> fnChange;
    const char* pszWarning;
  };
  const Case aCases[] = {
      {"box above the sheet", [](cups_page_header2_t* p) {
         p->cupsImagingBBox[0] = 12;
         p->cupsImagingBBox[1] = 12;
         p->cupsImagingBBox[2] = 204;
         p->cupsImagingBBox[3] = 1000;
       }, "WARNING: Page 1: cupsImagingBBox [12 12 204 1000] does not lie on the Qx3x5 sheet "
          "(216x360 points); not used\n"},
      {"page size zero", [](cups_page_header2_t* p) {
         p->PageSize[0] = p->PageSize[1] = 0;
       }, "WARNING: Page 1: the page size is 0x0 points, not the Qx3x5 sheet (216x360 points)"},
      {"raster of no known size", [](cups_page_header2_t* p) {
         p->cupsWidth = 1000;
         p->cupsBytesPerLine = 3000;
       }, "WARNING: Page 1: the raster is 1000x3000 pixels: neither the sheet nor the imaging area"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    const std::string sInput = m_Dir.File("in.ras");
    WriteRaster(sInput, {{216, 360, "Qx3x5", false, ~0u, c.fnChange}});
    FilterRun run = Run("", sInput);
    EXPECT_EQ(run.nExit, 0) << run.sErr;
    EXPECT_TRUE(Contains(run.sErr, c.pszWarning)) << run.sErr;
    EXPECT_TRUE(Contains(run.sErr, "taken as the sheet")) << run.sErr;
    std::vector<std::string> vJobs = SplitJobs(run.sOut);
    ASSERT_EQ(vJobs.size(), 1u);
    const std::string sView = View(vJobs[0]);
    EXPECT_TRUE(Contains(sView, "job: 1 page(s)")) << sView;
    EXPECT_TRUE(Contains(sView, "planes with ink: M\n")) << sView;  // the band, placed
  }
}

// cupsd cancels a job with SIGTERM. The filter stops inside the page at
// hand, ends the printer job properly (padding, then the trailer) and
// reports no page after the last one sent. Each step waits for the
// filter's own report; nothing depends on timing.
TEST_F(RastertoqxTest, SigtermEndsTheJobInsideThePageAtHand) {
  struct sigaction ignore;
  struct sigaction previous;
  memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;  // the cancelled filter stops reading
  sigaction(SIGPIPE, &ignore, &previous);
  PipedFilter filter(m_sPpd, m_sPrinters, m_Dir.File("out.prn"));
  ASSERT_TRUE(filter.Started());
  // Uncompressed, so that every line reaches the pipe when it is written.
  cups_raster_t* pRaster = cupsRasterOpen(filter.Input(), CUPS_RASTER_WRITE);
  ASSERT_NE(pRaster, nullptr);
  cups_page_header2_t header = PageHeader({216, 360, "Qx3x5", true});
  const unsigned nHalf = header.cupsHeight / 2;
  // Page 1 whole and the first half of page 2: once page 1 is reported
  // sent, the filter is waiting inside page 2.
  EXPECT_TRUE(cupsRasterWriteHeader2(pRaster, &header));
  EXPECT_TRUE(WriteLines(pRaster, header, 0, header.cupsHeight));
  EXPECT_TRUE(cupsRasterWriteHeader2(pRaster, &header));
  EXPECT_TRUE(WriteLines(pRaster, header, 0, nHalf));
  const bool bSent = filter.WaitFor("PAGE: 1 1\n");
  if (bSent) {
    EXPECT_EQ(kill(filter.Pid(), SIGTERM), 0);
    // The rest of page 2 and a page 3: the filter reads one more line, then
    // stops; the writes fail once it has gone.
    if (WriteLines(pRaster, header, nHalf, header.cupsHeight) &&
        cupsRasterWriteHeader2(pRaster, &header)) {
      WriteLines(pRaster, header, 0, header.cupsHeight);
    }
  }
  cupsRasterClose(pRaster);
  const int nExit = filter.Finish();
  sigaction(SIGPIPE, &previous, nullptr);
  ASSERT_TRUE(bSent) << filter.Errors();

  const std::string& sErr = filter.Errors();
  EXPECT_EQ(nExit, 0) << sErr;
  EXPECT_TRUE(Contains(sErr, "INFO: Printing page 2 ")) << sErr;
  EXPECT_TRUE(Contains(sErr, "INFO: Job cancelled\n")) << sErr;
  EXPECT_FALSE(Contains(sErr, "PAGE: 2")) << sErr;
  EXPECT_FALSE(Contains(sErr, "Printing page 3")) << sErr;
  EXPECT_FALSE(Contains(sErr, "ERROR:")) << sErr;

  const std::string sOut = qxtest::ReadFile(m_Dir.File("out.prn"));
  const std::vector<std::string> vJobs = SplitJobs(sOut);
  ASSERT_EQ(vJobs.size(), 1u);
  // The job's end: the padding of a cancelled job, then the trailer.
  const std::string sTrailer = std::string("\x49\x42") + "\x1B%-12345X\x1B%-12345X";
  ASSERT_GE(sOut.size(), kTerminationPadBytes + sTrailer.size());
  EXPECT_EQ(sOut.substr(sOut.size() - sTrailer.size()), sTrailer);
  EXPECT_EQ(sOut.substr(sOut.size() - sTrailer.size() - kTerminationPadBytes,
                        kTerminationPadBytes),
            std::string(kTerminationPadBytes, '\0'));
  // Page 2 is sent as its lines come: when they had begun to come before
  // the signal, the page is cut between two blocks, where the padding
  // reads as white space. Page 1 is whole either way.
  const std::string sView = View(vJobs[0]);
  EXPECT_TRUE(Contains(sView, "job: 1 page(s)")) << sView;
}

// The filter before this one gets cupsd's SIGTERM too and may be gone
// first: the raster ends inside a page before this filter has seen its
// own signal. That is a cancelled job as well, not bad input.
TEST_F(RastertoqxTest, RasterEndingBeforeTheSigtermIsACancelNotAnError) {
  PipedFilter filter(m_sPpd, m_sPrinters, m_Dir.File("out.prn"));
  ASSERT_TRUE(filter.Started());
  cups_raster_t* pRaster = cupsRasterOpen(filter.Input(), CUPS_RASTER_WRITE);
  ASSERT_NE(pRaster, nullptr);
  cups_page_header2_t header = PageHeader({216, 360, "Qx3x5", true});
  EXPECT_TRUE(cupsRasterWriteHeader2(pRaster, &header));
  EXPECT_TRUE(WriteLines(pRaster, header, 0, header.cupsHeight));
  EXPECT_TRUE(cupsRasterWriteHeader2(pRaster, &header));
  EXPECT_TRUE(WriteLines(pRaster, header, 0, header.cupsHeight / 2));
  cupsRasterClose(pRaster);
  filter.EndInput();
  // The filter has met the end of its input inside page 2 when it says so.
  // The signal comes a little later, as it may from cupsd: the filter gives
  // it a second, and a tenth of that here shows that it does wait.
  const bool bWaiting = filter.WaitFor("; waiting for a cancellation\n");
  if (bWaiting) {
    usleep(100 * 1000);
    EXPECT_EQ(kill(filter.Pid(), SIGTERM), 0);
  }
  const int nExit = filter.Finish();
  ASSERT_TRUE(bWaiting) << filter.Errors();

  const std::string& sErr = filter.Errors();
  EXPECT_EQ(nExit, 0) << sErr;
  EXPECT_TRUE(Contains(sErr, "PAGE: 1 1\n")) << sErr;
  EXPECT_FALSE(Contains(sErr, "PAGE: 2")) << sErr;
  EXPECT_FALSE(Contains(sErr, "ERROR:")) << sErr;
  // The last line, which cupsd shows as the job's state.
  EXPECT_EQ(sErr.substr(sErr.rfind('\n', sErr.size() - 2) + 1), "INFO: Job cancelled\n");

  const std::vector<std::string> vJobs = SplitJobs(qxtest::ReadFile(m_Dir.File("out.prn")));
  ASSERT_EQ(vJobs.size(), 1u);
  const std::string sView = View(vJobs[0]);
  EXPECT_TRUE(Contains(sView, "job: 1 page(s)")) << sView;
  EXPECT_TRUE(Contains(sView, "note: offset ")) << sView;
  EXPECT_TRUE(Contains(sView, ": the job was cancelled inside page 2: it ends early")) << sView;
}

// Where the filter's standard output goes in the runs below.
enum class BrokenOutput { DevFull, ClosedPipe };

struct BrokenRun {
  int nExit = -1;
  std::string sErr;
};

// rastertoqx with its input from a file and its output unwritable:
// /dev/full, or a pipe whose reader has already gone (SIGPIPE ignored, as
// cupsd runs its filters).
BrokenRun RunIntoBrokenOutput(const std::string& sPpd, const std::string& sPrinters,
                              const std::string& sInput, const std::string& sErrPath,
                              BrokenOutput eOutput) {
  BrokenRun run;
  const FilterCommand command(sPpd, sPrinters);
  const int fdIn = open(sInput.c_str(), O_RDONLY | O_CLOEXEC);
  const int fdErr = open(sErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int afdPipe[2] = {-1, -1};
  int fdOut = -1;
  if (eOutput == BrokenOutput::DevFull) {
    fdOut = open("/dev/full", O_WRONLY | O_CLOEXEC);
  } else if (pipe2(afdPipe, O_CLOEXEC) == 0) {
    close(afdPipe[0]);  // the reader is gone before the first byte
    fdOut = afdPipe[1];
  }
  if (fdIn >= 0 && fdErr >= 0 && fdOut >= 0) {
    const pid_t nPid = fork();
    if (nPid == 0) {
      signal(SIGPIPE, SIG_IGN);
      if (dup2(fdIn, STDIN_FILENO) < 0 || dup2(fdOut, STDOUT_FILENO) < 0 ||
          dup2(fdErr, STDERR_FILENO) < 0) {
        _exit(127);
      }
      execve(command.apszArgs[0], command.apszArgs, command.apszEnv);
      _exit(127);
    }
    int nStatus = 0;
    if (nPid > 0 && waitpid(nPid, &nStatus, 0) == nPid && WIFEXITED(nStatus)) {
      run.nExit = WEXITSTATUS(nStatus);
    }
  }
  for (int fd : {fdIn, fdErr, fdOut}) {
    if (fd >= 0) close(fd);
  }
  run.sErr = qxtest::ReadFile(sErrPath);
  return run;
}

// An output that cannot be written stops the filter at once: no page after
// the failure is read, printed or reported, one ERROR line names the cause,
// and the status is 1.
TEST_F(RastertoqxTest, UnwritableOutputStopsTheJobAtTheFirstFailedWrite) {
  constexpr int kPages = 24;
  const std::string sInput = m_Dir.File("in.ras");
  WriteRaster(sInput, std::vector<RasterPage>(kPages, RasterPage{216, 360, "Qx3x5"}));
  const struct {
    const char* pszName;
    BrokenOutput eOutput;
    int nErrno;
  } aCases[] = {{"/dev/full", BrokenOutput::DevFull, ENOSPC},
                {"closed pipe", BrokenOutput::ClosedPipe, EPIPE}};
  for (const auto& c : aCases) {
    SCOPED_TRACE(c.pszName);
    const BrokenRun run =
        RunIntoBrokenOutput(m_sPpd, m_sPrinters, sInput, m_Dir.File("err.txt"), c.eOutput);
    EXPECT_EQ(run.nExit, 1) << run.sErr;
    const std::string sError =
        std::string("ERROR: The printer stream could not be written: ") + strerror(c.nErrno) + "\n";
    const size_t nError = run.sErr.find(sError);
    EXPECT_NE(nError, std::string::npos) << run.sErr;
    size_t nErrors = 0;
    for (size_t nAt = run.sErr.find("ERROR: "); nAt != std::string::npos;
         nAt = run.sErr.find("ERROR: ", nAt + 1)) {
      ++nErrors;
    }
    EXPECT_EQ(nErrors, 1u) << run.sErr;
    // The first page's flush fails: no page is reported printed, and no
    // page after it is taken from the input ("INFO: Printing page N" as
    // each is taken).
    EXPECT_FALSE(Contains(run.sErr, "PAGE: ")) << run.sErr;
    EXPECT_TRUE(Contains(run.sErr, "INFO: Printing page 1 ")) << run.sErr;
    EXPECT_FALSE(Contains(run.sErr, "INFO: Printing page 2 ")) << run.sErr;
  }
}

TEST_F(RastertoqxTest, SetupErrors) {
  const std::string sInput = m_Dir.File("in.ras");
  WriteRaster(sInput, {{216, 360, "Qx3x5"}});
  m_sPrinters = m_Dir.File("no-printers");
  FilterRun noData = Run("", sInput);
  EXPECT_EQ(noData.nExit, 1);
  EXPECT_TRUE(Contains(noData.sErr, "ERROR: Printer data of QX7E: cannot read the function list "))
      << noData.sErr;
  EXPECT_EQ(noData.sOut, "");

  m_sPrinters = QX_SOURCE_PRINTERS;
  m_sPpd = m_Dir.Write("other.ppd", "*PPD-Adobe: \"4.3\"\n*ModelName: \"Other\"\n");
  FilterRun noPrinter = Run("", sInput);
  EXPECT_EQ(noPrinter.nExit, 1);
  EXPECT_TRUE(Contains(noPrinter.sErr, "names no printer (*QXPrinter)")) << noPrinter.sErr;

  m_sPpd = QX_PPD_DIR "/QX7E.ppd";
  FilterRun fromFile = Run("", "/dev/null", " " + ShellQuote(sInput));
  EXPECT_EQ(fromFile.nExit, 0) << fromFile.sErr;
  EXPECT_EQ(SplitJobs(fromFile.sOut).size(), 1u);
  FilterRun noFile = Run("", "/dev/null", " " + ShellQuote(m_Dir.File("none.ras")));
  EXPECT_EQ(noFile.nExit, 1);
  EXPECT_TRUE(Contains(noFile.sErr, "ERROR: Cannot open ")) << noFile.sErr;
}

TEST_F(RastertoqxTest, CommandLine) {
  EXPECT_EQ(system(QX_RASTERTOQX " --version | grep -q '^rastertoqx [0-9]'"), 0);
  EXPECT_EQ(system(QX_RASTERTOQX " --help | grep -q 'Usage: rastertoqx job user title'"), 0);
  const int nStatus = system(QX_RASTERTOQX " 1 2 3 2>/dev/null");
  EXPECT_EQ(WEXITSTATUS(nStatus), 1);
}

}  // namespace
