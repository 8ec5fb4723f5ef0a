// Job settings: the paper list and paper files readers over tables of file
// texts, and the sample printer QX7E whose raster sizes must agree with the
// image height the device layer announces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "device/device_context.h"
#include "device/print_settings.h"
#include "filter/filter_job.h"
#include "filter/job_settings.h"
#include "src_header/qxfiletool.h"
#include "tests/common/temp_dir.h"

namespace {

using qxtest::TempDir;

void SelectPageSize(const char* pszKey) {
  ASSERT_EQ(SetSelectionParam(kParamPageSize, pszKey, &g_RcInfo, 0), 0) << pszKey;
}

struct PaperListCase {
  const char* pszName;
  std::string sText;
  int nStatus;
  int nWidth;
  int nHeight;
};

const PaperListCase kPaperLists[] = {
    {"entry", "h1 h2 h3 h4\nA4:x 4960 7014\n", 0, 4960, 7014},
    {"key without colon", "h1 h2 h3 h4\nA4x 4960 7014\n", 7, 0, 0},
    {"longer key first", "h1 h2 h3 h4\nA4Long: 1 2\nA4: 4960 7014\n", 0, 4960, 7014},
    {"number missing", "h1 h2 h3 h4\nA4: 4960\nLetter: 5100 6600\n", 6, 0, 0},
    {"empty file", "", 6, 0, 0},
    {"short header", "h1 h2 h3", 6, 0, 0},
    {"entries on one line", "h1 h2 h3 h4 Letter: 1 2 A4: 3 4", 0, 3, 4},
    {"widest raster", "h1 h2 h3 h4\nA4: 5760 1\n", 0, 5760, 1},
    {"height zero", "h1 h2 h3 h4\nA4: 64 0\n", 0, 64, 0},
    {"wider than the band driver", "h1 h2 h3 h4\nA4: 5761 100\n", 6, 0, 0},
    {"width zero", "h1 h2 h3 h4\nA4: 0 100\n", 6, 0, 0},
    {"negative width", "h1 h2 h3 h4\nA4: -64 100\n", 6, 0, 0},
    {"negative height", "h1 h2 h3 h4\nA4: 64 -100\n", 6, 0, 0},
    {"height beyond 16 bits", "h1 h2 h3 h4\nA4: 64 40000\n", 6, 0, 0},
    {"number overflowing int", "h1 h2 h3 h4\nA4: 4294967360 100\n", 6, 0, 0},
    {"overflow in another entry", "h1 h2 h3 h4\nLetter: 99999999999999999999 1\nA4: 1 2\n", 6, 0, 0},
    {"very long key before the entry",
     "h1 h2 h3 h4\n" + std::string(5000, 'K') + ": 1 2\nA4: 64 100\n", 0, 64, 100},
    {"very long key that starts with the page size",
     "h1 h2 h3 h4\nA4:" + std::string(5000, 'K') + " 64 100\n", 0, 64, 100},
    {"very long header token", std::string(3000, 'h') + " h2 h3 h4\nA4: 64 100\n", 0, 64, 100},
};

class PaperList : public ::testing::TestWithParam<PaperListCase> {};

TEST_P(PaperList, StatusAndRasterSize) {
  const PaperListCase& c = GetParam();
  TempDir dir;
  const std::string sPath = dir.Write("paperlist", c.sText);
  SelectPageSize("A4");
  FilterJob job {};
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadPaperList(sPath.c_str(), &job), c.nStatus);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(job.nImageWidth, c.nWidth);
  EXPECT_EQ(job.nImageHeight, c.nHeight);
}

