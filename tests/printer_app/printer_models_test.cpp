// The printer models: driver data from the catalogue and job settings from
// a job's IPP options.
#include "printer_app/printer_models.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cups/job_options.h"
#include "cups/ppd_writer.h"
#include "printer_data/rc_job_settings.h"
#include "tests/common/printers_root.h"
#include "tests/common/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The source tree's printers copied into a temporary root, to be changed.
struct PrintersCopy {
  // Each copy has its own directory, so a test can change its printers' files without touching the
  // source tree's.
  qxtest::TempDir dir;
  PrintersCopy() {
    // Copies the whole printers tree; std::filesystem::copy throws on failure, which ends the
    // test.
    fs::copy(QX_TEST_PRINTERS_DIR, dir.Path(), fs::copy_options::recursive);
  }
  // The path of a file in the QX7E printer's inf folder within the copy.
  std::string Inf(const char* pszFile) const { return dir.File(std::string("QX7E/inf/") + pszFile); }
  // Replaces "name=..." in the rc file.
  void SetRc(const std::string& sName, const std::string& sValue) const {
    // Reads the rc file whole before rewriting it, so the output stream cannot truncate what is
    // still to be read.
    std::ifstream in(Inf("qxQX7Erc"));
    std::string sLine, sText;
    while (std::getline(in, sLine)) {
      // Only lines that start with the name followed by "=" change, so a longer name sharing its
      // start is left alone; a name not in the file adds no line, and every line is written back
      // ending in "\n".
      if (sLine.compare(0, sName.size() + 1, sName + "=") == 0) sLine = sName + "=" + sValue;
      sText += sLine + "\n";
    }
    std::ofstream(Inf("qxQX7Erc")) << sText;
  }
};

// Loads every model under the current printers root and gives the model only when exactly one
// loaded, else nullptr; the errors are copied out when a vector is given.
std::unique_ptr<PrinterModel> LoadOnly(std::vector<std::string>* pvErrors = nullptr) {
  std::vector<std::unique_ptr<PrinterModel>> vModels;
  std::vector<std::string> vErrors;
  LoadPrinterModels(&vModels, &vErrors);
  if (pvErrors != nullptr) *pvErrors = vErrors;
  return vModels.size() == 1 ? std::move(vModels[0]) : nullptr;
}

// Holds a model's driver data and the IPP attributes FillDriverData creates, deleting the
// attributes on destruction; data is zeroed first so fields the fill leaves alone read as zero.
struct DriverData {
  pappl_pr_driver_data_t data;
  ipp_t* pAttrs = nullptr;
  explicit DriverData(const PrinterModel& model) {
    memset(&data, 0, sizeof data);
    FillDriverData(model, &data, &pAttrs);
  }
  ~DriverData() { ippDelete(pAttrs); }
  // All string values of the named attribute, whatever its value tag, or an empty vector when the
  // attribute is missing.
  std::vector<std::string> Strings(const char* pszName) const {
    std::vector<std::string> v;
    ipp_attribute_t* pAttr = ippFindAttribute(pAttrs, pszName, IPP_TAG_ZERO);
    for (int i = 0; pAttr != nullptr && i < ippGetCount(pAttr); ++i) v.push_back(ippGetString(pAttr, i, nullptr));
    return v;
  }
};

// Whether the list's first nCount entries hold the value exactly.
bool Lists(const char* const* ppszList, int nCount, const char* pszValue) {
  for (int i = 0; i < nCount; ++i) {
    if (strcmp(ppszList[i], pszValue) == 0) return true;
  }
  return false;
}

// The second folder is the first under another name, its func and rc files renamed to match, with
// a paper list that cannot be read; one error naming QX9Z comes back and QX7E still loads as the
// only model.
TEST(PrinterModels, OneDriverPerLoadablePrinterFolder) {
  PrintersCopy copy;
  // A second printer whose paper list is broken is reported and left out.
  fs::copy(copy.dir.File("QX7E"), copy.dir.File("QX9Z"), fs::copy_options::recursive);
  fs::rename(copy.dir.File("QX9Z/inf/qxQX7Efunc"), copy.dir.File("QX9Z/inf/qxQX9Zfunc"));
  fs::rename(copy.dir.File("QX9Z/inf/qxQX7Erc"), copy.dir.File("QX9Z/inf/qxQX9Zrc"));
  std::ofstream(copy.dir.File("QX9Z/inf/paperlist")) << "garbage\n";
  qxtest::PrintersRoot root(copy.dir.Path());
  std::vector<std::string> vErrors;
  std::unique_ptr<PrinterModel> pModel = LoadOnly(&vErrors);
  ASSERT_NE(pModel, nullptr);
  EXPECT_EQ(pModel->sDriverName, "qx7e");
  EXPECT_EQ(pModel->sDescription, "Quentax QX7E");
  ASSERT_EQ(vErrors.size(), 1u);
  EXPECT_NE(vErrors[0].find("QX9Z"), std::string::npos) << vErrors[0];
}

