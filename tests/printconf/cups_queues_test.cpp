// Which settings a CUPS queue sets itself, from its PPD and its default
// options, and the note qxprintconf prints for them.
#include "printconf/cups_queues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings_store/qxfiletool.h"

namespace {

// A PPD for printer QX7E. Most defaults are PrinterDefault, and DefaultDuplex None matches the rc
// file's duplex choice through *QXRcDuplex.
constexpr const char* kPpd =
    "*PPD-Adobe: \"4.3\"\n"
    "*QXPrinter: \"QX7E\"\n"
    "*DefaultPageSize: A4\n"
    "*DefaultQXResolution: PrinterDefault\n"
    "*DefaultMediaType: Glossy\n"
    "*DefaultTonerSaveMode: PrinterDefault\n"
    "*DefaultDuplex: None\n"
    "*QXRcDuplex: \"None\"\n"
    "*DefaultColorModel: Gray\n"
    "*DefaultQXMonoColor: PrinterDefault\n";

TEST(CupsQueues, SettingsTheQueueSetsItself) {
  struct Case {
    const char* pszWhat;
    const char* pszOptions;  // the queue's default options (lpadmin -o)
    std::vector<int> vIds;
    std::vector<std::string> vFound;  // option=value of each found
  };
  // PrinterDefault, or a duplex equal to QXRcDuplex, leaves the setting to the rc file. A named
  // default in the PPD or from lpadmin -o counts, and -o wins over the PPD. Gray ColorModel is
  // reported for the mono/colour setting. media=Letter becomes a page-size entry. Copies and
  // Collate are never reported.
  const Case aCases[] = {
      {"left to the rc file", "", {kParamResolution, kParamTonerSave, kParamDuplex}, {}},
      {"the PPD's own default", "", {kParamMediaType}, {"MediaType=Glossy"}},
      {"an lpadmin -o default over the PPD's", "QXResolution=Fine TonerSaveMode=PrinterDefault",
       {kParamResolution, kParamTonerSave},
       {"QXResolution=Fine"}},
      {"Duplex away from the rc file's choice", "Duplex=DuplexTumble", {kParamDuplex},
       {"Duplex=DuplexTumble"}},
      {"a monochrome queue holds the colour setting", "", {kParamMonoColor}, {"ColorModel=Gray"}},
      {"the page size comes with each job", "media=Letter", {kParamPageSize}, {"PageSize=Letter"}},
      {"copies are CUPS's", "", {kParamCopies, kParamCollate}, {}},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszWhat);
    cups_option_t* pOptions = nullptr;
    // cupsParseOptions allocates the option array, and cupsFreeOptions releases it once
    // QueueOverridesOf has run.
    const int nOptions = cupsParseOptions(c.pszOptions, 0, &pOptions);
    std::vector<QueueOverride> vFound = QueueOverridesOf("office", kPpd, "QX7E", nOptions, pOptions,
                                                         c.vIds);
    cupsFreeOptions(nOptions, pOptions);
    std::vector<std::string> vSeen;
    for (const QueueOverride& found : vFound) {
      EXPECT_EQ(found.sQueue, "office");
      // Page-size entries are keyed as PageSize whatever their sOption holds.
      vSeen.push_back((found.bPageSize ? std::string("PageSize") : found.sOption) + "=" +
                      found.sValue);
    }
    EXPECT_EQ(vSeen, c.vFound);
  }
  // Another printer's queue: nothing.
  EXPECT_TRUE(QueueOverridesOf("other", kPpd, "QX9", 0, nullptr, {kParamMediaType}).empty());
}

TEST(CupsQueues, NoteSaysHowToHandTheSettingBack) {
  // Fields in order: queue, setting, CUPS option, value, page-size flag. The note hands ColorModel
  // back with RGB instead of PrinterDefault, and gives the page size a line of its own with no
  // lpadmin command.
  std::vector<QueueOverride> vFound = {
      {"office", "QXResolution", "QXResolution", "Fine", false},
      {"office", "QXDuplex", "Duplex", "None", false},
      {"office", "QXMonoColor", "ColorModel", "Gray", false},
      {"office", "PageSize", "PageSize", "Letter", true},
  };
  EXPECT_EQ(QueueOverrideNote(vFound),
            "Note: CUPS queue office sets QXResolution itself (QXResolution=Fine); for this "
            "file's value: lpadmin -p office -o QXResolution-default=PrinterDefault\n"
            "Note: CUPS queue office sets QXDuplex itself (Duplex=None); for this file's value: "
            "lpadmin -p office -o Duplex-default=PrinterDefault\n"
            "Note: CUPS queue office sets QXMonoColor itself (ColorModel=Gray); for this file's "
            "value: lpadmin -p office -o ColorModel-default=RGB\n"
            "Note: CUPS queue office takes the page size from each job (default Letter)\n");
  EXPECT_EQ(QueueOverrideNote({}), "");
}

}  // namespace
