// The settings file opener: regular files only, never a wait on a device or
// a FIFO, and no more than 1 MiB read.
#include "settings_store/settings_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/common/temp_dir.h"

namespace {

// Reads the whole stream: the bytes, and whether it ended in a read error.
std::string ReadAll(FILE* pFile, bool* pbError) {
  std::string sData;
  int ch;
  while ((ch = getc(pFile)) != EOF) sData += static_cast<char>(ch);
  *pbError = ferror(pFile) != 0;
  return sData;
}

TEST(SettingsFile, RegularFileAndALinkToOneAreRead) {
  qxtest::TempDir dir;
  std::string sPath = dir.Write("rc", "[P]\nCopies=2\n");
  std::string sLink = dir.File("link");
  ASSERT_EQ(0, symlink(sPath.c_str(), sLink.c_str()));
  for (const std::string& s : {sPath, sLink}) {
    SettingsFilePtr pFile(OpenSettingsFile(s.c_str()));
    ASSERT_NE(nullptr, pFile) << s;
    bool bError = true;
    EXPECT_EQ("[P]\nCopies=2\n", ReadAll(pFile.get(), &bError)) << s;
    EXPECT_FALSE(bError) << s;
  }
}

TEST(SettingsFile, AnythingButARegularFileIsRefusedAtOnce) {
  qxtest::TempDir dir;
  std::string sFifo = dir.File("fifo");
  ASSERT_EQ(0, mkfifo(sFifo.c_str(), 0644));
  std::string sDanglingLink = dir.File("dangling");
  ASSERT_EQ(0, symlink(dir.File("missing").c_str(), sDanglingLink.c_str()));
  // A FIFO without a writer would block an ordinary open; /dev/zero never ends.
  for (const std::string& s : {sFifo, std::string("/dev/zero"), std::string("/dev/null"),
                               dir.Path(), dir.File("missing"), sDanglingLink, std::string("")}) {
    errno = 0;
    SettingsFilePtr pFile(OpenSettingsFile(s.c_str()));
    EXPECT_EQ(nullptr, pFile) << s;
    EXPECT_NE(0, errno) << s;
  }
  EXPECT_EQ(nullptr, OpenSettingsFile(nullptr));
}

TEST(SettingsFile, ReadingPastOneMebibyteIsAReadError) {
  qxtest::TempDir dir;
  const std::string sLimit(kMaxSettingsFileSize, 'x');
  struct Case {
    std::string sContent;
    bool bError;
  } const kCases[] = {
      {sLimit, false},
      {sLimit + "y", true},
      {sLimit + std::string(100000, 'y'), true},
  };
  for (const Case& c : kCases) {
    std::string sPath = dir.Write("big", c.sContent);
    SettingsFilePtr pFile(OpenSettingsFile(sPath.c_str()));
    ASSERT_NE(nullptr, pFile);
    bool bError = !c.bError;
    std::string sRead = ReadAll(pFile.get(), &bError);
    EXPECT_EQ(c.bError, bError) << c.sContent.size();
    // Never more than the limit comes through.
    EXPECT_LE(sRead.size(), static_cast<size_t>(kMaxSettingsFileSize));
    if (!c.bError) {
      EXPECT_EQ(sLimit, sRead);
    }
  }
}

}  // namespace
