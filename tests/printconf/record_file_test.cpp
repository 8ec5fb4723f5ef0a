// The record file is created afresh and never written through anything
// planted at its path.
#include "printconf/print_conf.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/common/temp_dir.h"
#include "tests/common/capture_output.h"

namespace {

TEST(RecordFile, FreshFileHoldsThePathWithoutLineFeedReadableByAll) {
  qxtest::TempDir dir;
  std::string sPath = dir.File("record");
  mode_t oldMask = umask(077);
  int nStatus = CreateRecordFile(sPath.c_str(), "/p/inf/qxPrc");
  umask(oldMask);
  ASSERT_EQ(0, nStatus);
  EXPECT_EQ("/p/inf/qxPrc", qxtest::ReadFile(sPath));
  struct stat st;
  ASSERT_EQ(0, stat(sPath.c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);
}

TEST(RecordFile, AnythingPlantedAtThePathIsRefusedAndLeftAlone) {
  qxtest::TempDir dir;
  std::string sVictim = dir.Write("victim", "keep");
  struct Case {
    const char* pszWhat;
    std::string sTarget;  // what a symbolic link points to; "" plants a plain file
  } const kCases[] = {
      {"link to a file", sVictim},
      {"dangling link", dir.File("would_be_created")},
      {"plain file", ""},
  };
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
        qxtest::CaptureStderr([&] { nStatus = CreateRecordFile(sPath.c_str(), "/p/inf/qxPrc"); });
    EXPECT_EQ(1, nStatus) << c.pszWhat;
    EXPECT_EQ("Error: " + sPath + " :cannot open file !!\n", sErr) << c.pszWhat;
    EXPECT_EQ("keep", qxtest::ReadFile(sVictim)) << c.pszWhat;
    EXPECT_NE(0, access(dir.File("would_be_created").c_str(), F_OK)) << c.pszWhat;
    if (c.sTarget.empty()) {
      EXPECT_EQ("old", qxtest::ReadFile(sPath));
    }
  }
}

}  // namespace
