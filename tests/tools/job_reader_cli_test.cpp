// qxjobview as a program: its output files are never written through links
// planted in the output folders, a missing output folder is made, and output
// that cannot be written is exit status 2 with a message.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/tools/filter_run.h"

namespace qxtest {
namespace {

const char kPngSignature[] = "\x89PNG\r\n\x1a\n";

bool IsLink(const std::string& sPath) {
  struct stat st;
  return lstat(sPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

struct ViewRun {
  int nExit = -1;
  std::string sOut;
  std::string sErr;
};

// A one-page monochrome job, made once.
class JobViewProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_pPrinter = new ScratchPrinter();
    const std::string sRc = s_pPrinter->WriteRc({{"QXMonoColor", "Mono"}});
    s_pPrinter->WritePages({ChartKind::Chart}, 1);
    const FilterRun run = s_pPrinter->RunFilter(sRc);
    ASSERT_EQ(run.nExit, 0) << run.sErrors;
    s_sJobPath = new std::string(s_pPrinter->Dir().Write("view.prn", run.sJob));
  }
  static void TearDownTestSuite() {
    delete s_sJobPath;
    delete s_pPrinter;
    s_sJobPath = nullptr;
    s_pPrinter = nullptr;
  }

  // Runs qxjobview with the arguments (shell words, already quoted) and
  // standard output sent to sStdout.
  ViewRun View(const std::string& sArgs, const std::string& sStdout = "") {
    const std::string sOut = sStdout.empty() ? m_dir.File("stdout") : sStdout;
    ViewRun run;
    run.nExit = RunCommand(ShellQuote(QX_JOBVIEW) + " " + sArgs + " > " + ShellQuote(sOut) +
                           " 2> " + ShellQuote(m_dir.File("stderr")));
    run.sOut = sStdout.empty() ? ReadFile(sOut) : "";
    run.sErr = ReadFile(m_dir.File("stderr"));
    return run;
  }

  static ScratchPrinter* s_pPrinter;
  static std::string* s_sJobPath;
  TempDir m_dir;
};

ScratchPrinter* JobViewProgram::s_pPrinter = nullptr;
std::string* JobViewProgram::s_sJobPath = nullptr;

TEST_F(JobViewProgram, LinksPlantedInTheOutputFoldersAreReplacedNotFollowed) {
  const std::string sVictim = m_dir.Write("victim", "keep");
  ASSERT_EQ(0, mkdir(m_dir.File("out").c_str(), 0755));
  const std::string sPng = m_dir.File("out/page1.png");
  const std::string sRaw = m_dir.File("out/page1-K.raw");
  ASSERT_EQ(0, symlink(sVictim.c_str(), sPng.c_str()));
  ASSERT_EQ(0, symlink(m_dir.File("created_through_link").c_str(), sRaw.c_str()));
  const ViewRun run = View("--out " + ShellQuote(m_dir.File("out")) + " --planes " +
                           ShellQuote(m_dir.File("out")) + " " + ShellQuote(*s_sJobPath));
  ASSERT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_EQ(ReadFile(sVictim), "keep");
  EXPECT_NE(access(m_dir.File("created_through_link").c_str(), F_OK), 0);
  EXPECT_FALSE(IsLink(sPng));
  EXPECT_FALSE(IsLink(sRaw));
  EXPECT_EQ(ReadFile(sPng).compare(0, 8, kPngSignature), 0);
  const size_t nLineBytes = (kSmallPageWidth + 7) / 8;
  EXPECT_EQ(ReadFile(sRaw).size(), nLineBytes * kSmallPageHeight);
  // A second run replaces the files it wrote.
  ASSERT_EQ(View("--out " + ShellQuote(m_dir.File("out")) + " " + ShellQuote(*s_sJobPath)).nExit, 0);
  EXPECT_EQ(ReadFile(sPng).compare(0, 8, kPngSignature), 0);
}

TEST_F(JobViewProgram, MissingOutputFolderIsMade) {
  const std::string sOut = m_dir.File("new/previews");
  const ViewRun run = View("--out " + ShellQuote(sOut) + " " + ShellQuote(*s_sJobPath));
  ASSERT_EQ(run.nExit, 0) << run.sErr;
  EXPECT_EQ(ReadFile(sOut + "/page1.png").compare(0, 8, kPngSignature), 0);
  EXPECT_NE(run.sOut.find("  preview " + sOut + "/page1.png\n"), std::string::npos) << run.sOut;
}

TEST_F(JobViewProgram, OutputThatCannotBeWrittenIsStatusTwo) {
  // Standard output on a full device.
  ViewRun run = View("--no-png " + ShellQuote(*s_sJobPath), "/dev/full");
  EXPECT_EQ(run.nExit, 2);
  EXPECT_EQ(run.sErr, "qxjobview: cannot write the summary to standard output\n");

  // A folder where the preview should go, and an output folder that is a file.
  ASSERT_EQ(0, mkdir(m_dir.File("out").c_str(), 0755));
  ASSERT_EQ(0, mkdir(m_dir.File("out/page1.png").c_str(), 0755));
  m_dir.Write("out/page1.png/inside", "x");
  run = View("--out " + ShellQuote(m_dir.File("out")) + " " + ShellQuote(*s_sJobPath));
  EXPECT_EQ(run.nExit, 2);
  EXPECT_EQ(run.sErr, "qxjobview: cannot create " + m_dir.File("out/page1.png") + "\n");
  const std::string sFile = m_dir.Write("file", "x");
  run = View("--out " + ShellQuote(sFile) + " " + ShellQuote(*s_sJobPath));
  EXPECT_EQ(run.nExit, 2);
  EXPECT_EQ(run.sErr, "qxjobview: cannot make the folder " + sFile + "\n");
  EXPECT_EQ(ReadFile(sFile), "x");
}

TEST_F(JobViewProgram, HelpAndVersion) {
  ViewRun run = View("--version");
  EXPECT_EQ(run.nExit, 0);
  EXPECT_EQ(run.sOut, std::string("qxjobview ") + QX_PROJECT_VERSION + "\n");
  EXPECT_EQ(run.sErr, "");
  run = View("--help");
  EXPECT_EQ(run.nExit, 0);
  EXPECT_EQ(run.sOut.find("usage: qxjobview [--out DIR]"), 0u) << run.sOut;
  EXPECT_EQ(run.sErr, "");
  // A usage error still shows the usage on standard error.
  run = View("--bogus");
  EXPECT_EQ(run.nExit, 2);
  EXPECT_EQ(run.sOut, "");
  EXPECT_EQ(run.sErr.find("usage: qxjobview [--out DIR]"), 0u) << run.sErr;
}

}  // namespace
}  // namespace qxtest
