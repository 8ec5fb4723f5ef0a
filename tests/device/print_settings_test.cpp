// DeriveJobState over tables of job settings.
#include <gtest/gtest.h>

#include <cstring>

#include "device/device_context.h"
#include "device/print_settings.h"
#include "device/job_settings.h"
#include "device/job_state.h"

namespace {

// A colour A4 job at the normal resolution with the rc file's defaults.
JobSettings DefaultJob() {
  JobSettings job {};
  // The enum values are set by number so that the cases below can name the same numbers. Here 1
  // stands for colour, A4 and the normal class, per the comment above DefaultJob.
  job.eClass = static_cast<PrintClass>(1);
  job.Geometry.nPaperCode = 9;
  job.eColour = static_cast<ColourMode>(1);
  job.eMatching = static_cast<ColourMatching>(1);
  job.Geometry.nPaperWidth = 595;
  job.Geometry.nPaperLength = 842;
  // The bottom of the area is 830 points from the top of an 842-point page. That is a 12-point
  // margin, and the area is 830 − 12 = 818 points high. 818 × 600 / 72 truncates to 6816, which is
  // nImageHeight.
  job.Geometry.nAreaBottomFromTop = 830;
  job.Geometry.nImageWidth = 4758;
  job.Geometry.nImageHeight = 6816;
  return job;
}

struct Mapped {
  DeviceContext device {};
  JobState state {};
};

Mapped Map(const JobSettings& job) {
  Mapped m;
  // Whatever the record held before: DeriveJobState starts from zero.
  memset(static_cast<void*>(&m.state.Device), 0xA5, sizeof m.state.Device);
  DeriveJobState(job, &m.state);
  // Only the derived Device record is kept. Each test reads the result from m.device.
  m.device = m.state.Device;
  return m;
}

TEST(PrintSettings, GeometryOfAnA4Page) {
  const Mapped m = Map(DefaultJob());
  // 595 x 842 points by way of 991 x 1403 units of 1/120 inch.
  EXPECT_EQ(m.device.nPaperWidthPx, 4955);
  EXPECT_EQ(m.device.nPaperHeightPx, 7015);
  // The source lines come from the area height (6816, see DefaultJob), not from the paper height
  // in pixels.
  EXPECT_EQ(m.device.Image.nSourceLines, 6816);
  EXPECT_EQ(m.device.nPaperCode, 9);
  EXPECT_EQ(m.device.dwStreamFlags, 0u);
  EXPECT_EQ(m.device.Image.bImageOpen, 0u);
  EXPECT_EQ(m.device.nPageCounter, 0u);
}

TEST(PrintSettings, SourceLinesAreComputedUnsignedThenCutTo16Bits) {
  struct Case {
    int16_t nPaperLength;
    int16_t nAreaBottomFromTop;
    int16_t nSourceLines;
  };
  // 842 - 400 = 442 margin, area height -42: (2^32 - 42) x 600 mod 2^32 / 72
  // = 59651973, whose low 16 bits are 14213 (signed arithmetic gives -350).
  // 600 - 300 = 300 margin, height 0; 120 - 100 = 20 margin, height 80: 666.
  for (const Case& c : {Case{842, 400, 14213}, Case{600, 300, 0}, Case{120, 100, 666}}) {
    SCOPED_TRACE(c.nAreaBottomFromTop);
    JobSettings job = DefaultJob();
    job.Geometry.nPaperLength = c.nPaperLength;
    job.Geometry.nAreaBottomFromTop = c.nAreaBottomFromTop;
    EXPECT_EQ(Map(job).device.Image.nSourceLines, c.nSourceLines);
  }
}

TEST(PrintSettings, JisB6PaperInPixels) {
  JobSettings job = DefaultJob();
  job.Geometry.nPaperCode = 256;
  job.Geometry.nPaperWidth = 363;
  job.Geometry.nPaperLength = 516;
  const Mapped m = Map(job);
  // 363 × 120 / 72 = 605 units, and × 5 = 3025 pixels. 516 × 120 / 72 = 860 units, and × 5 = 4300
  // pixels. Both divisions are exact, so nothing is truncated.
  EXPECT_EQ(m.device.nPaperWidthPx, 3025);
  EXPECT_EQ(m.device.nPaperHeightPx, 4300);
}

struct SwitchCase {
  // Each case changes the default job through pfnSet. The other fields hold the device values
  // expected afterwards, with defaults in every field the switch does not touch.
  const char* pszName;
  void (*pfnSet)(JobSettings*);
  DuplexMode eDuplex;
  int16_t nTonerSaveSlot;
  uint16_t bEnhanceBlack;
  uint16_t bKOnlyBlack;
  uint16_t bImpGray;
  uint16_t nMatchingMode;
};

TEST(PrintSettings, SwitchesAndWhatTheyBecome) {
  constexpr DuplexMode kOff = DuplexMode::Off;
  const SwitchCase aCases[] = {
      {"defaults", [](JobSettings*) {}, kOff, 0, 0, 1, 0, 0},
      {"toner save", [](JobSettings* p) { p->bTonerSave = true; }, kOff, 2, 0, 1, 0, 0},
      {"black enhancement", [](JobSettings* p) { p->bEnhanceBlack = true; }, kOff, 0, 1, 0, 0, 0},
      {"gray improvement", [](JobSettings* p) { p->bImproveGray = true; }, kOff, 0, 0, 1, 1, 0},
      {"short-edge duplex", [](JobSettings* p) { p->eDuplex = static_cast<DuplexMode>(1); },
       DuplexMode::ShortEdge, 0, 0, 1, 0, 0},
      {"long-edge duplex", [](JobSettings* p) { p->eDuplex = static_cast<DuplexMode>(2); },
       DuplexMode::LongEdge, 0, 0, 1, 0, 0},
      {"unknown duplex", [](JobSettings* p) { p->eDuplex = static_cast<DuplexMode>(3); }, kOff, 0,
       0, 1, 0, 0},
      {"reverse", [](JobSettings* p) { p->bReverse = true; }, kOff, 0, 0, 1, 0, 0},
      {"vivid", [](JobSettings* p) { p->eMatching = static_cast<ColourMatching>(2); }, kOff, 0, 0,
       1, 0, 3},
      {"no matching", [](JobSettings* p) { p->eMatching = static_cast<ColourMatching>(0); }, kOff,
       0, 0, 1, 0, 4},
      {"unknown matching", [](JobSettings* p) { p->eMatching = static_cast<ColourMatching>(5); },
       kOff, 0, 0, 1, 0, 0},
      {"mono",
       [](JobSettings* p) {
         p->eColour = static_cast<ColourMode>(0);
         p->bImproveGray = true;
       },
       kOff, 0, 0, 0, 0, 4},
  };
  for (const SwitchCase& c : aCases) {
    SCOPED_TRACE(c.pszName);
    JobSettings job = DefaultJob();
    c.pfnSet(&job);
    const Mapped m = Map(job);
    EXPECT_EQ(m.device.eDuplex, c.eDuplex);
    EXPECT_EQ(m.device.Image.nTonerSaveSlot, c.nTonerSaveSlot);
    EXPECT_EQ(m.device.Image.Color.bEnhanceBlack, c.bEnhanceBlack);
    EXPECT_EQ(m.device.Image.Color.bKOnlyBlack, c.bKOnlyBlack);
    EXPECT_EQ(m.device.Image.Color.bImpGray, c.bImpGray);
    EXPECT_EQ(m.device.Image.Color.nMatchingMode, c.nMatchingMode);
  }
}

struct AdjustCase {
  const char* pszName;
  int16_t nMonoColor;
  int16_t nColorMatching;
  // The order is fixed: index 0 is brightness and 5 is saturation, on both the settings side and
  // the adjusted side.
  int16_t anSettings[6];   // brightness, contrast, red, green, blue, saturation
  int16_t anAdjusted[6];   // brightness, contrast, red, green, blue, saturation adjustments
  uint8_t bCurvesActive;
};

TEST(PrintSettings, AdjustmentAmounts) {
  const AdjustCase aCases[] = {
      {"colour", 1, 1, {10, -5, -3, 3, 4, 7}, {30, -10, -6, 6, 9, 7}, 1},
      {"vivid keeps them", 1, 2, {1, 1, 1, 1, 1, 1}, {3, 2, 2, 2, 2, 1}, 1},
      {"no matching drops all six", 1, 0, {10, 10, 20, 20, 20, 20}, {0, 0, 0, 0, 0, 0}, 0},
      {"mono keeps brightness and contrast only", 0, 1, {10, 5, 20, 20, 20, 20},
       {30, 10, 0, 0, 0, 0}, 1},
      {"low byte as a signed byte", 2, 1, {300, 200, 200, -129, 128, 255},
       {132, -112, -126, 285, -288, -1}, 1},
      {"saturation alone moves no curve", 1, 1, {0, 0, 0, 0, 0, 9}, {0, 0, 0, 0, 0, 9}, 0},
  };
  for (const AdjustCase& c : aCases) {
    SCOPED_TRACE(c.pszName);
    JobSettings job = DefaultJob();
    job.eColour = static_cast<ColourMode>(c.nMonoColor);
    job.eMatching = static_cast<ColourMatching>(c.nColorMatching);
    job.nBrightness = c.anSettings[0];
    job.nContrast = c.anSettings[1];
    job.nRedKey = c.anSettings[2];
    job.nGreenKey = c.anSettings[3];
    job.nBlueKey = c.anSettings[4];
    job.nSaturation = c.anSettings[5];
    // A reference into a temporary Mapped would dangle after this statement. The temporary lives
    // only until the end of the full expression, so these later reads rely on the binding
    // extending its life. To be sure, keep the Mapped result in a named variable first.
    const ColorState& color = Map(job).device.Image.Color;
    EXPECT_EQ(color.nBrightnessAdj, c.anAdjusted[0]);
    EXPECT_EQ(color.nContrastAdj, c.anAdjusted[1]);
    EXPECT_EQ(color.nRedAdj, c.anAdjusted[2]);
    EXPECT_EQ(color.nGreenAdj, c.anAdjusted[3]);
    EXPECT_EQ(color.nBlueAdj, c.anAdjusted[4]);
    EXPECT_EQ(color.nSaturationAdj, c.anAdjusted[5]);
    EXPECT_EQ(color.bCurvesActive, c.bCurvesActive);
  }
}

TEST(PrintSettings, ColourModes) {
  struct Case {
    int16_t nMonoColor;
    uint16_t bColor;
  };
  // Any value but monochrome prints in colour.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{3, 1}}) {
    SCOPED_TRACE(c.nMonoColor);
    JobSettings job = DefaultJob();
    job.eColour = static_cast<ColourMode>(c.nMonoColor);
    EXPECT_EQ(Map(job).device.Image.Color.bColor, c.bColor);
  }
}

