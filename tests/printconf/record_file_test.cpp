// The record file: replaced as a whole, never written through anything
// planted at its path, written only once the rc file is, and a record that
// cannot be written costs a warning, not the run.
#include "printconf/print_conf.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/common/capture_output.h"
#include "tests/common/temp_dir.h"
#include "tests/printconf/print_conf_fixture.h"

namespace qxtest {
namespace {

using Names = std::vector<std::string>;

// Exact line that CreateRecordFile prints to stderr when it cannot write the record at
// sRecordPath.
std::string WarningFor(const std::string& sRecordPath) {
  return "Warning: " + sRecordPath + " :cannot write the record file\n";
}

TEST(RecordFile, FreshFileHoldsThePathWithoutLineFeedReadableByAll) {
  TempDir dir;
  std::string sPath = dir.File("record");
  // A plain create under umask 077 would lose the group and other read bits, so a result of 0644
  // shows that the mode is set explicitly. The file holds only the given path, with no line feed.
  mode_t oldMask = umask(077);
  int nStatus = CreateRecordFile(sPath.c_str(), "/p/inf/qxPrc");
  umask(oldMask);
  ASSERT_EQ(0, nStatus);
  EXPECT_EQ("/p/inf/qxPrc", ReadFile(sPath));
  EXPECT_EQ(0644u, ModeOf(sPath));
  EXPECT_EQ(Names{"record"}, ListDir(dir.Path()));
}

TEST(RecordFile, LinksAndFilesAtThePathAreReplacedNeverWrittenThrough) {
  TempDir dir;
  std::string sVictim = dir.Write("victim", "keep");
  struct Case {
    const char* pszWhat;
    std::string sTarget;  // what a symbolic link points to; "" plants a plain file
  } const kCases[] = {
      {"link to a file", sVictim},
      {"dangling link", dir.File("would_be_created")},
      {"plain file", ""},
  };
  // Each case first plants a link to an existing file, a dangling link or a plain file at
  // "record". Every case must end with a regular file holding the new path, "victim" unchanged,
  // and nothing created at the dangling link's target.
  for (const Case& c : kCases) {
    std::string sPath = dir.File("record");
    remove(sPath.c_str());
    if (c.sTarget.empty()) {
      dir.Write("record", "old");
    } else {
      ASSERT_EQ(0, symlink(c.sTarget.c_str(), sPath.c_str()));
    }
    int nStatus = -100;
    std::string sErr =
        CaptureStderr([&] { nStatus = CreateRecordFile(sPath.c_str(), "/p/inf/qxPrc"); });
    EXPECT_EQ(0, nStatus) << c.pszWhat;
    EXPECT_EQ("", sErr) << c.pszWhat;
    EXPECT_TRUE(IsRegularFile(sPath)) << c.pszWhat;
    EXPECT_EQ("/p/inf/qxPrc", ReadFile(sPath)) << c.pszWhat;
    EXPECT_EQ("keep", ReadFile(sVictim)) << c.pszWhat;
    EXPECT_EQ((Names{"record", "victim"}), ListDir(dir.Path())) << c.pszWhat;
  }
}

TEST(RecordFile, PathThatCannotBeReplacedGivesAWarningAndLeavesNoTrace) {
  TempDir dir;
  std::string sPath = dir.File("record");
  // A non-empty directory cannot be replaced by a rename, so CreateRecordFile must return -1,
  // print the warning, and leave the directory and its content as they were.
  ASSERT_EQ(0, mkdir(sPath.c_str(), 0755));
  dir.Write("record/inside", "x");
  int nStatus = -100;
  std::string sErr = CaptureStderr([&] { nStatus = CreateRecordFile(sPath.c_str(), "/p/rc"); });
  EXPECT_EQ(-1, nStatus);
  EXPECT_EQ(WarningFor(sPath), sErr);
  EXPECT_EQ("x", ReadFile(sPath + "/inside"));
  EXPECT_EQ(Names{"record"}, ListDir(dir.Path()));
}

class RecordRun : public PrintConfRun {};

TEST_F(RecordRun, LinkPlantedAtTheRecordPathIsNotWrittenThrough) {
  std::string sVictim = m_dir.Write("victim", "keep");
  ASSERT_EQ(0, symlink(sVictim.c_str(), RecordPath().c_str()));
  // A full run must put a new regular file at the record path instead of writing through the link
  // into the victim.
  RunResult result = Run({"-sb", "ON"});
  EXPECT_EQ(0, result.nExit) << result.sErr;
  EXPECT_EQ("keep", ReadFile(sVictim));
  EXPECT_TRUE(IsRegularFile(RecordPath()));
  EXPECT_EQ(RcPath(), ReadFile(RecordPath()));
}

TEST_F(RecordRun, RecordPathThatCannotBeReplacedOnlyWarns) {
  ASSERT_EQ(0, mkdir(RecordPath().c_str(), 0755));
  FILE* pFile = fopen((RecordPath() + "/inside").c_str(), "w");
  ASSERT_NE(nullptr, pFile);
  fclose(pFile);
  RunResult result = Run({"-pt", "Letter"});
  // Exit 0 with only the warning on stderr: a record that fails does not fail the run, and the rc
  // file still gets its change.
  EXPECT_EQ(0, result.nExit);
  EXPECT_EQ(WarningFor(RecordPath()), result.sErr);
  EXPECT_EQ("", result.sOut);
  ExpectRcFile(RcPath(), m_sPrinter.c_str(), "PageSize=Letter Copies=2", "rc");
  EXPECT_EQ("", ReadFile(RecordPath() + "/inside"));
}

TEST_F(RecordRun, RecordFileOfAnotherUserOnlyWarns) {
  // In the sticky /var/tmp a user can neither remove nor replace the record
  // file another user left there.
  if (geteuid() != 0) GTEST_SKIP() << "running the program as another user needs root";
  struct stat st;
  ASSERT_EQ(0, stat("/var/tmp", &st));
  if ((st.st_mode & S_ISVTX) == 0) GTEST_SKIP() << "/var/tmp is not sticky here";
  ASSERT_TRUE(GiveTreeToNobody(m_dir.Path()));
  std::string sTheirs = m_dir.Write("theirs", "their record");
  // The file is given to root and moved to the record path. In sticky /var/tmp, user 65534 may
  // then neither remove nor rename over it.
  ASSERT_EQ(0, chown(sTheirs.c_str(), 0, 0));
  ASSERT_EQ(0, rename(sTheirs.c_str(), RecordPath().c_str()));

  RunOptions options;
  // The child runs as uid 65534, with a group of the same number.
  options.nUid = 65534;
  RunResult result = Run({"-pt", "Letter"}, options);
  EXPECT_EQ(0, result.nExit);
  EXPECT_EQ(WarningFor(RecordPath()), result.sErr);
  ExpectRcFile(RcPath(), m_sPrinter.c_str(), "PageSize=Letter Copies=2", "rc");
  EXPECT_EQ("their record", ReadFile(RecordPath()));
  // No temporary file of the run is left in /var/tmp.
  for (const std::string& sName : ListDir("/var/tmp")) {
    // Any name containing "lprng_<printer>_rcname." is taken as a temporary record file that the
    // run left behind.
    EXPECT_EQ(std::string::npos, sName.find("lprng_" + m_sPrinter + "_rcname.")) << sName;
  }
}

}  // namespace
}  // namespace qxtest
