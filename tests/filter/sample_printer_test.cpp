// The sample printer QX7E: real paper sizes, raster sizes that agree with
// the image height the device layer announces, a function list that offers
// every item, and a default rc file with the built-in defaults.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "device/device_context.h"
#include "device/print_settings.h"
#include "device/job_state.h"
#include "printer_data/rc_job_settings.h"
#include "settings_store/func_list.h"
#include "settings_store/qxfiletool.h"
#include "tests/common/temp_dir.h"

namespace {

using qxtest::TempDir;

// One expected row per page size: the rc key, the paper size in points and the paper code the
// geometry must carry.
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
  // QX_PRINTERS_DIR points at the sample printers for the whole loop and is cleared again after
  // it.
  setenv("QX_PRINTERS_DIR", QX_SAMPLE_PRINTERS_DIR, 1);
  const std::string sInf = std::string(QX_SAMPLE_PRINTERS_DIR) + "/QX7E/inf/";
  const std::string sPaperList = sInf + "paperlist";
  TempDir dir;
  for (const PaperSize& size : kPaperSizes) {
    SCOPED_TRACE(size.pszKey);
    // Each pass writes a one-entry rc that selects only this page size, so every other setting
    // comes from the paper list and the built-in defaults.
    const std::string sRc = dir.Write("rc", std::string("[QX7E]\nPageSize=") + size.pszKey + "\n");
    JobSettings settings;
    ASSERT_EQ(LoadJobSettings(sRc.c_str(), sPaperList.c_str(), &settings), 0);
    const PageGeometry& job = settings.Geometry;
    EXPECT_EQ(job.nPaperCode, size.nPaperCode);
    EXPECT_EQ(job.nPaperWidth, size.nWidth);
    EXPECT_EQ(job.nPaperLength, size.nHeight);
    // Every size has 12-point margins, so for A4 the area bottom is 842 - 12 = 830 and the area
    // left-from-right is 595 - 12 = 583.
    EXPECT_EQ(job.nMarginLeft, 12);
    EXPECT_EQ(job.nMarginTop, 12);
    EXPECT_EQ(job.nAreaBottomFromTop, size.nHeight - 12);
    EXPECT_EQ(job.nAreaLeftFromRight, size.nWidth - 12);

    // The state is zero-initialised, and device is a reference into it, so it shows the values
    // DeriveJobState writes afterwards.
    JobState state {};
    const DeviceContext& device = state.Device;
    DeriveJobState(settings, &state);
    // The device layer's source line count must equal the image height from the paper list, or
    // raster and announced height disagree.
    EXPECT_EQ(device.Image.nSourceLines, job.nImageHeight);
    // The imaging width (paper width less two 12-point margins) at 600 dpi.
    EXPECT_EQ(job.nImageWidth, (size.nWidth - 24) * 600 / 72);
    // The widest sizes here are 612 points: (612 - 24) * 600 / 72 = 4900 pixels, within the 5760
    // limit; A4 gives 571 * 600 / 72 = 4758.
    EXPECT_LE(job.nImageWidth, 5760);
    // Three bytes per pixel with no padding, e.g. 14274 bytes for an A4 row.
    EXPECT_EQ(RasterRowBytes(job), 3 * job.nImageWidth);
  }
  unsetenv("QX_PRINTERS_DIR");
}

TEST(SamplePrinter, DefaultRcFileSelectsTheBuiltInDefaults) {
  const std::string sRc = std::string(QX_SAMPLE_PRINTERS_DIR) + "/QX7E/inf/qxQX7Erc";
  // InitRcInfo ties info to aParams, so the numeric values LoadRcFile reads are checked through
  // aParams below.
  std::array<RcParam, kParamCount> aParams {};
  RcInfo info {};
  InitRcInfo(&info, aParams.data());
  ASSERT_EQ(LoadRcFile(sRc.c_str(), &info), 0);
  EXPECT_STREQ(info.szPrinterName, "QX7E");
  const std::string asExpected[][2] = {
      {"MediaType", "Plain"},       {"PageSize", "A4"},         {"InputSlot", "AutoSelect"},
      {"QXResolution", "Fine"},     {"Collate", "OFF"},         {"QXReverse", "OFF"},
      {"QXMonoColor", "Auto"},      {"QXColorMatching", "Normal"}, {"QXGray", "OFF"},
      {"QXEnhanceBlkPrt", "OFF"},   {"TonerSaveMode", "OFF"},   {"QXImproveOutput", "OFF"},
      {"QXDuplex", "None"},         {"QXSkipBlank", "OFF"},     {"Language", "us"},
  };
  for (const auto& pair : asExpected) {
    const char* pszKey = GetSelectedKey(pair[0].c_str(), &info);
    // Stops the test on a null key, because the comparison below reads pszKey as a C string.
    ASSERT_NE(pszKey, nullptr) << pair[0];
    EXPECT_EQ(pair[1], pszKey) << pair[0];
  }
  EXPECT_EQ(aParams[kParamCopies].nValue, 1);
  // Brightness through Saturation are treated as one contiguous id range, and each defaults to 0.
  for (int nId = kParamBrightness; nId <= kParamSaturation; ++nId) {
    EXPECT_EQ(aParams[nId].nValue, 0) << nId;
  }
}

TEST(SamplePrinter, FunctionListOffersEveryItemAndTheRanges) {
  std::array<RcParam, kParamCount> aParams {};
  RcInfo info {};
  InitRcInfo(&info, aParams.data());
  const std::string sFunc = std::string(QX_SAMPLE_PRINTERS_DIR) + "/QX7E/inf/qxQX7Efunc";
  ASSERT_EQ(LoadFuncFile(sFunc.c_str(), &info), 0);
  // Walks every parameter id and requires each of its nItemCount items to be enabled by the
  // function list.
  for (int nId = 0; nId < kParamCount; ++nId) {
    const RcParam& param = aParams[nId];
    SCOPED_TRACE(param.pszName);
    for (int i = 0; i < param.nItemCount; ++i) {
      EXPECT_EQ(param.anEnabled[i], 1) << param.ppszItemKeys[i];
    }
  }
  EXPECT_EQ(aParams[kParamCopies].nMin, 1);
  EXPECT_EQ(aParams[kParamCopies].nMax, 999);
  // The same contiguous id range shares one range of -10 to 10.
  for (int nId = kParamBrightness; nId <= kParamSaturation; ++nId) {
    EXPECT_EQ(aParams[nId].nMin, -10) << aParams[nId].pszName;
    EXPECT_EQ(aParams[nId].nMax, 10) << aParams[nId].pszName;
  }
}

}  // namespace