// A printers root that does not exist loads nothing and gives one error that names the path.
TEST(PrinterModels, NoPrintersRootIsReported) {
  qxtest::TempDir dir;
  qxtest::PrintersRoot root(dir.File("missing"));
  std::vector<std::string> vErrors;
  EXPECT_EQ(LoadOnly(&vErrors), nullptr);
  ASSERT_EQ(vErrors.size(), 1u);
  EXPECT_NE(vErrors[0].find("missing"), std::string::npos);
}

TEST(PrinterModels, DriverDataFromTheCatalogue) {
  qxtest::PrintersRoot root(QX_TEST_PRINTERS_DIR);
  std::unique_ptr<PrinterModel> pModel = LoadOnly();
  ASSERT_NE(pModel, nullptr);
  DriverData driver(*pModel);
  const pappl_pr_driver_data_t& d = driver.data;
  EXPECT_STREQ(d.make_and_model, "Quentax QX7E");
  EXPECT_EQ(d.x_default, 600);
  EXPECT_EQ(d.num_resolution, 1);
  // Every page size with its own PWG name; the imaging area's 12 pt margins.
  EXPECT_EQ(d.num_media, static_cast<int>(pModel->Catalog.vPapers.size()));
  EXPECT_TRUE(Lists(d.media, d.num_media, "iso_a4_210x297mm"));
  EXPECT_TRUE(Lists(d.media, d.num_media, "na_letter_8.5x11in"));
  EXPECT_TRUE(Lists(d.media, d.num_media, "na_number-10_4.125x9.5in"));
  // 12 pt margins in hundredths of a millimetre: 12 / 72 * 2540 = 423.3, rounded up to 424.
  EXPECT_EQ(d.left_right, 424);
  EXPECT_EQ(d.bottom_top, 424);
  EXPECT_STREQ(d.media_default.size_name, "iso_a4_210x297mm");
  // 595 pt is 595 / 72 * 2540 = 20990.3 hundredths of a millimetre, rounded up to 20991.
  EXPECT_EQ(d.media_default.size_width, 20991);  // 595 pt, rounded up
  // Sources with "auto" among them, so that the page of defaults can show
  // (and keep) it; types with IPP names.
  EXPECT_EQ(d.num_source, 5);
  EXPECT_TRUE(Lists(d.source, d.num_source, "auto"));
  EXPECT_TRUE(Lists(d.source, d.num_source, "by-pass-tray"));
  EXPECT_STREQ(d.media_default.source, "auto");
  // Each source, auto included, starts loaded with A4, in the same order as the source list.
  for (int i = 0; i < d.num_source; ++i) {
    EXPECT_STREQ(d.media_ready[i].source, d.source[i]);
    EXPECT_STREQ(d.media_ready[i].size_name, "iso_a4_210x297mm");
  }
  EXPECT_EQ(d.identify_supported, static_cast<pappl_identify_actions_t>(PAPPL_IDENTIFY_ACTIONS_DISPLAY));
  EXPECT_TRUE(Lists(d.type, d.num_type, "stationery-heavyweight"));
  EXPECT_STREQ(d.media_default.type, "stationery");
  EXPECT_EQ(d.sides_supported, static_cast<pappl_sides_t>(PAPPL_SIDES_ONE_SIDED | PAPPL_SIDES_TWO_SIDED_LONG_EDGE |
                                                           PAPPL_SIDES_TWO_SIDED_SHORT_EDGE));
  EXPECT_EQ(d.color_default, static_cast<pappl_color_mode_t>(PAPPL_COLOR_MODE_AUTO));
  EXPECT_EQ(d.quality_default, IPP_QUALITY_HIGH);
  // The printer's own settings, rc values as defaults.
  EXPECT_TRUE(Lists(d.vendor, d.num_vendor, "toner-save"));
  // Vendor keywords are lower case with dashes, and the default comes from the rc file.
  EXPECT_EQ(driver.Strings("toner-save-supported"), (std::vector<std::string>{"off", "on"}));
  EXPECT_EQ(driver.Strings("toner-save-default"), (std::vector<std::string>{"off"}));
  EXPECT_EQ(driver.Strings("improve-output-supported"),
            (std::vector<std::string>{"off", "less-paper-curl", "fix-intensity"}));
  // ippGetRange returns the lower bound and writes the upper one.
  ipp_attribute_t* pRange = ippFindAttribute(driver.pAttrs, "brightness-supported", IPP_TAG_RANGE);
  ASSERT_NE(pRange, nullptr);
  int nUpper = 0;
  EXPECT_EQ(ippGetRange(pRange, 0, &nUpper), -10);
  EXPECT_EQ(nUpper, 10);
}

