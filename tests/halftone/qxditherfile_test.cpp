// qxditherfile end to end: the files it writes are the ones the filter's
// loader accepts, and they carry the built-in matrices unchanged.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "halftone/dither_set.h"
#include "tests/common/temp_dir.h"

namespace {

// The tool's output is thrown away. The result is its exit code, or -1 if it did not exit
// normally. The arguments pass unquoted through the shell.
int RunTool(const std::string& sArgs) {
  const std::string sCommand = std::string(QX_DITHERFILE_PATH) + " " + sArgs + " >/dev/null 2>&1";
  const int nStatus = std::system(sCommand.c_str());
  return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

bool Exists(const std::string& sPath) {
  FILE* pFile = fopen(sPath.c_str(), "rb");
  if (pFile == nullptr) return false;
  fclose(pFile);
  return true;
}

// With only a directory, the tool writes every mode. bStatic 0 shows that each of a mode's four
// files was accepted. The memcmp compares all 256 levels at once, counting on both sets keeping
// them contiguous from apLevels[0].
TEST(QxDitherFile, WritesEveryModeAsFilesTheFilterLoads) {
  qxtest::TempDir dir;
  ASSERT_EQ(0, RunTool(dir.Path()));
  const std::string sLutDir = dir.Path() + "/";
  for (int nMode = 0; nMode < 4; ++nMode) {
    SCOPED_TRACE(nMode);
    DitherSet* pRaw = nullptr;
    ASSERT_EQ(0, OpenDitherSet(nMode, 1, sLutDir.c_str(), &pRaw));
    const DitherSetPtr pSet(pRaw);
    ASSERT_EQ(0, pSet->bStatic) << "some file was refused";
    for (int nPlane = 0; nPlane < 4; ++nPlane) {
      const DitherPlane& loaded = pSet->aPlanes[nPlane];
      const DitherPlane& builtin = GetBuiltinDitherPlane(nMode, nPlane);
      EXPECT_EQ(builtin.nWidth, loaded.nWidth);
      EXPECT_EQ(builtin.nHeight, loaded.nHeight);
      ASSERT_EQ(builtin.nLevelSize, loaded.nLevelSize);
      EXPECT_EQ(0, memcmp(builtin.apLevels[0], loaded.apLevels[0], size_t{builtin.nLevelSize} * 256));
      // Byte 4 of a file is its type digit: '1' for the odd (fine) modes and '0' for the others.
      EXPECT_EQ(nMode & 1 ? '1' : '0', qxtest::ReadFile(dir.File(GetDitherCacheName(nMode, nPlane)))[4]);
    }
  }
}

TEST(QxDitherFile, ChosenModeWritesOnlyItsFourFiles) {
  qxtest::TempDir dir;
  ASSERT_EQ(0, RunTool("-m 2 " + dir.Path()));
  for (int nMode = 0; nMode < 4; ++nMode) {
    for (int nPlane = 0; nPlane < 4; ++nPlane) {
      EXPECT_EQ(nMode == 2, Exists(dir.File(GetDitherCacheName(nMode, nPlane))))
          << GetDitherCacheName(nMode, nPlane);
    }
  }
  // 10 header bytes plus 256 levels of 72 bytes: the K tile of the normal modes is 24 x 24 pixels.
  EXPECT_EQ(18442u, qxtest::ReadFile(dir.File("0600-k-TS_cache13.bin")).size());
}

// Exit code 2 covers bad command lines: no argument, a mode outside 0..3, -m with no number, or
// two directories. Exit code 1 is a directory that does not exist.
TEST(QxDitherFile, RefusesBadCommandLinesAndUnwritableDirectories) {
  qxtest::TempDir dir;
  EXPECT_EQ(2, RunTool(""));
  EXPECT_EQ(2, RunTool("-m 4 " + dir.Path()));
  EXPECT_EQ(2, RunTool("-m " + dir.Path()));
  EXPECT_EQ(2, RunTool(dir.Path() + " " + dir.Path()));
  EXPECT_EQ(1, RunTool(dir.File("no-such-dir")));
}

}  // namespace
