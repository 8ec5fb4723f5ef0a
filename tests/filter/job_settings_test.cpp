// Job settings: the paper list and paper files readers over tables of file
// texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "device/job_settings.h"
#include "device/job_state.h"
#include "device/print_settings.h"
#include "printer_data/rc_job_settings.h"
#include "settings_store/qxfiletool.h"
#include "tests/common/temp_dir.h"

namespace {

using qxtest::TempDir;

// A settings table of the built-in defaults.
struct RcTable {
  // InitRcInfo is given both the info and this array of kParamCount parameters. Copy and
  // assignment are deleted, so the pair is only ever used as it was built here.
  RcParam aParams[kParamCount];
  RcInfo info;
  RcTable() { InitRcInfo(&info, aParams); }
  RcTable(const RcTable&) = delete;
  RcTable& operator=(const RcTable&) = delete;
};

// ASSERT_EQ inside a void helper returns only from the helper, so the calling test goes on after a
// failed selection. The key is streamed into the failure message.
void SelectPageSize(const char* pszKey, RcInfo* pRcInfo) {
  ASSERT_EQ(SetSelectionParam(kParamPageSize, pszKey, pRcInfo, 0), 0) << pszKey;
}

// nStatus is what ReadPaperList returns. nWidth and nHeight are the geometry's image width and
// height afterwards, which stay at the zero start value in every failing row.
struct PaperListCase {
  const char* pszName;
  std::string sText;
  int nStatus;
  int nWidth;
  int nHeight;
};

// Each text begins with four header tokens that the reader skips: three tokens give 6, and
// "entries on one line" shows tokens are split on any whitespace, not by line. A token matches
// when it starts with "A4:", so "A4:x" and a 5000-byte "A4:KKK…" match, while "A4x" (status 7) and
// "A4Long:" do not. Widths of 0, -64 and 5761 fail with 6, while 5760 passes. A height of 0
// passes, but -100 and 40000 fail. An overflowing number in an entry before the match fails the
// whole file.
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
    {"wider than the image stream takes", "h1 h2 h3 h4\nA4: 5761 100\n", 6, 0, 0},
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
  RcTable table;
  SelectPageSize("A4", &table.info);
  // Zero-initialised, so the failing rows can expect 0 width and height.
  PageGeometry job {};
  // The reader's messages are captured only to keep them out of the log. The text is dropped
  // unchecked.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadPaperList(sPath.c_str(), &table.info, &job), c.nStatus);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(job.nImageWidth, c.nWidth);
  EXPECT_EQ(job.nImageHeight, c.nHeight);
}

// gtest takes only letters, digits and underscores in parameter names, so every other byte becomes
// '_'; for example, "key without colon" becomes "key_without_colon".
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
  // The paper files are looked for under the root in QX_PRINTERS_DIR, then the printer name, then
  // inf, so P/inf is made and "P" is copied into the settings. setenv overwrites any value
  // inherited from the environment.
  PaperFiles() {
    mkdir(m_dir.File("P").c_str(), 0700);
    mkdir(m_dir.File("P/inf").c_str(), 0700);
    setenv("QX_PRINTERS_DIR", m_dir.Path().c_str(), 1);
    SelectPageSize("A4", &m_rcInfo);
    strcpy(m_rcInfo.szPrinterName, "P");
  }
  // Removing the variable keeps the scratch root from leaking into later tests in the same
  // process.
  ~PaperFiles() override { unsetenv("QX_PRINTERS_DIR"); }

  // An empty text leaves that file as it is. It is absent only where the caller removed it first,
  // as MalformedOrMissingEntries does. The captured messages go to m_sErr.
  int Read(const std::string& sArea, const std::string& sDimension) {
    if (!sArea.empty()) m_dir.Write("P/inf/ImagingArea", sArea);
    if (!sDimension.empty()) m_dir.Write("P/inf/PaperDimension", sDimension);
    testing::internal::CaptureStderr();
    const int nStatus = ReadPaperFiles(&m_rcInfo, &m_job);
    m_sErr = testing::internal::GetCapturedStderr();
    return nStatus;
  }

  TempDir m_dir;
  RcTable m_table;
  // Members are built in declaration order, so this reference into m_table must stay declared
  // after m_table. The constructor body already uses it.
  RcInfo& m_rcInfo = m_table.info;
  PageGeometry m_job {};
  std::string m_sErr;
};

