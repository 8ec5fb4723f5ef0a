// rasterfilter on printer files that cannot give a valid job: paper files
// whose geometry disagrees with the paper list, and paper files that never
// end (a FIFO, a device, a file beyond the settings-file limit).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/filter/filter_fixture.h"

namespace qxtest {
namespace {

// A run that has not ended by then waits on a file for ever.
constexpr unsigned kDeadlineSeconds = 15;

// Runs rasterfilter as RunRasterFilter does, but under an alarm that the
// exec keeps: a filter that hangs is ended by SIGALRM instead of hanging
// the test.
FilterRunResult RunWithDeadline(const FilterRunOptions& options, const std::string& sDir) {
  const std::string sOut = sDir + "/deadline.out";
  const std::string sErr = sDir + "/deadline.err";
  std::vector<char*> apArgs;
  apArgs.push_back(const_cast<char*>(RasterFilterPath()));
  for (const auto& sArg : options.asArgs) apArgs.push_back(const_cast<char*>(sArg.c_str()));
  apArgs.push_back(nullptr);
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fdIn = open("/dev/null", O_RDONLY);
    const int fdOut = open(sOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int fdErr = open(sErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fdIn < 0 || fdOut < 0 || fdErr < 0) _exit(127);
    dup2(fdIn, STDIN_FILENO);
    dup2(fdOut, STDOUT_FILENO);
    dup2(fdErr, STDERR_FILENO);
    for (const auto& env : options.aEnv) setenv(env.first.c_str(), env.second.c_str(), 1);
    signal(SIGALRM, SIG_DFL);
    alarm(kDeadlineSeconds);
    execv(RasterFilterPath(), apArgs.data());
    _exit(127);
  }
  FilterRunResult result;
  if (pid < 0) return result;
  int nWaitStatus = 0;
  while (waitpid(pid, &nWaitStatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(nWaitStatus)) result.nExitStatus = WEXITSTATUS(nWaitStatus);
  if (WIFSIGNALED(nWaitStatus)) result.nSignal = WTERMSIG(nWaitStatus);
  result.sOut = ReadFile(sOut);
  result.sErr = DropDitherNotices(ReadFile(sErr));
  return result;
}

// A white P6 page of the given size with one black line at the top.
std::string MakeSizedPage(int nWidth, int nHeight) {
  std::string sRaster(static_cast<size_t>(nWidth) * nHeight * 3, '\xFF');
  sRaster.replace(0, static_cast<size_t>(nWidth) * 3, static_cast<size_t>(nWidth) * 3, '\0');
  return "P6\n" + std::to_string(nWidth) + " " + std::to_string(nHeight) + "\n255\n" + sRaster;
}

class RasterFilterPaperFiles : public FilterFixture {
 protected:
  RasterFilterPaperFiles()
      : m_asOriginal{ReadFile(m_sPaperList), ReadFile(InfPath("ImagingArea")),
                     ReadFile(InfPath("PaperDimension"))} {}

  std::string InfPath(const std::string& sName) const {
    return sName == "paperlist" ? m_sPaperList : m_sPrintersDir + "/QX7E/inf/" + sName;
  }
  // Puts the fixture's three files back, as regular files.
  void RestoreFiles() {
    const char* apszNames[] = {"paperlist", "ImagingArea", "PaperDimension"};
    for (int i = 0; i < 3; ++i) {
      unlink(InfPath(apszNames[i]).c_str());
      WriteFile(apszNames[i], m_asOriginal[i]);
    }
  }
  void WriteFile(const std::string& sName, const std::string& sText) {
    const std::string sPath = InfPath(sName);
    m_dir.Write(sPath.substr(m_dir.Path().size() + 1), sText);
  }
  FilterRunResult RunA4Page() {
    return RunWithDeadline(Options({}, MakePage({0})), m_dir.Path());
  }

  std::string m_asOriginal[3];
};

// ---- files that disagree ------------------------------------------------

// The scratch printer's A4 is 595 x 842 points (7016 lines) with an imaging
// area of 12 points (100 lines) and a 64 x 100 raster. The image height the
// printer is told is the paper length less twice the second ImagingArea
// value, in 32-bit unsigned arithmetic cut to 16 bits.
TEST_F(RasterFilterPaperFiles, GeometryThatCannotHoldTheRasterRefusesTheJob) {
  struct Case {
    const char* pszName;
    const char* pszArea;        // ImagingArea text, "" keeps the fixture's
    const char* pszDimension;   // PaperDimension text, "" keeps the fixture's
    const char* pszDetail;      // the message after the raster size
  };
  const Case aCases[] = {
      {"imaging area two points short: 83 lines", "A4:\t12\t416\t583\t427\n", "",
       "ImagingArea and PaperDimension image height 83"},
      {"all zeros", "A4:\t0\t0\t0\t0\n", "A4:\t0\t0\n",
       "ImagingArea and PaperDimension image height 0"},
      {"area bottom above its top: the height wraps", "A4:\t12\t422\t583\t427\n", "",
       "ImagingArea and PaperDimension image height 14546 beyond the paper length 842 points = "
       "7016 lines"},
      {"sheet narrower than the raster", "", "A4:\t7\t842\n",
       "PaperDimension paper width 7 points = 58 pixels"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    RestoreFiles();
    if (*c.pszArea != '\0') WriteFile("ImagingArea", c.pszArea);
    if (*c.pszDimension != '\0') WriteFile("PaperDimension", c.pszDimension);
    const FilterRunResult result = RunA4Page();
    EXPECT_EQ(result.nExitStatus, 6);
    EXPECT_EQ(result.sErr, "Error: A4 :paper files disagree: paper list " + m_sPaperList +
                               " raster 64 x 100, " + c.pszDetail + " !!\n");
    EXPECT_TRUE(result.sOut.empty());
  }
}

TEST_F(RasterFilterPaperFiles, RasterSmallerThanTheImageIsPrinted) {
  WriteFile("paperlist", "QX7E PaperList test 600dpi\nA4: 48 90\n");
  const FilterRunResult result =
      RunWithDeadline(Options({"QXResolution=Normal"}, MakeSizedPage(48, 90)), m_dir.Path());
  EXPECT_EQ(result.nExitStatus, 0) << result.sErr;
  EXPECT_EQ(result.sErr.find("Error"), std::string::npos) << result.sErr;
  EXPECT_FALSE(result.sOut.empty());
}

// ---- files that never end -----------------------------------------------

TEST_F(RasterFilterPaperFiles, FileThatIsNotARegularFileOrTooLargeCannotBeOpened) {
  struct Case {
    const char* pszName;
    const char* pszFile;   // "paperlist", "ImagingArea" or "PaperDimension"
    const char* pszKind;   // "fifo", "zero" (a link to /dev/zero) or "large"
  };
  const Case aCases[] = {
      {"paper list FIFO", "paperlist", "fifo"},
      {"paper list /dev/zero", "paperlist", "zero"},
      {"paper list beyond 1 MiB", "paperlist", "large"},
      {"ImagingArea FIFO", "ImagingArea", "fifo"},
      {"ImagingArea beyond 1 MiB", "ImagingArea", "large"},
      {"PaperDimension /dev/zero", "PaperDimension", "zero"},
      {"PaperDimension beyond 1 MiB", "PaperDimension", "large"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    RestoreFiles();
    const std::string sFile = c.pszFile;
    const std::string sKind = c.pszKind;
    const std::string sPath = InfPath(sFile);
    if (sKind == "large") {
      // More than 1 MiB of other entries before A4's, which reads fine
      // from a file within the limit.
      const bool bList = sFile == "paperlist";
      const std::string sOther = bList ? "Other: 1 2\n" : "Other:\t1\t2\t3\t4\n";
      std::string sFiller;
      while (sFiller.size() <= (1u << 20)) sFiller += sOther;
      const std::string& sText = m_asOriginal[bList ? 0 : sFile == "ImagingArea" ? 1 : 2];
      const size_t nHeaderEnd = bList ? sText.find('\n') + 1 : 0;
      WriteFile(sFile, sText.substr(0, nHeaderEnd) + sFiller + sText.substr(nHeaderEnd));
    } else {
      ASSERT_EQ(unlink(sPath.c_str()), 0);
      if (sKind == "fifo") {
        ASSERT_EQ(mkfifo(sPath.c_str(), 0600), 0);
      } else {
        ASSERT_EQ(symlink("/dev/zero", sPath.c_str()), 0);
      }
    }
    const FilterRunResult result = RunA4Page();
    EXPECT_EQ(result.nSignal, 0) << "the filter hung";
    EXPECT_EQ(result.nExitStatus, 1);
    EXPECT_EQ(result.sErr, "Error: " + sPath + " :cannot open file !!\n");
    EXPECT_TRUE(result.sOut.empty());
  }
}

}  // namespace
}  // namespace qxtest
