// Opening the job's dither set from dither-cache files written by the
// qxditherfile writer, and falling back to the built-in matrices as a whole
// when any file of the job is missing or faulty. Only the lut directory the
// job names is searched, never the working directory the job runs in.
#include "halftone/dither_set.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "tests/common/capture_output.h"
#include "tests/common/temp_dir.h"
#include "tools/dither_cache/dither_cache_writer.h"

namespace {

// Everything written to standard error while fn runs.
std::string CaptureStderr(const std::function<void()>& fn) {
  fflush(stderr);
  FILE* pTemp = tmpfile();
  if (pTemp == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return {};
  }
  const int nSaved = dup(2);
  dup2(fileno(pTemp), 2);
  fn();
  fflush(stderr);
  dup2(nSaved, 2);
  close(nSaved);
  std::string sText;
  rewind(pTemp);
  char szBuf[512];
  size_t nRead = 0;
  while ((nRead = fread(szBuf, 1, sizeof(szBuf), pTemp)) > 0) sText.append(szBuf, nRead);
  fclose(pTemp);
  return sText;
}

std::string Header(const char* pszMagic, char chType, uint16_t nWidth, uint16_t nHeight) {
  std::string s(pszMagic, 4);
  s += chType;
  s += '\0';
  s += static_cast<char>(nWidth & 0xFF);
  s += static_cast<char>(nWidth >> 8);
  s += static_cast<char>(nHeight & 0xFF);
  s += static_cast<char>(nHeight >> 8);
  return s;
}

class DitherCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(nullptr, getcwd(m_szOldCwd, sizeof(m_szOldCwd)));
    ASSERT_EQ(0, chdir(m_Work.Path().c_str()));
    m_sLutDir = m_Lut.Path() + "/";
  }
  void TearDown() override {
    m_pSet.reset();
    EXPECT_EQ(0, chdir(m_szOldCwd));
  }

  // The real cache files of every plane of a mode, as the tool writes them.
  void WriteModeFiles(int nMode) {
    qxtest::CaptureStdout([&] {
      for (int nPlane = 0; nPlane < 4; ++nPlane) {
        ASSERT_EQ(0, WriteDitherCacheFile(m_Lut.Path().c_str(), nMode, nPlane));
      }
    });
  }

  std::string LutPath(int nMode, int nPlane) const {
    return m_Lut.File(GetDitherCacheName(nMode, nPlane));
  }

  // Opens the set from the lut directory given, by default the test's own.
  std::string Open(int nMode, int bColor) { return OpenFrom(nMode, bColor, m_sLutDir.c_str()); }

  std::string OpenFrom(int nMode, int bColor, const char* pszLutDir) {
    int nResult = -2;
    DitherSet* pSet = nullptr;
    std::string sErr =
        CaptureStderr([&] { nResult = OpenDitherSet(nMode, bColor, pszLutDir, &pSet); });
    EXPECT_EQ(0, nResult);
    m_pSet.reset(pSet);
    return sErr;
  }

  // Every plane in use holds the built-in matrix; the others hold nothing.
  void ExpectBuiltinSet(int nMode, bool bColor) {
    ASSERT_NE(nullptr, m_pSet);
    EXPECT_EQ(1, m_pSet->bStatic);
    EXPECT_EQ(nMode, m_pSet->byMode);
    EXPECT_EQ(bColor ? 1 : 0, m_pSet->bColor);
    for (int nPlane = 0; nPlane < 4; ++nPlane) {
      const DitherPlane& plane = m_pSet->aPlanes[nPlane];
      if (!bColor && nPlane > 0) {
        EXPECT_EQ(nullptr, plane.apLevels[0]) << "plane " << nPlane;
        continue;
      }
      const DitherPlane& builtin = GetBuiltinDitherPlane(nMode, nPlane);
      EXPECT_EQ(builtin.nWidth, plane.nWidth);
      EXPECT_EQ(builtin.nHeight, plane.nHeight);
      EXPECT_EQ(builtin.nLevelSize, plane.nLevelSize);
      for (int nLevel = 0; nLevel < 256; ++nLevel) {
        ASSERT_EQ(builtin.apLevels[nLevel], plane.apLevels[nLevel]) << "plane " << nPlane;
      }
    }
  }

  // The plane holds a copy of the file's header values and patterns.
  void ExpectPlaneFromFile(int nPlane, const std::string& sFile) {
    ASSERT_NE(nullptr, m_pSet);
    const DitherPlane& plane = m_pSet->aPlanes[nPlane];
    ASSERT_NE(nullptr, plane.apLevels[0]);
    EXPECT_EQ(static_cast<uint8_t>(sFile[6]) | static_cast<uint8_t>(sFile[7]) << 8, plane.nWidth);
    EXPECT_EQ(static_cast<uint8_t>(sFile[8]) | static_cast<uint8_t>(sFile[9]) << 8, plane.nHeight);
    ASSERT_EQ(sFile.size() - 10, size_t{plane.nLevelSize} * 256);
    for (int nLevel = 0; nLevel < 256; ++nLevel) {
      ASSERT_EQ(0, memcmp(plane.apLevels[nLevel], sFile.data() + 10 + size_t{plane.nLevelSize} * nLevel,
                          plane.nLevelSize))
          << "level " << nLevel;
    }
  }

  DitherSetPtr m_pSet;     // the set Open made
  qxtest::TempDir m_Lut;
  qxtest::TempDir m_Work;  // the working directory while the test runs
  std::string m_sLutDir;   // m_Lut with its trailing "/"
  char m_szOldCwd[1024] = {};
};

