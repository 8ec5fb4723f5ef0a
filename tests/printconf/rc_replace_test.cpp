// qxprintconf replaces the rc file as a whole: the new settings go to a
// temporary file beside it that is renamed over it, so that a run that is
// killed or fails leaves the complete old file, and the previous version
// stays as "<rc>.old".
#include <gtest/gtest.h>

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

TEST_F(RcReplace, RunKilledWhileWritingLeavesTheOldFileWhole) {
  // The file size limit kills the run part way through the new file (about
  // 330 bytes); the rc file must still be the old one, and the next run must
  // keep that one, not a cut copy, as the previous version.
  RunOptions options;
  options.lFileSizeLimit = 200;
  options.bFileSizeKills = true;
  RunResult killed = Run({"-pt", "Letter"}, options);
  ASSERT_EQ(SIGXFSZ, killed.nSignal) << killed.nExit << " " << killed.sErr;
  EXPECT_EQ(m_sInitialRc, ReadFile(RcPath()));
  EXPECT_FALSE(Exists(RecordPath()));

  RunResult next = Run({"-md", "Thin"});
  ASSERT_EQ(0, next.nExit) << next.sErr;
  ExpectRcFile(RcPath(), m_sPrinter.c_str(), "MediaType=Thin Copies=2", "next run");
  EXPECT_EQ(m_sInitialRc, ReadFile(RcPath() + ".old"));
}

TEST_F(RcReplace, NewFileKeepsModeAndOwnerAndThePreviousOneStaysAsOld) {
  if (geteuid() != 0) GTEST_SKIP() << "giving the rc file another owner needs root";
  ASSERT_EQ(0, chmod(RcPath().c_str(), 0640));
  ASSERT_EQ(0, chown(RcPath().c_str(), 4321, 4322));
  // A previous backup is replaced.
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
  EXPECT_EQ(m_sInitialRc, ReadFile(RcPath() + ".old"));
  // Nothing else is left in the directory.
  EXPECT_EQ((Names{FuncName(), RcName(), RcName() + ".old"}), ListDir(InfDir()));
}

TEST_F(RcReplace, LinkedRcFileIsReplacedAtItsTarget) {
  // The rc file is a link into another directory: the link stays, the file
  // it names gets the new settings and its backup lies beside it.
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
  EXPECT_EQ(m_sInitialRc, ReadFile(sTarget + ".old"));
  EXPECT_EQ((Names{FuncName(), RcName()}), ListDir(InfDir()));
  EXPECT_EQ((Names{"settings", "settings.old"}), ListDir(m_dir.File("real")));
  EXPECT_EQ(RcPath(), ReadFile(RecordPath()));
}

TEST_F(RcReplace, WriteCutShortLeavesTheOldFileAndNoTrace) {
  // Beyond the file size limit writes fail (EFBIG), as on a full disk.
  RunOptions options;
  options.lFileSizeLimit = 200;
  RunResult result = Run({"-pt", "Letter"}, options);
  EXPECT_EQ(1, result.nExit);
  EXPECT_EQ("Error: " + RcPath() + " :cannot open file !!\n", result.sErr);
  EXPECT_EQ(m_sInitialRc, ReadFile(RcPath()));
  EXPECT_EQ((Names{FuncName(), RcName()}), ListDir(InfDir()));
  EXPECT_FALSE(Exists(RecordPath()));
}

TEST_F(RcReplace, BackupThatCannotBeMadeLeavesTheOldFileAndNoTrace) {
  // A directory with something in it at "<rc>.old" cannot be replaced, even by root.
  std::string sBackup = RcPath() + ".old";
  ASSERT_EQ(0, mkdir(sBackup.c_str(), 0755));
  m_dir.Write(m_sPrinter + "/inf/" + RcName() + ".old/inside", "x");
  RunResult result = Run({"-pt", "Letter"});
  EXPECT_EQ(1, result.nExit);
  EXPECT_EQ("Error: " + sBackup + " :cannot open file !!\n", result.sErr);
  EXPECT_EQ(m_sInitialRc, ReadFile(RcPath()));
  EXPECT_EQ("x", ReadFile(sBackup + "/inside"));
  EXPECT_EQ((Names{FuncName(), RcName(), RcName() + ".old"}), ListDir(InfDir()));
  EXPECT_FALSE(Exists(RecordPath()));
}

}  // namespace
}  // namespace qxtest
