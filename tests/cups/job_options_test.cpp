// Job options: the rc file's values, the PPD's defaults and the job's options
// through the checked setters over the function list, with the names CUPS
// and IPP use.
#include "cups/job_options.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "printer_data/printer_catalog.h"
#include "tests/common/temp_dir.h"

namespace {

struct Table {
  PrinterCatalog catalog;
  RcInfo rcInfo;
  RcParam aParams[kParamCount];

  Table() {
    setenv("QX_PRINTERS_DIR", QX_SOURCE_PRINTERS, 1);
    std::string sError;
    EXPECT_EQ(LoadPrinterCatalog("QX7E", &catalog, &sError), 0) << sError;
    CatalogRcInfo(catalog, &rcInfo, aParams);
  }
  std::string Key(int nId) const {
    const char* pszKey = GetSelectedKey(aParams[nId].pszName, &rcInfo);
    return pszKey ? pszKey : "(none)";
  }
};

TEST(CupsJobOptions, NamesAndValuesMapOntoTheSettings) {
  struct Case {
    const char* pszName;
    const char* pszValue;
    int nResult;
    int nId;
    const char* pszKey;  // the item selected afterwards
  };
  const Case aCases[] = {
      {"ColorModel", "Gray", 1, kParamMonoColor, "Mono"},
      {"ColorModel", "RGB", 1, kParamMonoColor, "Auto"},  // a colour job keeps Auto
      {"print-color-mode", "color", 1, kParamMonoColor, "Auto"},
      {"QXMonoColor", "FullColor", 1, kParamMonoColor, "FullColor"},
      {"print-color-mode", "monochrome", 1, kParamMonoColor, "Mono"},
      {"print-color-mode", "auto", 1, kParamMonoColor, "Auto"},
      {"sides", "two-sided-short-edge", 1, kParamDuplex, "DuplexTumble"},
      {"sides", "two-sided-long-edge", 1, kParamDuplex, "DuplexNoTumble"},
      {"Duplex", "DuplexTumble", 1, kParamDuplex, "DuplexTumble"},
      {"InputSlot", "Tray2", 1, kParamInputSlot, "Tray2"},
      {"media-source", "by-pass-tray", 1, kParamInputSlot, "MPTray"},
      {"MediaType", "Glossy", 1, kParamMediaType, "Glossy"},
      {"media-type", "labels", 1, kParamMediaType, "Label"},
      {"QXResolution", "Normal", 1, kParamResolution, "Normal"},
      {"print-quality", "5", 1, kParamResolution, "Fine"},
      {"cupsPrintQuality", "Draft", 1, kParamResolution, "Normal"},
      {"TonerSaveMode", "ON", 1, kParamTonerSave, "ON"},
      {"QXImproveOutput", "QXFixIntensity", 1, kParamImproveOutput, "QXFixIntensity"},
      {"QXSkipBlank", "ON", 1, kParamSkipBlank, "ON"},
      // Refused: the default (rc) value stays.
      {"InputSlot", "Tray9", -1, kParamInputSlot, "AutoSelect"},
      {"TonerSaveMode", "on", -1, kParamTonerSave, "OFF"},
      {"sides", "two-sided-diagonal", -1, kParamDuplex, "None"},
      // Not the job's to set: ignored.
      {"Collate", "ON", 0, kParamCollate, "OFF"},
      {"PageSize", "Letter", 0, kParamPageSize, "A4"},
      {"job-name", "x", 0, kParamMediaType, "Plain"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(std::string(c.pszName) + "=" + c.pszValue);
    Table table;
    std::string sWarning;
    EXPECT_EQ(ApplyJobOption(c.pszName, c.pszValue, &table.rcInfo, &sWarning), c.nResult)
        << sWarning;
    EXPECT_EQ(table.Key(c.nId), c.pszKey);
    EXPECT_EQ(sWarning.empty(), c.nResult >= 0);
  }
}

// cupsd gives every job a print-color-mode, the queue's default when the
// job has none: "color" allows colour as far as QXMonoColor does, so a
// printer set to Mono stays so; "monochrome" makes any job monochrome.
TEST(CupsJobOptions, ColourModeLimitsAndNeverWidensTheColourSetting) {
  Table table;
  std::string sWarning;
  ASSERT_EQ(ApplyJobOption("QXMonoColor", "Mono", &table.rcInfo, &sWarning), 1);
  EXPECT_EQ(ApplyJobOption("print-color-mode", "color", &table.rcInfo, &sWarning), 1);
  EXPECT_EQ(ApplyJobOption("ColorModel", "RGB", &table.rcInfo, &sWarning), 1);
  EXPECT_EQ(table.Key(kParamMonoColor), "Mono");
  ASSERT_EQ(ApplyJobOption("QXMonoColor", "FullColor", &table.rcInfo, &sWarning), 1);
  EXPECT_EQ(ApplyJobOption("print-color-mode", "color", &table.rcInfo, &sWarning), 1);
  EXPECT_EQ(table.Key(kParamMonoColor), "FullColor");
  EXPECT_EQ(ApplyJobOption("ColorModel", "Gray", &table.rcInfo, &sWarning), 1);
  EXPECT_EQ(table.Key(kParamMonoColor), "Mono");
}

TEST(CupsJobOptions, NumbersWithinTheFunctionListRange) {
  Table table;
  std::string sWarning;
  EXPECT_EQ(ApplyJobOption("Brightness", "-10", &table.rcInfo, &sWarning), 1);
  EXPECT_EQ(table.aParams[kParamBrightness].nValue, -10);
  EXPECT_EQ(ApplyJobOption("Brightness", "11", &table.rcInfo, &sWarning), -1);
  EXPECT_EQ(sWarning, "Brightness=11 is out of range; printer takes -10 to 10; keeping -10");
  EXPECT_EQ(ApplyJobOption("Contrast", "3x", &table.rcInfo, &sWarning), -1);
  EXPECT_EQ(ApplyJobOption("Contrast", "65539", &table.rcInfo, &sWarning), -1);
  EXPECT_EQ(table.aParams[kParamContrast].nValue, 0);
  EXPECT_EQ(ApplyJobOption("Saturation", "+4", &table.rcInfo, &sWarning), 1);
  EXPECT_EQ(table.aParams[kParamSaturation].nValue, 4);
}

TEST(CupsJobOptions, WarningNamesWhatThePrinterTakes) {
  Table table;
  std::string sWarning;
  EXPECT_EQ(ApplyJobOption("QXColorMatching", "Photo", &table.rcInfo, &sWarning), -1);
  EXPECT_EQ(sWarning,
            "QXColorMatching=Photo is unknown; printer takes Normal, Vivid, None; keeping Normal");
}

TEST(CupsJobOptions, PpdDefaultsThenJobOptions) {
  qxtest::TempDir dir;
  std::string sPpd = dir.Write("q.ppd",
                               "*PPD-Adobe: \"4.3\"\n"
                               "*% *QXPrinter: \"NotThis\"\n"
                               "*QXPrinter: \"QX7E\"\r\n"
                               "*DefaultTonerSaveMode: ON\n"
                               "*DefaultInputSlot: Tray1\n"
                               "*DefaultMediaType: Cardboard\n"
                               "*DefaultPageSize: Letter\n"
                               "*TonerSaveMode OFF/OFF: \"\"\n");
  PpdFacts facts;
  std::string sError;
  ASSERT_EQ(ReadPpdFacts(sPpd.c_str(), &facts, &sError), 0) << sError;
  EXPECT_EQ(facts.sPrinter, "QX7E");
  ASSERT_EQ(facts.vDefaults.size(), 4u);

  Table table;
  cups_option_t* pOptions = nullptr;
  int nOptions = cupsParseOptions("InputSlot=Manual Brightness=99 sides=two-sided-long-edge", 0,
                                  &pOptions);
  std::vector<std::string> vWarnings;
  ApplyJobOptions(facts, nOptions, pOptions, &table.rcInfo, &vWarnings);
  cupsFreeOptions(nOptions, pOptions);
  EXPECT_EQ(table.Key(kParamTonerSave), "ON");         // the PPD's default
  EXPECT_EQ(table.Key(kParamInputSlot), "Manual");     // the job's option over the PPD's
  EXPECT_EQ(table.Key(kParamDuplex), "DuplexNoTumble");
  EXPECT_EQ(table.Key(kParamMediaType), "Plain");      // the rc's, the PPD's is refused
  EXPECT_EQ(table.aParams[kParamBrightness].nValue, 0);
  ASSERT_EQ(vWarnings.size(), 2u);
  EXPECT_EQ(vWarnings[0].rfind("PPD default MediaType=Cardboard is unknown", 0), 0u) << vWarnings[0];
  EXPECT_EQ(vWarnings[1].rfind("Brightness=99 is out of range", 0), 0u) << vWarnings[1];

  PpdFacts missing;
  EXPECT_EQ(ReadPpdFacts(dir.File("none.ppd").c_str(), &missing, &sError), -1);
  EXPECT_NE(sError.find("cannot open the PPD"), std::string::npos);
}

// The three layers: the rc file's value where the queue's default is the
// printer's setting, the queue's own choice over it, the job's over both,
// and a job that asks for the printer's setting gets the rc file's value
// whatever the queue says. An unknown queue default names itself.
TEST(CupsJobOptions, RcFileThenQueueDefaultsThenJob) {
  qxtest::TempDir dir;
  const std::string sPpd = dir.Write("q.ppd",
                                     "*QXPrinter: \"QX7E\"\n"
                                     "*DefaultQXResolution: PrinterDefault\n"
                                     "*DefaultMediaType: PrinterDefault\n"
                                     "*DefaultColorModel: RGB\n"
                                     "*DefaultContrast: PrinterDefault\n"
                                     "*DefaultTonerSaveMode: ON\n"
                                     "*DefaultInputSlot: Tray2\n"
                                     "*DefaultDuplex: None\n"
                                     "*QXRcDuplex: \"None\"\n"
                                     "*DefaultQXSkipBlank: Sometimes\n");
  PpdFacts facts;
  std::string sError;
  ASSERT_EQ(ReadPpdFacts(sPpd.c_str(), &facts, &sError), 0) << sError;

  Table table;  // as if qxprintconf had set these in the rc file
  std::string sWarning;
  ASSERT_EQ(ApplyJobOption("QXResolution", "Normal", &table.rcInfo, &sWarning), 1);
  ASSERT_EQ(ApplyJobOption("MediaType", "Thick", &table.rcInfo, &sWarning), 1);
  ASSERT_EQ(ApplyJobOption("QXMonoColor", "Mono", &table.rcInfo, &sWarning), 1);
  ASSERT_EQ(ApplyJobOption("Contrast", "3", &table.rcInfo, &sWarning), 1);
  ASSERT_EQ(ApplyJobOption("InputSlot", "Tray1", &table.rcInfo, &sWarning), 1);
  ASSERT_EQ(ApplyJobOption("QXDuplex", "DuplexTumble", &table.rcInfo, &sWarning), 1);
  cups_option_t* pOptions = nullptr;
  int nOptions = cupsParseOptions(
      "print-color-mode=color MediaType=Glossy InputSlot=PrinterDefault", 0, &pOptions);
  std::vector<std::string> vWarnings;
  ApplyJobOptions(facts, nOptions, pOptions, &table.rcInfo, &vWarnings);
  cupsFreeOptions(nOptions, pOptions);
  EXPECT_EQ(table.Key(kParamResolution), "Normal");  // rc file
  EXPECT_EQ(table.Key(kParamMonoColor), "Mono");     // rc file, under a colour queue
  EXPECT_EQ(table.aParams[kParamContrast].nValue, 3);
  EXPECT_EQ(table.Key(kParamDuplex), "DuplexTumble");  // Duplex still at the PPD's *QXRcDuplex
  EXPECT_EQ(table.Key(kParamTonerSave), "ON");       // the queue's
  EXPECT_EQ(table.Key(kParamMediaType), "Glossy");   // the job's
  EXPECT_EQ(table.Key(kParamInputSlot), "Tray1");    // the job asked for the rc file's
  EXPECT_EQ(table.Key(kParamSkipBlank), "OFF");
  ASSERT_EQ(vWarnings.size(), 1u);
  EXPECT_EQ(vWarnings[0].rfind("PPD default QXSkipBlank=Sometimes is unknown", 0), 0u)
      << vWarnings[0];
}

}  // namespace