// Each rc value set in the copy must come back as the matching driver default: DuplexTumble as
// two-sided short edge, Mono as monochrome, Normal as normal quality, Letter and Tray2 by their
// PWG and IPP names, and -3 as brightness-default.
TEST(PrinterModels, RcFileValuesBecomeTheDefaults) {
  PrintersCopy copy;
  copy.SetRc("TonerSaveMode", "ON");
  copy.SetRc("QXDuplex", "DuplexTumble");
  copy.SetRc("QXMonoColor", "Mono");
  copy.SetRc("QXResolution", "Normal");
  copy.SetRc("PageSize", "Letter");
  copy.SetRc("InputSlot", "Tray2");
  copy.SetRc("Brightness", "-3");
  qxtest::PrintersRoot root(copy.dir.Path());
  std::unique_ptr<PrinterModel> pModel = LoadOnly();
  ASSERT_NE(pModel, nullptr);
  DriverData driver(*pModel);
  EXPECT_EQ(driver.Strings("toner-save-default"), (std::vector<std::string>{"on"}));
  EXPECT_EQ(driver.data.sides_default, static_cast<pappl_sides_t>(PAPPL_SIDES_TWO_SIDED_SHORT_EDGE));
  EXPECT_EQ(driver.data.color_default, static_cast<pappl_color_mode_t>(PAPPL_COLOR_MODE_MONOCHROME));
  EXPECT_EQ(driver.data.quality_default, IPP_QUALITY_NORMAL);
  EXPECT_STREQ(driver.data.media_default.size_name, "na_letter_8.5x11in");
  EXPECT_STREQ(driver.data.media_default.source, "tray-2");
  EXPECT_EQ(ippGetInteger(ippFindAttribute(driver.pAttrs, "brightness-default", IPP_TAG_INTEGER), 0), -3);
}

// Options matching the catalogue's own defaults checked above (high quality, auto colour,
// one-sided, A4 from auto on stationery), so a job with them gives no warnings; snprintf keeps
// each name within its field.
pappl_pr_options_t DefaultOptions() {
  pappl_pr_options_t options;
  memset(&options, 0, sizeof options);
  options.print_quality = IPP_QUALITY_HIGH;
  options.print_color_mode = PAPPL_COLOR_MODE_AUTO;
  options.sides = PAPPL_SIDES_ONE_SIDED;
  snprintf(options.media.size_name, sizeof options.media.size_name, "iso_a4_210x297mm");
  snprintf(options.media.source, sizeof options.media.source, "auto");
  snprintf(options.media.type, sizeof options.media.type, "stationery");
  return options;
}