TEST(PrintSettings, AutoColourGivesTheDeviceStateOfFullColour) {
  // Colour adaptation is the job header's alone.
  JobSettings job = DefaultJob();
  job.eColour = static_cast<ColourMode>(1);
  Mapped full = Map(job);
  job.eColour = static_cast<ColourMode>(2);
  Mapped automatic = Map(job);
  // The whole derived device record must match byte for byte, so auto colour (2) cannot change any
  // device field compared with full colour (1).
  EXPECT_EQ(memcmp(&full.device, &automatic.device, sizeof full.device), 0);
}

TEST(PrintSettings, MediaCodesAndResolution) {
  // Media setting n maps to anCodes[n]. Settings outside 0..12 map to code 0.
  const int16_t anCodes[] = {0, 4, 1, 2, 3, 9, 5, 6, 8, 7, 10, 11, 12};
  for (int16_t nSetting = -1; nSetting <= 13; ++nSetting) {
    JobSettings job = DefaultJob();
    job.eMedia = static_cast<MediaType>(nSetting);
    const int16_t nExpected = (nSetting >= 0 && nSetting <= 12) ? anCodes[nSetting] : 0;
    EXPECT_EQ(Map(job).device.Image.nMediaCode, nExpected) << nSetting;
  }
  JobSettings job = DefaultJob();
  job.eClass = static_cast<PrintClass>(2);
  // Print class 2 sets the fine flag. Class 3, like the default class 1, leaves it clear.
  EXPECT_EQ(Map(job).device.Image.Color.bFineClass, 1);
  job.eClass = static_cast<PrintClass>(3);
  EXPECT_EQ(Map(job).device.Image.Color.bFineClass, 0);
}

}  // namespace