INSTANTIATE_TEST_SUITE_P(Files, PaperList, ::testing::ValuesIn(kPaperLists),
                         [](const ::testing::TestParamInfo<PaperListCase>& info) {
                           std::string sName = info.param.pszName;
                           for (char& ch : sName) {
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return sName;
                         });

// A printer "P" under a scratch printers root.
class PaperFiles : public ::testing::Test {
 protected:
  PaperFiles() {
    mkdir(m_dir.File("P").c_str(), 0700);
    mkdir(m_dir.File("P/inf").c_str(), 0700);
    setenv("QX_PRINTERS_DIR", m_dir.Path().c_str(), 1);
    SelectPageSize("A4");
    strcpy(m_rcInfo.szPrinterName, "P");
    m_rcInfo.nParamCount = g_RcInfo.nParamCount;
    m_rcInfo.pParams = g_RcInfo.pParams;
  }
  ~PaperFiles() override { unsetenv("QX_PRINTERS_DIR"); }

  int Read(const std::string& sArea, const std::string& sDimension) {
    if (!sArea.empty()) m_dir.Write("P/inf/ImagingArea", sArea);
    if (!sDimension.empty()) m_dir.Write("P/inf/PaperDimension", sDimension);
    testing::internal::CaptureStderr();
    const int nStatus = ReadPaperFiles(&m_job, &m_rcInfo);
    m_sErr = testing::internal::GetCapturedStderr();
    return nStatus;
  }

  TempDir m_dir;
  RcInfo m_rcInfo {};
  FilterJob m_job {};
  std::string m_sErr;
};

TEST_F(PaperFiles, EntriesGiveTheMarginsAndAreaInPoints) {
  ASSERT_EQ(Read("Letter:\t1\t2\t3\t4\nA4:\t12\t12\t583\t830\n", "A4:\t595\t842\n"), 0);
  EXPECT_EQ(m_job.nMarginLeft, 12);
  EXPECT_EQ(m_job.nAreaLeftFromRight, 583);
  EXPECT_EQ(m_job.nAreaBottomFromTop, 830);
  EXPECT_EQ(m_job.nMarginTop, 12);
  EXPECT_EQ(m_job.nPaperWidth, 595);
  EXPECT_EQ(m_job.nPaperLength, 842);
}

TEST_F(PaperFiles, FirstMatchingLineWinsAndOtherLinesAreNotChecked) {
  ASSERT_EQ(Read("garbage\nA4:\t10\t20\t30\t40\nA4:\t1\t1\t1\t1\n", "?\nA4: 100 200 junk\n"), 0);
  EXPECT_EQ(m_job.nMarginLeft, 10);
  EXPECT_EQ(m_job.nAreaBottomFromTop, 180);
}

TEST_F(PaperFiles, RestOfAnOverlongLineIsNotTakenForAnEntry) {
  const std::string sLong = std::string(1023, 'x') + "A4:\t1\t1\t1\t1\n";
  ASSERT_EQ(Read(sLong + "A4:\t12\t12\t583\t830\n", sLong + "A4:\t595\t842\n"), 0);
  EXPECT_EQ(m_job.nMarginLeft, 12);
  EXPECT_EQ(m_job.nPaperWidth, 595);
}

TEST_F(PaperFiles, MalformedOrMissingEntries) {
  struct Case {
    const char* pszName;
    const char* pszArea;
    const char* pszDimension;   // "" leaves the file absent
    int nStatus;
    const char* pszErr;
  };
  const Case aCases[] = {
      {"area with three numbers; dimension file is not opened", "A4:\t12\t12\t583\n", "", 13, ""},
      {"area number that overflows", "A4:\t12\t99999999999\t583\t830\n", "", 13, ""},
      {"dimension with one number", "A4:\t12\t12\t583\t830\n", "A4:\t595\n", 14, ""},
      {"no dimension entry", "A4:\t12\t12\t583\t830\n", "A5:\t420\t595\n", 7,
       "Error: A4: paper info not found in paperinf !!\n"},
      {"no area entry", "A5:\t12\t12\t408\t583\n", "A4:\t595\t842\n", 7,
       "Error: A4: paper info not found in paperinf !!\n"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    remove(m_dir.File("P/inf/PaperDimension").c_str());
    EXPECT_EQ(Read(c.pszArea, c.pszDimension), c.nStatus);
    EXPECT_EQ(m_sErr, c.pszErr);
  }
}

// ---- the sample printer ------------------------------------------------

struct PaperSize {
  const char* pszKey;
  int nWidth;    // points
  int nHeight;
  int16_t nPaperCode;
};

// The real sizes of the 22 page sizes, in points.
const PaperSize kPaperSizes[] = {
    {"A4", 595, 842, 9},           {"Letter", 612, 792, 1},
    {"Legal", 612, 1008, 5},       {"Executive", 522, 756, 7},
    {"A5", 420, 595, 11},          {"A6", 298, 420, 70},
    {"ISOB5", 499, 709, 34},       {"JISB5", 516, 729, 13},
    {"JISB6", 363, 516, 256},      {"EnvDL", 312, 624, 27},
    {"EnvC5", 459, 649, 28},       {"Env10", 297, 684, 20},
    {"EnvMonarch", 279, 540, 37},  {"Qx3x5", 216, 360, 261},
    {"FanFoldGermanLegal", 612, 936, 14}, {"Postcard", 283, 420, 43},
    {"EnvYou4", 298, 666, 91},     {"EnvChou3", 340, 666, 73},
    {"210x270mm", 595, 765, 74},   {"195x270mm", 553, 765, 75},
    {"184x260mm", 522, 737, 76},   {"197x273mm", 558, 774, 77},
};

TEST(SamplePrinter, EveryPageSizeHasRealDimensionsAndAgreeingRasterSize) {
  setenv("QX_PRINTERS_DIR", QX_SAMPLE_PRINTERS_DIR, 1);
  const std::string sInf = std::string(QX_SAMPLE_PRINTERS_DIR) + "/QX7E/inf/";
  const std::string sPaperList = sInf + "paperlist";
  TempDir dir;
  for (const PaperSize& size : kPaperSizes) {
    SCOPED_TRACE(size.pszKey);
    const std::string sRc = dir.Write("rc", std::string("[QX7E]\nPageSize=") + size.pszKey + "\n");
    FilterJob job {};
    job.pszRcPath = sRc.c_str();
    job.pszPaperListPath = sPaperList.c_str();
    ASSERT_EQ(LoadJobSettings(&job), 0);
    EXPECT_EQ(job.nPageSize, size.nPaperCode);
    EXPECT_EQ(job.nPaperWidth, size.nWidth);
    EXPECT_EQ(job.nPaperLength, size.nHeight);
    EXPECT_EQ(job.nMarginLeft, 12);
    EXPECT_EQ(job.nMarginTop, 12);
    EXPECT_EQ(job.nAreaBottomFromTop, size.nHeight - 12);
    EXPECT_EQ(job.nAreaLeftFromRight, size.nWidth - 12);

    PrintOptions options {};
    DeviceContext device {};
    JobState state {};
    state.pOptions = &options;
    state.pDevice = &device;
    BuildPrintOptions(&job, &state);
    MapSettings(&state);
    EXPECT_EQ(device.nSourceLines, job.nImageHeight);
    EXPECT_EQ(state.nBandLines, job.nImageHeight);
    // The imaging width (paper width less two 12-point margins) at 600 dpi.
    EXPECT_EQ(job.nImageWidth, (size.nWidth - 24) * 600 / 72);
    EXPECT_LE(job.nImageWidth, 5760);
    EXPECT_EQ(job.nRowBytes, 3 * job.nImageWidth);
  }
  unsetenv("QX_PRINTERS_DIR");
}

TEST(SamplePrinter, DefaultRcFileSelectsTheBuiltInDefaults) {
  const std::string sRc = std::string(QX_SAMPLE_PRINTERS_DIR) + "/QX7E/inf/qxQX7Erc";
  ASSERT_EQ(LoadRcFile(sRc.c_str(), &g_RcInfo), 0);
  EXPECT_STREQ(g_RcInfo.szPrinterName, "QX7E");
  const std::string asExpected[][2] = {
      {"MediaType", "Plain"},       {"PageSize", "A4"},         {"InputSlot", "AutoSelect"},
      {"QXResolution", "Fine"},     {"Collate", "OFF"},         {"QXReverse", "OFF"},
      {"QXMonoColor", "Auto"},      {"QXColorMatching", "Normal"}, {"QXGray", "OFF"},
      {"QXEnhanceBlkPrt", "OFF"},   {"TonerSaveMode", "OFF"},   {"QXImproveOutput", "OFF"},
      {"QXDuplex", "None"},         {"QXSkipBlank", "OFF"},     {"Language", "us"},
  };
  for (const auto& pair : asExpected) {
    const char* pszKey = GetSelectedKey(pair[0].c_str());
    ASSERT_NE(pszKey, nullptr) << pair[0];
    EXPECT_EQ(pair[1], pszKey) << pair[0];
  }
  EXPECT_EQ(g_RcInfo.pParams[kParamCopies].nValue, 1);
  for (int nId = kParamBrightness; nId <= kParamSaturation; ++nId) {
    EXPECT_EQ(g_RcInfo.pParams[nId].nValue, 0) << nId;
  }
}

}  // namespace