TEST(PrinterModels, JobOptionsBecomeTheSettings) {
  qxtest::PrintersRoot root(QX_TEST_PRINTERS_DIR);
  std::unique_ptr<PrinterModel> pModel = LoadOnly();
  ASSERT_NE(pModel, nullptr);
  // The paper a job prints on is passed in apart from the options, here A4 by its catalogue key.
  const CatalogPaper* pA4 = CatalogPaperByKey(pModel->Catalog, "A4");
  ASSERT_NE(pA4, nullptr);

  pappl_pr_options_t options = DefaultOptions();
  JobSettings defaults;
  std::vector<std::string> vWarnings;
  JobSettingsFromOptions(*pModel, options, *pA4, &defaults, &vWarnings);
  // Default options map to Fine, Auto, Off and Tray::Auto, and the geometry takes A4's raster
  // width.
  EXPECT_TRUE(vWarnings.empty());
  EXPECT_EQ(defaults.eClass, PrintClass::Fine);
  EXPECT_EQ(defaults.eColour, ColourMode::Auto);
  EXPECT_EQ(defaults.eDuplex, DuplexMode::Off);
  EXPECT_EQ(defaults.eTray, Tray::Auto);
  EXPECT_EQ(defaults.Geometry.nImageWidth, pA4->nRasterWidth);
  EXPECT_EQ(defaults.Geometry.nMarginTop, 12);

  options.print_quality = IPP_QUALITY_NORMAL;
  options.print_color_mode = PAPPL_COLOR_MODE_MONOCHROME;
  options.sides = PAPPL_SIDES_TWO_SIDED_SHORT_EDGE;
  snprintf(options.media.source, sizeof options.media.source, "tray-2");
  snprintf(options.media.type, sizeof options.media.type, "stationery-heavyweight");
  // cups_option_t holds non-const char pointers, hence the casts on the literals.
  cups_option_t aVendor[] = {{const_cast<char*>("toner-save"), const_cast<char*>("on")},
                             {const_cast<char*>("improve-output"), const_cast<char*>("less-paper-curl")},
                             {const_cast<char*>("brightness"), const_cast<char*>("5")},
                             {const_cast<char*>("contrast"), const_cast<char*>("50")},
                             {const_cast<char*>("color-matching"), const_cast<char*>("loud")}};
  // num_vendor must equal the array's length, five here.
  options.num_vendor = 5;
  options.vendor = aVendor;
  JobSettings settings;
  vWarnings.clear();
  JobSettingsFromOptions(*pModel, options, *pA4, &settings, &vWarnings);
  EXPECT_EQ(settings.eClass, PrintClass::Normal);
  EXPECT_EQ(settings.eColour, ColourMode::Mono);
  EXPECT_EQ(settings.eDuplex, DuplexMode::ShortEdge);
  EXPECT_EQ(settings.eTray, Tray::Tray2);
  EXPECT_EQ(settings.eMedia, MediaType::Thick);
  EXPECT_TRUE(settings.bTonerSave);
  EXPECT_EQ(settings.eImprove, ImproveOutput::LessPaperCurl);
  EXPECT_EQ(settings.nBrightness, 5);
  // Values the printer does not take keep the default and are reported.
  EXPECT_EQ(settings.nContrast, 0);
  EXPECT_EQ(settings.eMatching, ColourMatching::Normal);
  EXPECT_EQ(vWarnings, (std::vector<std::string>{
                           "contrast=50 is out of range; printer takes -10 to 10; keeping 0",
                           "color-matching=loud is not offered"}));
}

