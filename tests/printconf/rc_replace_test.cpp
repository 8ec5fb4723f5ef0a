// qxprintconf replaces the rc file as a whole: the new settings go to a
// temporary file beside it that is renamed over it, so that a run that is
// killed or fails leaves the complete old file and nothing else, a failure
// says why, and runs at the same time change the file one after the other.
// The backup "<rc>.old" lasts only while the file is being replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/printconf/print_conf_fixture.h"

namespace qxtest {
namespace {

using Names = std::vector<std::string>;

class RcReplace : public PrintConfRun {
 protected:
  std::string RcName() const { return "qx" + m_sPrinter + "rc"; }
  std::string FuncName() const { return "qx" + m_sPrinter + "func"; }
};

TEST_F(RcReplace, RunKilledWhileWritingLeavesTheOldFileAndNoTrace) {
  // The file size limit kills the run part way through the new file (about
  // 330 bytes); the rc file must still be the old one, with no temporary
  // file or backup beside it.
  RunOptions options;
  options.lFileSizeLimit = 200;
  options.bFileSizeKills = true;
  RunResult killed = Run({"-pt", "Letter"}, options);
  ASSERT_EQ(SIGXFSZ, killed.nSignal) << killed.nExit << " " << killed.sErr;
  EXPECT_EQ(m_sInitialRc, ReadFile(RcPath()));
  EXPECT_EQ((Names{FuncName(), RcName()}), ListDir(InfDir()));
  EXPECT_FALSE(Exists(RecordPath()));

  RunResult next = Run({"-md", "Thin"});
  ASSERT_EQ(0, next.nExit) << next.sErr;
  ExpectRcFile(RcPath(), m_sPrinter.c_str(), "MediaType=Thin Copies=2", "next run");
  EXPECT_EQ((Names{FuncName(), RcName()}), ListDir(InfDir()));
}

TEST_F(RcReplace, RunEndedBySignalAtAnyPointLeavesACompleteFileAndNoTrace) {
  // SIGTERM at a sweep of moments from the start of the run to after its
  // end: before the handlers are set, while the new file is written, while
  // the backup exists, after the rename. Whenever it lands, the rc file is
  // the old or the new one, whole, and nothing else is left beside it.
  int nKilled = 0;
  for (long lDelay = 0; lDelay < 6000; lDelay += 40) {
    RunOptions options;
    options.lTermAfterMicroseconds = lDelay;
    const std::string sPageSize = (lDelay / 40) % 2 == 0 ? "Letter" : "A4";
    RunResult result = Run({"-pt", sPageSize}, options);
    const std::string sWhen = "SIGTERM after " + std::to_string(lDelay) + " us";
    if (result.nSignal == SIGTERM) {
      ++nKilled;
    } else {
      ASSERT_EQ(0, result.nExit) << sWhen << ": " << result.sErr;
    }
    const std::string sText = ReadFile(RcPath());
    if (sText != m_sInitialRc) {  // else the new one, whole
      ASSERT_EQ(0u, sText.rfind("[" + m_sPrinter + "]\n", 0)) << sWhen << ": " << sText;
      ASSERT_EQ(23, std::count(sText.begin(), sText.end(), '\n')) << sWhen << ": " << sText;
    }
    ASSERT_EQ((Names{FuncName(), RcName()}), ListDir(InfDir()))
        << sWhen << ": exit " << result.nExit << ", signal " << result.nSignal << " "
        << result.sErr;
  }
  EXPECT_GT(nKilled, 0);
}

TEST_F(RcReplace, LeftoversOfARunKilledOutrightAreRemovedByTheNext) {
  // SIGKILL gives a run no chance to clean up: its temporary files (the new
  // rc file, the link that was to become the backup) stay until the next
  // run that writes the file. Files that only look alike are the user's.
  const std::string sDir = m_sPrinter + "/inf/";
  m_dir.Write(sDir + RcName() + ".qxtmp.Ab3xZ9", "[half");
  m_dir.Write(sDir + RcName() + ".old.qxtmp.q1W2e3", m_sInitialRc);
  m_dir.Write(sDir + RcName() + ".qxtmp.notes", "mine");
  m_dir.Write(sDir + RcName() + ".backup", "mine");
  RunResult result = Run({"-pt", "Letter"});
  ASSERT_EQ(0, result.nExit) << result.sErr;
  ExpectRcFile(RcPath(), m_sPrinter.c_str(), "PageSize=Letter Copies=2", "rewritten");
  EXPECT_EQ((Names{FuncName(), RcName(), RcName() + ".backup", RcName() + ".qxtmp.notes"}),
            ListDir(InfDir()));
}

TEST_F(RcReplace, TwoRunsAtOnceKeepEveryChange) {
  // Each round two runs change different settings of the same file at the
  // same time, to values it did not hold before: both changes must be there
  // afterwards, and nothing but the rc file beside the function list.
  for (int nRound = 0; nRound < 50; ++nRound) {
    const std::string sPageSize = nRound % 2 == 0 ? "Letter" : "A4";
    const std::string sCopies = std::to_string(nRound + 3);
    std::vector<RunResult> vResults =
        RunTogether({{"-pt", sPageSize}, {"-copies", sCopies}});
    ASSERT_EQ(2u, vResults.size());
    for (const RunResult& result : vResults) {
      ASSERT_EQ(0, result.nExit) << "round " << nRound << ": " << result.sErr;
    }
    const std::string sChanges = "PageSize=" + sPageSize + " Copies=" + sCopies;
    ExpectRcFile(RcPath(), m_sPrinter.c_str(), sChanges.c_str(),
                 "round " + std::to_string(nRound));
    ASSERT_EQ((Names{FuncName(), RcName()}), ListDir(InfDir())) << "round " << nRound;
    if (HasFailure()) return;
  }
}

TEST_F(RcReplace, NewFileKeepsModeAndOwnerAndNoBackupStays) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the rc file another owner needs root";
  ASSERT_EQ(0, chmod(RcPath().c_str(), 0640));
  ASSERT_EQ(0, chown(RcPath().c_str(), 4321, 4322));
  // A backup left by some earlier run is replaced, then removed.
  m_dir.Write(m_sPrinter + "/inf/" + RcName() + ".old", "stale");
  RunOptions options;
  options.nUmask = 0;
  RunResult result = Run({"-pt", "Letter"}, options);
  ASSERT_EQ(0, result.nExit) << result.sErr;
  EXPECT_EQ("", result.sErr);
  ExpectRcFile(RcPath(), m_sPrinter.c_str(), "PageSize=Letter Copies=2", "rewritten");
  struct stat st;
  ASSERT_EQ(0, lstat(RcPath().c_str(), &st));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_EQ(4321u, st.st_uid);
  EXPECT_EQ(4322u, st.st_gid);
  // Nothing else is left in the directory.
  EXPECT_EQ((Names{FuncName(), RcName()}), ListDir(InfDir()));
}

TEST_F(RcReplace, LinkedRcFileIsReplacedAtItsTarget) {
  // The rc file is a link into another directory: the link stays, the file
  // it names gets the new settings, and nothing is left beside either.
  ASSERT_EQ(0, mkdir(m_dir.File("real").c_str(), 0755));
  std::string sTarget = m_dir.File("real/settings");
  ASSERT_EQ(0, rename(RcPath().c_str(), sTarget.c_str()));
  ASSERT_EQ(0, symlink("../../real/settings", RcPath().c_str()));
  RunResult result = Run({"-pt", "Letter"});
  ASSERT_EQ(0, result.nExit) << result.sErr;
  struct stat st;
  ASSERT_EQ(0, lstat(RcPath().c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ExpectRcFile(sTarget, m_sPrinter.c_str(), "PageSize=Letter Copies=2", "target");
  EXPECT_EQ((Names{FuncName(), RcName()}), ListDir(InfDir()));
  EXPECT_EQ((Names{"settings"}), ListDir(m_dir.File("real")));
  EXPECT_EQ(RcPath(), ReadFile(RecordPath()));
}

TEST_F(RcReplace, WriteThatFailsSaysWhyAndLeavesTheOldFileAndNoTrace) {
  // Beyond the file size limit writes fail (EFBIG) as they do on a full
  // disk (ENOSPC); a folder the user cannot write to refuses the new file.
  // root may write anywhere, so it runs the program as nobody there.
  const bool bRoot = geteuid() == 0;
  if (bRoot) {
    ASSERT_TRUE(GiveTreeToNobody(m_dir.Path()));
  }
  struct Case {
    const char* pszWhat;
    long lFileSizeLimit;
    mode_t nDirMode;
    const char* pszCause;
  };
  const Case aCases[] = {
      {"write cut short", 200, 0755, "File too large"},
      {"read-only folder", -1, 0555, "Permission denied"},
  };
  for (const Case& c : aCases) {
    ASSERT_EQ(0, chmod(InfDir().c_str(), c.nDirMode));
    RunOptions options;
    options.lFileSizeLimit = c.lFileSizeLimit;
    options.nUid = bRoot ? 65534 : -1;
    RunResult result = Run({"-pt", "Letter"}, options);
    ASSERT_EQ(0, chmod(InfDir().c_str(), 0755));
    EXPECT_EQ(1, result.nExit) << c.pszWhat;
    EXPECT_EQ("Error: " + RcPath() + " :cannot open file !!\n" + "Error: " + RcPath() + ": " +
                  c.pszCause + "\n",
              result.sErr)
        << c.pszWhat;
    EXPECT_EQ(m_sInitialRc, ReadFile(RcPath())) << c.pszWhat;
    EXPECT_EQ((Names{FuncName(), RcName()}), ListDir(InfDir())) << c.pszWhat;
    EXPECT_FALSE(Exists(RecordPath())) << c.pszWhat;
  }
}

TEST_F(RcReplace, BackupThatCannotBeMadeLeavesTheOldFileAndNoTrace) {
  // A directory with something in it at "<rc>.old" cannot be replaced, even by root.
  std::string sBackup = RcPath() + ".old";
  ASSERT_EQ(0, mkdir(sBackup.c_str(), 0755));
  m_dir.Write(m_sPrinter + "/inf/" + RcName() + ".old/inside", "x");
  RunResult result = Run({"-pt", "Letter"});
  EXPECT_EQ(1, result.nExit);
  EXPECT_EQ("Error: " + sBackup + " :cannot open file !!\n" + "Error: " + sBackup +
                ": Is a directory\n",
            result.sErr);
  EXPECT_EQ(m_sInitialRc, ReadFile(RcPath()));
  EXPECT_EQ("x", ReadFile(sBackup + "/inside"));
  EXPECT_EQ((Names{FuncName(), RcName(), RcName() + ".old"}), ListDir(InfDir()));
  EXPECT_FALSE(Exists(RecordPath()));
}

}  // namespace
}  // namespace qxtest