// The area bottom is the paper length less the second ImagingArea value: 842 - 12 = 830. Here that
// equals the fourth value, which the next test tells apart.
TEST_F(PaperFiles, EntriesGiveTheMarginsAndAreaInPoints) {
  ASSERT_EQ(Read("Letter:\t1\t2\t3\t4\nA4:\t12\t12\t583\t830\n", "A4:\t595\t842\n"), 0);
  EXPECT_EQ(m_job.nMarginLeft, 12);
  EXPECT_EQ(m_job.nAreaLeftFromRight, 583);
  EXPECT_EQ(m_job.nAreaBottomFromTop, 830);
  EXPECT_EQ(m_job.nMarginTop, 12);
  EXPECT_EQ(m_job.nPaperWidth, 595);
  EXPECT_EQ(m_job.nPaperLength, 842);
}

// The first line with the key decides in each file. "garbage" and "?" are passed over, the second
// A4 area line is never used, and "junk" after two dimension numbers is accepted. The result 200 -
// 20 = 180 confirms the bottom comes from the length and the second value, not from 40.
TEST_F(PaperFiles, FirstMatchingLineWinsAndOtherLinesAreNotChecked) {
  ASSERT_EQ(Read("garbage\nA4:\t10\t20\t30\t40\nA4:\t1\t1\t1\t1\n", "?\nA4: 100 200 junk\n"), 0);
  EXPECT_EQ(m_job.nMarginLeft, 10);
  EXPECT_EQ(m_job.nAreaBottomFromTop, 180);
}

// The 1023 'x' bytes make each first line overlong, with "A4:" only in its tail. The expected 12
// and 595 show that tail is skipped and the values come from the next, real line.
TEST_F(PaperFiles, RestOfAnOverlongLineIsNotTakenForAnEntry) {
  const std::string sLong = std::string(1023, 'x') + "A4:\t1\t1\t1\t1\n";
  ASSERT_EQ(Read(sLong + "A4:\t12\t12\t583\t830\n", sLong + "A4:\t595\t842\n"), 0);
  EXPECT_EQ(m_job.nMarginLeft, 12);
  EXPECT_EQ(m_job.nPaperWidth, 595);
}