// The IPP job attributes choose the settings' items; a colour job keeps
// the rc file's colour mode, and an item the function list leaves out is
// refused and reported by its IPP name.
TEST(PrinterModels, ColourModeSidesAndQualityChooseItems) {
  PrintersCopy copy;
  // The rc file asks for full colour, so a job asking for colour keeps it.
  copy.SetRc("QXMonoColor", "FullColor");
  {
    // A printer that prints the normal class only.
    std::ifstream in(copy.Inf("qxQX7Efunc"));
    std::stringstream text;
    text << in.rdbuf();
    std::string sFunc = text.str();
    // 26 is the length of "QXResolution={Normal,Fine}", so exactly that text becomes
    // "QXResolution={Normal}" and the function list offers the normal class only.
    const size_t nAt = sFunc.find("QXResolution={Normal,Fine}");
    ASSERT_NE(nAt, std::string::npos);
    sFunc.replace(nAt, 26, "QXResolution={Normal}");
    std::ofstream(copy.Inf("qxQX7Efunc")) << sFunc;
  }
  // The rc default is set to the one class the narrowed list still offers.
  copy.SetRc("QXResolution", "Normal");
  qxtest::PrintersRoot root(copy.dir.Path());
  std::unique_ptr<PrinterModel> pModel = LoadOnly();
  ASSERT_NE(pModel, nullptr);
  const CatalogPaper* pA4 = CatalogPaperByKey(pModel->Catalog, "A4");
  ASSERT_NE(pA4, nullptr);
  struct Case {
    pappl_color_mode_t eMode;
    pappl_sides_t eSides;
    ColourMode eColour;
    DuplexMode eDuplex;
  };
  // Colour and auto keep their own modes; both monochrome modes, process and bi-level, map to
  // Mono; each sides value maps to its duplex mode.
  const Case aCases[] = {
      {PAPPL_COLOR_MODE_COLOR, PAPPL_SIDES_TWO_SIDED_LONG_EDGE, ColourMode::Colour,
       DuplexMode::LongEdge},
      {PAPPL_COLOR_MODE_AUTO, PAPPL_SIDES_TWO_SIDED_SHORT_EDGE, ColourMode::Auto,
       DuplexMode::ShortEdge},
      {PAPPL_COLOR_MODE_PROCESS_MONOCHROME, PAPPL_SIDES_ONE_SIDED, ColourMode::Mono,
       DuplexMode::Off},
      {PAPPL_COLOR_MODE_BI_LEVEL, PAPPL_SIDES_ONE_SIDED, ColourMode::Mono, DuplexMode::Off},
  };
  for (const Case& c : aCases) {
    pappl_pr_options_t options = DefaultOptions();
    options.print_quality = IPP_QUALITY_NORMAL;
    options.print_color_mode = c.eMode;
    options.sides = c.eSides;
    JobSettings settings;
    std::vector<std::string> vWarnings;
    JobSettingsFromOptions(*pModel, options, *pA4, &settings, &vWarnings);
    // front() runs only when the expectation fails, that is when there is a warning to show.
    EXPECT_TRUE(vWarnings.empty()) << vWarnings.front();
    EXPECT_EQ(settings.eColour, c.eColour) << c.eMode;
    EXPECT_EQ(settings.eDuplex, c.eDuplex) << c.eSides;
    EXPECT_EQ(settings.eClass, PrintClass::Normal);
  }
  // High is not offered once the list holds Normal only, so the class stays Normal and the warning
  // names print-quality=high with what the printer takes.
  pappl_pr_options_t options = DefaultOptions();  // print-quality high
  JobSettings settings;
  std::vector<std::string> vWarnings;
  JobSettingsFromOptions(*pModel, options, *pA4, &settings, &vWarnings);
  EXPECT_EQ(settings.eClass, PrintClass::Normal);
  EXPECT_EQ(vWarnings, (std::vector<std::string>{
                           "print-quality=high is not offered by this printer; printer takes "
                           "Normal; keeping Normal"}));
}

// RefusedVendorValue gives "" for a value taken or an option that is not the printer's, else
// "name=value (what is allowed)"; keywords count case, so "ON" is refused, and a number may carry
// a sign but no leading zeros, trailing text or more digits than fit.
TEST(PrinterModels, RefusedVendorValues) {
  qxtest::PrintersRoot root(QX_TEST_PRINTERS_DIR);
  std::unique_ptr<PrinterModel> pModel = LoadOnly();
  ASSERT_NE(pModel, nullptr);
  struct Case {
    const char* pszName;
    const char* pszValue;
    const char* pszRefused;  // empty: taken
  };
  const Case aCases[] = {
      {"toner-save", "on", ""},
      {"toner-save", "maybe", "toner-save=maybe (off, on)"},
      {"toner-save", "ON", "toner-save=ON (off, on)"},
      {"toner-save", "", "toner-save= (off, on)"},
      {"improve-output", "less-paper-curl", ""},
      {"brightness", "-10", ""},
      {"brightness", "+10", ""},
      {"brightness", "11", "brightness=11 (-10 to 10)"},
      {"brightness", "2x", "brightness=2x (-10 to 10)"},
      {"brightness", "-", "brightness=- (-10 to 10)"},
      {"brightness", "0000005", "brightness=0000005 (-10 to 10)"},
      {"brightness", "99999999999999999999", "brightness=99999999999999999999 (-10 to 10)"},
      {"not-a-vendor-option", "x", ""},
  };
  for (const Case& c : aCases) {
    EXPECT_EQ(RefusedVendorValue(*pModel, c.pszName, c.pszValue), c.pszRefused)
        << c.pszName << "=" << c.pszValue;
  }
  // A long value is shown cut.
  const std::string sLong(500, 'x');
  EXPECT_EQ(RefusedVendorValue(*pModel, "toner-save", sLong.c_str()),
            "toner-save=" + sLong.substr(0, 32) + " (off, on)");
  EXPECT_EQ(RefusedVendorValue(*pModel, "toner-save", nullptr), "toner-save= (off, on)");
}