// One faulty file of a job whose other files are valid.
struct FaultCase {
  const char* pszName;
  int nMode;
  bool bColor;
  int nPlane;                  // the faulty file
  bool bInWorkingDir;          // the file sits in the working directory, not in lut/
  std::function<std::string(const std::string&)> fnDamage;  // nullptr: no file at all
  const char* pszMessage;      // %s: the path the notice names
  bool bBareName;              // the notice names the bare file name
};

TEST_F(DitherCacheTest, AnyFaultyFileMakesTheWholeJobUseTheBuiltinMatrices) {
  const FaultCase aCases[] = {
      {"missing", 0, true, 0, false, nullptr, "INFO: Open LUT file %s failed!\n", true},
      {"ten bytes", 0, true, 0, false, [](const std::string& s) { return s.substr(0, 10); },
       "INFO: incorrect LUT file length! %s\n", false},
      {"wrong magic", 0, true, 1, false, [](const std::string& s) { return "QXCE" + s.substr(4); },
       "INFO: The file %s is not a Dither Cache Data file!\n", false},
      {"type digit 2", 2, true, 2, false,
       [](const std::string& s) { return s.substr(0, 4) + "2" + s.substr(5); },
       "INFO: Read the wrong Dither Type data file! %s\n", false},
      {"one byte too many", 1, false, 0, false, [](const std::string& s) { return s + "x"; },
       "INFO: Incorrect Data size in file! %s\n", false},
      {"Y truncated, K C M valid", 0, true, 3, false,
       [](const std::string& s) { return s.substr(0, s.size() - 1); },
       "INFO: Incorrect Data size in file! %s\n", false},
      {"zero width", 0, false, 0, false,
       [](const std::string& s) { return Header("QXCD", '0', 0, 24) + s.substr(10); },
       "INFO: Incorrect Data size in file! %s\n", false},
      {"fine tile narrower than one cell", 3, true, 2, false,
       [](const std::string&) { return Header("QXCD", '1', 4, 2) + std::string(256, '\x01'); },
       "INFO: Incorrect Data size in file! %s\n", false},
      {"valid file in the working directory only", 0, true, 1, true,
       [](const std::string& s) { return s; }, "INFO: Open LUT file %s failed!\n", true},
  };
  for (const FaultCase& c : aCases) {
    SCOPED_TRACE(c.pszName);
    WriteModeFiles(c.nMode);
    const char* pszFile = GetDitherCacheName(c.nMode, c.nPlane);
    const std::string sGood = qxtest::ReadFile(LutPath(c.nMode, c.nPlane));
    ASSERT_FALSE(sGood.empty());
    ASSERT_EQ(0, remove(LutPath(c.nMode, c.nPlane).c_str()));
    if (c.fnDamage) (c.bInWorkingDir ? m_Work : m_Lut).Write(pszFile, c.fnDamage(sGood));

    const std::string sErr = Open(c.nMode, c.bColor);

    char szExpected[2048];
    snprintf(szExpected, sizeof(szExpected), c.pszMessage,
             c.bBareName ? pszFile : LutPath(c.nMode, c.nPlane).c_str());
    EXPECT_EQ(szExpected, sErr);
    ExpectBuiltinSet(c.nMode, c.bColor);
    m_pSet.reset();
    remove(m_Work.File(pszFile).c_str());
  }
}

TEST_F(DitherCacheTest, ValidFilesOfAColourJobAreLoadedAndOwnedBySet) {
  WriteModeFiles(1);
  // A tuned C screen: one changed cell in level 128 must come through.
  std::string sC = qxtest::ReadFile(LutPath(1, 1));
  sC[10 + 400 * 128 + 3] = 0x07;
  m_Lut.Write(GetDitherCacheName(1, 1), sC);

  EXPECT_EQ("", Open(1, 1));
  ASSERT_NE(nullptr, m_pSet);
  EXPECT_EQ(0, m_pSet->bStatic);
  EXPECT_EQ(1, m_pSet->bColor);
  for (int nPlane = 0; nPlane < 4; ++nPlane) {
    SCOPED_TRACE(nPlane);
    ExpectPlaneFromFile(nPlane, qxtest::ReadFile(LutPath(1, nPlane)));
    EXPECT_NE(GetBuiltinDitherPlane(1, nPlane).apLevels[0], m_pSet->aPlanes[nPlane].apLevels[0]);
  }
  EXPECT_EQ(0x07, m_pSet->aPlanes[1].apLevels[128][3]);
}