// The statuses are 13 for a bad ImagingArea entry, 14 for a bad PaperDimension entry, and 7 when
// either file lacks the key. The first two rows leave PaperDimension absent yet expect 13, not an
// open failure, so a bad area entry ends the read before that file is opened.
TEST_F(PaperFiles, MalformedOrMissingEntries) {
  struct Case {
    const char* pszName;
    const char* pszArea;
    const char* pszDimension;   // "" leaves the file absent
    int nStatus;
    const char* pszErr;
  };
  const Case aCases[] = {
      {"area with three numbers; dimension file is not opened", "A4:\t12\t12\t583\n", "", 13,
       "Error: A4 :invalid format found in ImagingArea !!\n"},
      {"area number that overflows", "A4:\t12\t99999999999\t583\t830\n", "", 13,
       "Error: A4 :invalid format found in ImagingArea !!\n"},
      {"dimension with one number", "A4:\t12\t12\t583\t830\n", "A4:\t595\n", 14,
       "Error: A4 :invalid format found in PaperDimension !!\n"},
      {"no dimension entry", "A4:\t12\t12\t583\t830\n", "A5:\t420\t595\n", 7,
       "Error: A4: paper info not found in paperinf !!\n"},
      {"no area entry", "A5:\t12\t12\t408\t583\n", "A4:\t595\t842\n", 7,
       "Error: A4: paper info not found in paperinf !!\n"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    // Runs before every row so that a row with an empty dimension text really has no file. The
    // failure of remove on an absent file is ignored.
    remove(m_dir.File("P/inf/PaperDimension").c_str());
    EXPECT_EQ(Read(c.pszArea, c.pszDimension), c.nStatus);
    EXPECT_EQ(m_sErr, c.pszErr);
  }
}

// The image height the device layer tells the printer, for paper files in
// points: paper length, second ImagingArea value.
int16_t DeviceImageHeight(const PageGeometry& geometry) {
  // Runs the device layer's own derivation on settings that hold only this geometry and a zeroed
  // state. AnnouncedImageHeight can then be compared with it case by case.
  JobSettings settings;
  settings.Geometry = geometry;
  JobState state {};
  DeriveJobState(settings, &state);
  return state.Device.Image.nSourceLines;
}

PageGeometry GeometryOf(int nPaperWidth, int nPaperLength, int nAreaSecond, int nRasterWidth,
                        int nRasterHeight) {
  PageGeometry geometry {};
  geometry.nPaperWidth = static_cast<int16_t>(nPaperWidth);
  geometry.nPaperLength = static_cast<int16_t>(nPaperLength);
  // The difference is taken in int and then narrowed. Out-of-range values wrap modulo 65536
  // (guaranteed since C++20), so 32767 - (-32768) = 65535 is stored as -1.
  geometry.nAreaBottomFromTop = static_cast<int16_t>(nPaperLength - nAreaSecond);
  geometry.nImageWidth = static_cast<int16_t>(nRasterWidth);
  geometry.nImageHeight = static_cast<int16_t>(nRasterHeight);
  return geometry;
}

TEST(PaperAgreement, AnnouncedHeightIsTheDeviceLayersIncludingWraparound) {
  // {paper length, second ImagingArea value}: real sheets, zeros, an area
  // bottom above its top (32-bit wrap), 16-bit overflow of the margin and
  // of the result, negative lengths.
  const int anCases[][2] = {{842, 12},    {842, 415},   {842, 416},    {0, 0},
                            {842, 421},   {842, 422},   {842, 2000},   {32767, 0},
                            {32767, -32768}, {-32768, 32767}, {-5, 3}, {100, -32768}};
  // Each pair runs on a 595-point-wide sheet with a 64 x 100 raster, so only the length and the
  // area value vary.
  for (const auto& anCase : anCases) {
    SCOPED_TRACE(std::to_string(anCase[0]) + " " + std::to_string(anCase[1]));
    const PageGeometry geometry = GeometryOf(595, anCase[0], anCase[1], 64, 100);
    EXPECT_EQ(AnnouncedImageHeight(geometry), DeviceImageHeight(geometry));
  }
  // Beyond agreeing with the device layer, two values are pinned: an A4 sheet with a 12-point area
  // yields its raster height of 6816, and a second value of 422 on the same sheet yields 14546.
  EXPECT_EQ(AnnouncedImageHeight(GeometryOf(595, 842, 12, 4758, 6816)), 6816);
  EXPECT_EQ(AnnouncedImageHeight(GeometryOf(595, 842, 422, 64, 100)), 14546);
}

TEST(PaperAgreement, LimitsOfTheRasterAgainstTheAnnouncedImageAndTheSheet) {
  // A4 with a 12-point area: 100 lines; the sheet is 4958 x 7016 at 600 dpi.
  struct Case {
    const char* pszName;
    PageGeometry geometry;
    int nStatus;
    const char* pszDetail;   // the message after the raster size, "" for none
  };
  // The widths follow 600 dpi: 595 points x 600 / 72 = 4958.3, cut to 4958, so 4958 pixels pass
  // and 4959 fail. Likewise 864 points = 7200 lines. A raster of 0 lines passes but one of 0
  // pixels fails, and a wrapped negative image height fails with the value printed as stored.
  const Case aCases[] = {
      {"raster as high as the image", GeometryOf(595, 842, 415, 64, 100), 0, ""},
      {"raster one line higher", GeometryOf(595, 842, 415, 64, 101), 6,
       "ImagingArea and PaperDimension image height 100"},
      {"raster of no lines", GeometryOf(595, 842, 415, 64, 0), 0, ""},
      {"image as high as the sheet", GeometryOf(595, 864, 0, 64, 100), 0, ""},
      {"image one point beyond the sheet", GeometryOf(595, 864, -1, 64, 100), 6,
       "ImagingArea and PaperDimension image height 7216 beyond the paper length 864 points = "
       "7200 lines"},
      {"raster as wide as the sheet", GeometryOf(595, 842, 415, 4958, 100), 0, ""},
      {"raster one pixel wider", GeometryOf(595, 842, 415, 4959, 100), 6,
       "PaperDimension paper width 595 points = 4958 pixels"},
      {"raster of no pixels", GeometryOf(595, 842, 415, 0, 100), 6,
       "PaperDimension paper width 595 points = 4958 pixels"},
      {"negative paper width", GeometryOf(-595, 842, 415, 64, 100), 6,
       "PaperDimension paper width -595 points = -4958 pixels"},
      {"wrapped height that turns negative", GeometryOf(595, 842, 3000, 64, 100), 6,
       "ImagingArea and PaperDimension image height -28420"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    testing::internal::CaptureStderr();
    EXPECT_EQ(CheckPaperAgreement("A4", "list", c.geometry), c.nStatus);
    const std::string sErr = testing::internal::GetCapturedStderr();
    // The message repeats the key, the list name passed in and the raster size, then the case's
    // detail. A passing case must print nothing at all.
    const std::string sExpected =
        c.nStatus == 0 ? ""
                       : "Error: A4 :paper files disagree: paper list list raster " +
                             std::to_string(c.geometry.nImageWidth) + " x " +
                             std::to_string(c.geometry.nImageHeight) + ", " + c.pszDetail +
                             " !!\n";
    EXPECT_EQ(sErr, sExpected);
  }
}

}  // namespace