// The printer's current vendor defaults (web page, Set-Printer-Attributes)
// fill in what a job does not name; the job's own values win.
TEST(PrinterModels, VendorDefaultsOfThePrinterReachTheJob) {
  qxtest::PrintersRoot root(QX_TEST_PRINTERS_DIR);
  std::unique_ptr<PrinterModel> pModel = LoadOnly();
  ASSERT_NE(pModel, nullptr);
  const CatalogPaper* pA4 = CatalogPaperByKey(pModel->Catalog, "A4");
  ASSERT_NE(pA4, nullptr);
  // The printer's current defaults, one for each of three vendor options plus one whose name is no
  // vendor option.
  ipp_t* pPrinterAttrs = ippNew();
  ippAddString(pPrinterAttrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "toner-save-default", nullptr, "on");
  ippAddString(pPrinterAttrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "color-matching-default", nullptr,
               "vivid");
  ippAddInteger(pPrinterAttrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "brightness-default", -4);
  ippAddString(pPrinterAttrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "not-a-vendor-option-default",
               nullptr, "x");

  pappl_pr_options_t options = DefaultOptions();
  // A value the printer does not take is left out: the default stands for it.
  cups_option_t aJob[] = {{const_cast<char*>("color-matching"), const_cast<char*>("none")},
                          {const_cast<char*>("toner-save"), const_cast<char*>("maybe")}};
  // The job asks for color-matching none and toner-save maybe; maybe is refused, so the printer's
  // on stands in for it.
  options.num_vendor = 2;
  options.vendor = aJob;
  VendorOptions vendor;
  std::vector<std::string> vIgnored;
  VendorOptionsForJob(*pModel, options, pPrinterAttrs, &vendor, &vIgnored);
  // The attributes are deleted before the checks, so the merged options must hold their own copies
  // of the values.
  ippDelete(pPrinterAttrs);
  // toner-save on comes from the printer, color-matching none from the job over vivid, brightness
  // -4 from the printer, and the unknown default is left out: three options.
  EXPECT_EQ(vIgnored, (std::vector<std::string>{"toner-save=maybe (off, on)"}));
  EXPECT_STREQ(cupsGetOption("toner-save", vendor.nCount, vendor.pOptions), "on");
  EXPECT_STREQ(cupsGetOption("color-matching", vendor.nCount, vendor.pOptions), "none");
  EXPECT_STREQ(cupsGetOption("brightness", vendor.nCount, vendor.pOptions), "-4");
  EXPECT_EQ(cupsGetOption("not-a-vendor-option", vendor.nCount, vendor.pOptions), nullptr);
  EXPECT_EQ(vendor.nCount, 3);

  // The merged options fed back as the job's vendor options give the same values with no warnings.
  options.num_vendor = vendor.nCount;
  options.vendor = vendor.pOptions;
  JobSettings settings;
  std::vector<std::string> vWarnings;
  JobSettingsFromOptions(*pModel, options, *pA4, &settings, &vWarnings);
  EXPECT_TRUE(vWarnings.empty());
  EXPECT_TRUE(settings.bTonerSave);
  EXPECT_EQ(settings.eMatching, ColourMatching::None);
  EXPECT_EQ(settings.nBrightness, -4);

  // Without the printer's attributes the job keeps its own values only.
  VendorOptions own;
  vIgnored.clear();
  options.num_vendor = 2;
  options.vendor = aJob;
  // With null printer attributes only the job's color-matching=none remains, and toner-save=maybe
  // is still reported.
  VendorOptionsForJob(*pModel, options, nullptr, &own, &vIgnored);
  EXPECT_EQ(own.nCount, 1);
  EXPECT_EQ(vIgnored.size(), 1u);
}