// Two jobs' sets live side by side: closing one leaves the other whole.
TEST_F(DitherCacheTest, SetsOfTwoJobsAreIndependent) {
  WriteModeFiles(1);
  EXPECT_EQ("", Open(1, 1));
  DitherSetPtr pFromFiles = std::move(m_pSet);
  EXPECT_EQ("INFO: Open LUT file 0600-k_cache13.bin failed!\n", Open(0, 0));
  ASSERT_NE(nullptr, pFromFiles);
  ASSERT_NE(pFromFiles.get(), m_pSet.get());
  m_pSet.reset();
  m_pSet = std::move(pFromFiles);
  EXPECT_EQ(0, m_pSet->bStatic);
  EXPECT_EQ(1, m_pSet->byMode);
  for (int nPlane = 0; nPlane < 4; ++nPlane) {
    SCOPED_TRACE(nPlane);
    ExpectPlaneFromFile(nPlane, qxtest::ReadFile(LutPath(1, nPlane)));
  }
}

TEST_F(DitherCacheTest, MonochromeJobOpensOnlyTheKFile) {
  WriteModeFiles(3);
  for (int nPlane = 1; nPlane < 4; ++nPlane) ASSERT_EQ(0, remove(LutPath(3, nPlane).c_str()));

  EXPECT_EQ("", Open(3, 0));
  ASSERT_NE(nullptr, m_pSet);
  EXPECT_EQ(0, m_pSet->bStatic);
  EXPECT_EQ(0, m_pSet->bColor);
  ExpectPlaneFromFile(0, qxtest::ReadFile(LutPath(3, 0)));
  for (int nPlane = 1; nPlane < 4; ++nPlane) EXPECT_EQ(nullptr, m_pSet->aPlanes[nPlane].apLevels[0]);
}

TEST_F(DitherCacheTest, TileOfAnySizeLoadsWhenTheLengthMatches) {
  // 5 x 3 bits: 2 bytes per level, 10 + 512 = 522 bytes.
  std::string sFile = Header("QXCD", '0', 5, 3);
  for (int nLevel = 0; nLevel < 256; ++nLevel) {
    sFile += static_cast<char>(nLevel);
    sFile += static_cast<char>(0x80);
  }
  ASSERT_EQ(522u, sFile.size());
  m_Lut.Write("0600-k_cache13.bin", sFile);

  EXPECT_EQ("", Open(0, 0));
  EXPECT_EQ(0, m_pSet->bStatic);
  EXPECT_EQ(2u, m_pSet->aPlanes[0].nLevelSize);
  ExpectPlaneFromFile(0, sFile);
}

TEST_F(DitherCacheTest, LutFileIsPreferredOverACopyInTheWorkingDirectory) {
  WriteModeFiles(0);
  const std::string sK = qxtest::ReadFile(LutPath(0, 0));
  m_Work.Write("0600-k_cache13.bin", "garbage");
  EXPECT_EQ("", Open(0, 0));
  ExpectPlaneFromFile(0, sK);
}

// A file planted in the directory the job happens to run in must not change
// the job's screens: with the lut directory lacking the files, the built-in
// matrices are used even though valid files of the right names sit there.
TEST_F(DitherCacheTest, FilesPlantedInTheWorkingDirectoryAreNeverLoaded) {
  qxtest::CaptureStdout([&] {
    for (int nPlane = 0; nPlane < 4; ++nPlane) {
      ASSERT_EQ(0, WriteDitherCacheFile(m_Work.Path().c_str(), 0, nPlane));
    }
  });
  char szCwd[1024] = {};
  ASSERT_NE(nullptr, getcwd(szCwd, sizeof(szCwd)));
  ASSERT_EQ(0, access(GetDitherCacheName(0, 0), R_OK)) << "planted file not in " << szCwd;

  struct {
    const char* pszWhat;
    const char* pszLutDir;
  } const aDirs[] = {
      {"empty lut directory", m_sLutDir.c_str()},
      {"no lut directory", ""},
      {"null lut directory", nullptr},
  };
  for (const auto& d : aDirs) {
    SCOPED_TRACE(d.pszWhat);
    EXPECT_EQ("INFO: Open LUT file 0600-k_cache13.bin failed!\n", OpenFrom(0, 1, d.pszLutDir));
    ExpectBuiltinSet(0, true);
    m_pSet.reset();
  }
}

TEST_F(DitherCacheTest, LutPathTooLongForItsBufferIsNeverOpened) {
  WriteModeFiles(0);
  // The directory name fills the path buffer, so directory + file name cannot fit.
  const std::string sLongDir = std::string(1022, 'a') + "/";
  EXPECT_EQ("INFO: Open LUT file 0600-k_cache13.bin failed!\n", OpenFrom(0, 0, sLongDir.c_str()));
  ExpectBuiltinSet(0, false);
  m_pSet.reset();

  // Nor does the bare name in the working directory stand in for it.
  m_Work.Write("0600-k_cache13.bin", qxtest::ReadFile(LutPath(0, 0)));
  EXPECT_EQ("INFO: Open LUT file 0600-k_cache13.bin failed!\n", OpenFrom(0, 0, sLongDir.c_str()));
  ExpectBuiltinSet(0, false);
}

}  // namespace
