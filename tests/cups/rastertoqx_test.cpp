// rastertoqx as CUPS runs it: a child process with the queue's PPD in the
// environment, CUPS raster streams written here with libcups, the printer's
// job checked with qxjobview. Good jobs, options, and every kind of bad input.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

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

// Writes the pages as a compressed CUPS raster stream: white pages with a
// coloured band across the imaging area's top.
void WriteRaster(const std::string& sPath, const std::vector<RasterPage>& vPages) {
  int nFd = open(sPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(nFd, 0);
  cups_raster_t* pRaster = cupsRasterOpen(nFd, CUPS_RASTER_WRITE_COMPRESSED);
  for (const RasterPage& page : vPages) {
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
    cupsRasterWriteHeader2(pRaster, &header);
    std::vector<uint8_t> vWhite(header.cupsBytesPerLine, 0xFF);
    std::vector<uint8_t> vBand(header.cupsBytesPerLine, 0xFF);
    for (size_t i = 0; i + 2 < vBand.size(); i += 3) vBand[i + 1] = 0x20;  // magenta, or grey
    const unsigned nLines = std::min(page.nLinesWritten, header.cupsHeight);
    for (unsigned y = 0; y < nLines && header.cupsBytesPerLine <= (1u << 20); ++y) {
      const bool bBand = y >= 200 && y < 400;
      cupsRasterWritePixels(pRaster, bBand ? vBand.data() : vWhite.data(),
                            header.cupsBytesPerLine);
    }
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

  // qxjobview's summary of one printer job, "" when the job is not valid.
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