// The rc file's print class is the default of both front ends: the IPP
// printer's print-quality-default and the PPD's default, each mapped back
// to the class a job without options prints with.
TEST(PrinterModels, DefaultPrintClassAgreesWithThePpd) {
  // For each rc class both paths must agree: the IPP one through quality_default and the CUPS one
  // through a PPD built from the catalogue.
  for (const auto& [pszRc, eClass] : {std::pair{"Fine", PrintClass::Fine},
                                      std::pair{"Normal", PrintClass::Normal}}) {
    SCOPED_TRACE(pszRc);
    PrintersCopy copy;
    copy.SetRc("QXResolution", pszRc);
    qxtest::PrintersRoot root(copy.dir.Path());
    std::unique_ptr<PrinterModel> pModel = LoadOnly();
    ASSERT_NE(pModel, nullptr);
    const CatalogPaper* pA4 = CatalogPaperByKey(pModel->Catalog, "A4");
    ASSERT_NE(pA4, nullptr);

    DriverData driver(*pModel);
    pappl_pr_options_t options = DefaultOptions();
    // The driver's default quality fed back as the job's, to be mapped to a class again.
    options.print_quality = driver.data.quality_default;
    JobSettings ipp;
    std::vector<std::string> vWarnings;
    JobSettingsFromOptions(*pModel, options, *pA4, &ipp, &vWarnings);
    EXPECT_EQ(ipp.eClass, eClass);

    const std::string sPpd = copy.dir.File("qx.ppd");
    // The built PPD is written to a file for ReadPpdFacts, which returns 0 on success and fills
    // sError otherwise.
    std::ofstream(sPpd) << BuildPpd(pModel->Catalog, "test");
    PpdFacts facts;
    std::string sError;
    ASSERT_EQ(ReadPpdFacts(sPpd.c_str(), &facts, &sError), 0) << sError;
    RcInfo rcInfo;
    // aParams has kParamCount entries for CatalogRcInfo to fill alongside rcInfo.
    RcParam aParams[kParamCount];
    CatalogRcInfo(pModel->Catalog, &rcInfo, aParams);
    // No job options (0 and nullptr): only the PPD's defaults reach rcInfo, and no warning may
    // come from them.
    ApplyJobOptions(facts, 0, nullptr, &rcInfo, &vWarnings);
    JobSettings cups;
    ApplyRcValues(&rcInfo, &cups);
    EXPECT_EQ(cups.eClass, eClass);
    EXPECT_TRUE(vWarnings.empty());
  }
}

// A known PWG name picks its paper; an unknown name falls back to the size in hundredths of a
// millimetre, 21000 by 29700 being 210 by 297 mm and so A4, while a width of 300 mm matches no
// paper and gives nullptr.
TEST(PrinterModels, MediaByNameThenBySize) {
  qxtest::PrintersRoot root(QX_TEST_PRINTERS_DIR);
  std::unique_ptr<PrinterModel> pModel = LoadOnly();
  ASSERT_NE(pModel, nullptr);
  pappl_media_col_t media;
  memset(&media, 0, sizeof media);
  snprintf(media.size_name, sizeof media.size_name, "na_legal_8.5x14in");
  const CatalogPaper* pPaper = PaperForMedia(*pModel, media);
  ASSERT_NE(pPaper, nullptr);
  EXPECT_STREQ(pPaper->pszKey, "Legal");
  snprintf(media.size_name, sizeof media.size_name, "custom_x");
  media.size_width = 21000;
  media.size_length = 29700;
  pPaper = PaperForMedia(*pModel, media);
  ASSERT_NE(pPaper, nullptr);
  EXPECT_STREQ(pPaper->pszKey, "A4");
  media.size_width = 30000;
  EXPECT_EQ(PaperForMedia(*pModel, media), nullptr);
}

// KeywordFromKey lower-cases a key with a dash before each new word, e.g. "DuplexNoTumble" to
// "duplex-no-tumble" and "EnvC5" to "env-c5"; a leading "QX" is dropped before a word
// ("QXLessPaperCurl" to "less-paper-curl") but kept alone ("QX" to "qx"), and a run of capitals
// stays one word ("OFF" to "off").
TEST(PrinterModels, KeywordsFromItemKeys) {
  const std::pair<const char*, const char*> aCases[] = {
      {"OFF", "off"}, {"QXLessPaperCurl", "less-paper-curl"}, {"Vivid", "vivid"},
      {"DuplexNoTumble", "duplex-no-tumble"}, {"QX", "qx"}, {"EnvC5", "env-c5"},
  };
  for (const auto& [pszKey, pszKeyword] : aCases) EXPECT_EQ(KeywordFromKey(pszKey), pszKeyword) << pszKey;
}

}  // namespace
