// The printer catalogue: the sample printer as shipped, a small hand-made
// printer whose files disagree with each other, the load errors, and the
// entry parsers of the paper files.
#include "printer_data/printer_catalog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/common/printers_root.h"
#include "tests/common/temp_dir.h"

namespace {

using qxtest::PrintersRoot;

// A printer "P" in a scratch root; each file may be replaced before loading.
struct HandPrinter {
  // The temporary folder serves as the printers root, and sInf is the relative folder that holds
  // P's files.
  qxtest::TempDir dir;
  std::string sInf;

  // Sets up five files: the function list, the rc, the paper list, ImagingArea and PaperDimension.
  // Only A4 and Legal have all three geometries. The rc's AutoSelect slot is missing from the
  // function list, and its Brightness of 9 lies outside the "5~-5" range.
  HandPrinter() {
    mkdir(dir.File("P").c_str(), 0755);
    sInf = "P/inf/";
    mkdir(dir.File("P/inf").c_str(), 0755);
    Write("qxPfunc",
          "[SelectionItem]\n"
          "PageSize={A4,Letter,A5,Legal}\n"
          "InputSlot={Tray1,Manual}\n"
          "QXDuplex={None,DuplexNoTumble}\n"
          "Brightness={\"5~-5\"}\n");
    Write("qxPrc", "[P]\nPageSize=A4\nInputSlot=AutoSelect\nBrightness=9\nQXDuplex=DuplexNoTumble\n");
    // A4Long: comes first and must not pass for A4.
    Write("paperlist", "P PaperList 600dpi RGB\nA4Long: 1 1\nA4: 4758 6816\nLetter: 4900 6400\n"
                       "A5: 3300 4758\nLegal: 4900 8200\n");
    Write("ImagingArea", "A4:\t12\t12\t583\t830\nLetter:\t12\t12\t600\t780\nA5:\t12\t12\t408\n"
                         "Legal:\t12\t12\t600\t996\n");
    Write("PaperDimension", "A4:\t595\t842\nA5:\t420\t595\nLegal:\t612\t1008\n");
  }
  // Writes one file under P's inf folder, replacing what the constructor wrote.
  void Write(const std::string& sName, const std::string& sText) const {
    dir.Write(sInf + sName, sText);
  }
};

TEST(PrinterCatalog, SamplePrinterAsShipped) {
  // The root points at the printers shipped in the source tree for as long as root lives.
  PrintersRoot root(QX_SOURCE_PRINTERS);
  PrinterCatalog catalog;
  std::string sError;
  ASSERT_EQ(LoadPrinterCatalog("QX7E", &catalog, &sError), 0) << sError;
  EXPECT_TRUE(catalog.vNotes.empty()) << catalog.vNotes.front();
  ASSERT_EQ(catalog.vPapers.size(), 22u);

  const CatalogPaper* pA4 = CatalogPaperByKey(catalog, "A4");
  ASSERT_NE(pA4, nullptr);
  EXPECT_EQ(pA4->nPaperCode, 9);
  // Raster sizes come from the paper list, paper sizes in points come from PaperDimension, and the
  // printable rectangle comes from ImagingArea.
  EXPECT_EQ(pA4->nRasterWidth, 4758);
  EXPECT_EQ(pA4->nRasterHeight, 6816);
  EXPECT_EQ(pA4->nPaperWidth, 595);
  EXPECT_EQ(pA4->nPaperLength, 842);
  EXPECT_EQ(pA4->nAreaLeft, 12);
  EXPECT_EQ(pA4->nAreaBottom, 12);
  EXPECT_EQ(pA4->nAreaRight, 583);
  EXPECT_EQ(pA4->nAreaTop, 830);
  const CatalogPaper* pLast = CatalogPaperByKey(catalog, "197x273mm");
  ASSERT_NE(pLast, nullptr);
  EXPECT_EQ(pLast->nRasterHeight, 6250);
  // 10.75 inches × 72 gives 774 points, which is why the PPD name 7.75x10.75 finds the same paper.
  EXPECT_EQ(pLast->nPaperLength, 774);
  // The PPD's names find the same papers as the item keys of older queues;
  // "B5" is JIS B5, ISO B5 keeps its own.
  EXPECT_EQ(CatalogPaperByKey(catalog, "7.75x10.75"), pLast);
  EXPECT_STREQ(PpdPageSizeName("197x273mm"), "7.75x10.75");
  const CatalogPaper* pJisB5 = CatalogPaperByKey(catalog, "JISB5");
  ASSERT_NE(pJisB5, nullptr);
  EXPECT_EQ(CatalogPaperByKey(catalog, "B5"), pJisB5);
  EXPECT_EQ(pJisB5->nPaperWidth, 516);
  // JIS B5 is 182 mm ≈ 516 points wide, and ISO B5 is 176 mm ≈ 499.
  EXPECT_EQ(CatalogPaperByKey(catalog, "ISOB5")->nPaperWidth, 499);
  EXPECT_STREQ(PpdPageSizeName("A4"), "A4");

  // Lookup by id returns a reference, and lookup by name returns a pointer that is null for an
  // unknown setting.
  const CatalogSetting& slot = CatalogSettingById(catalog, kParamInputSlot);
  ASSERT_EQ(slot.vItems.size(), 5u);
  EXPECT_STREQ(CatalogDefaultItem(slot)->pszKey, "AutoSelect");
  EXPECT_EQ(CatalogFindItem(slot, "MPTray")->nInnerValue, 258);
  EXPECT_STREQ(CatalogDefaultItem(CatalogSettingById(catalog, kParamResolution))->pszKey, "Fine");
  EXPECT_EQ(CatalogSettingById(catalog, kParamMediaType).vItems.size(), 12u);
  EXPECT_EQ(CatalogSettingById(catalog, kParamDuplex).vItems.size(), 3u);
  const CatalogSetting* pCopies = CatalogSettingByName(catalog, "Copies");
  ASSERT_NE(pCopies, nullptr);
  EXPECT_EQ(pCopies->nMin, 1);
  EXPECT_EQ(pCopies->nMax, 999);
  const CatalogSetting* pRed = CatalogSettingByName(catalog, "RedKey");
  ASSERT_NE(pRed, nullptr);
  EXPECT_TRUE(pRed->bNumeric);
  EXPECT_EQ(pRed->nMin, -10);
  EXPECT_EQ(pRed->nMax, 10);
  EXPECT_EQ(pRed->nDefault, 0);
  // Not in the function list: both items stay allowed, as the store has them.
  EXPECT_EQ(CatalogSettingById(catalog, kParamSkipBlank).vItems.size(), 2u);
  EXPECT_EQ(CatalogSettingByName(catalog, "NoSuchSetting"), nullptr);
}

TEST(PrinterCatalog, OnlyWhatTheFunctionListAllowsWithCompleteGeometry) {
  HandPrinter printer;
  PrintersRoot root(printer.dir.Path());
  PrinterCatalog catalog;
  std::string sError;
  ASSERT_EQ(LoadPrinterCatalog("P", &catalog, &sError), 0) << sError;

  // Letter lacks PaperDimension, A5 has three ImagingArea values.
  ASSERT_EQ(catalog.vPapers.size(), 2u);
  EXPECT_STREQ(catalog.vPapers[0].pszKey, "A4");
  EXPECT_EQ(catalog.vPapers[0].nRasterWidth, 4758);
  EXPECT_STREQ(catalog.vPapers[1].pszKey, "Legal");
  EXPECT_EQ(CatalogPaperByKey(catalog, "Letter"), nullptr);
  EXPECT_EQ(CatalogPaperByKey(catalog, "Executive"), nullptr);

  const CatalogSetting& slot = CatalogSettingById(catalog, kParamInputSlot);
  ASSERT_EQ(slot.vItems.size(), 2u);
  EXPECT_EQ(CatalogFindItem(slot, "AutoSelect"), nullptr);
  // A default the function list does not offer is replaced by the first offered item.
  EXPECT_STREQ(CatalogDefaultItem(slot)->pszKey, "Tray1");  // the rc's AutoSelect is refused
  EXPECT_STREQ(CatalogDefaultItem(CatalogSettingById(catalog, kParamDuplex))->pszKey,
               "DuplexNoTumble");
  // No MediaType entry: the printer offers none, so no default either.
  EXPECT_TRUE(CatalogSettingById(catalog, kParamMediaType).vItems.empty());
  EXPECT_EQ(CatalogDefaultItem(CatalogSettingById(catalog, kParamMediaType)), nullptr);
  const CatalogSetting& brightness = CatalogSettingById(catalog, kParamBrightness);
  EXPECT_EQ(brightness.nMin, -5);
  EXPECT_EQ(brightness.nMax, 5);
  // An out-of-range numeric default is clamped to the nearer bound, so 9 becomes 5.
  EXPECT_EQ(brightness.nDefault, 5);  // the rc's 9 is brought into the range

  std::string sNotes;
  for (const std::string& sNote : catalog.vNotes) sNotes += sNote + "\n";
  EXPECT_NE(sNotes.find("PageSize Letter left out: no PaperDimension entry"), std::string::npos)
      << sNotes;
  EXPECT_NE(sNotes.find("PageSize A5 left out: malformed ImagingArea entry"), std::string::npos);
  EXPECT_NE(sNotes.find("InputSlot: default AutoSelect is not offered, using Tray1"),
            std::string::npos);
  EXPECT_NE(sNotes.find("Brightness: default 9 is outside -5..5, using 5"), std::string::npos);

  // The RcInfo copy keeps the function list's flags for the checked setters.
  RcInfo rcInfo;
  RcParam aParams[kParamCount];
  // aParams has one entry per parameter and takes the setting values that CatalogRcInfo copies
  // out.
  CatalogRcInfo(catalog, &rcInfo, aParams);
  EXPECT_STREQ(rcInfo.szPrinterName, "P");
  // The setters return 0 on success, -2 for an item the function list does not offer and -3 for a
  // number outside its range.
  EXPECT_EQ(SetSelectionParam(kParamInputSlot, "Manual", &rcInfo, 1), 0);
  EXPECT_EQ(SetSelectionParam(kParamInputSlot, "Tray2", &rcInfo, 1), -2);
  EXPECT_EQ(SetNumericalParam(kParamBrightness, "6", &rcInfo, 1), -3);
  EXPECT_EQ(SetNumericalParam(kParamBrightness, "-5", &rcInfo, 1), 0);
}

TEST(PrinterCatalog, DefaultPageSizeWithoutGeometryFallsBackToTheFirstLeft) {
  HandPrinter printer;
  printer.Write("qxPrc", "[P]\nPageSize=Letter\n");
  PrintersRoot root(printer.dir.Path());
  PrinterCatalog catalog;
  std::string sError;
  ASSERT_EQ(LoadPrinterCatalog("P", &catalog, &sError), 0) << sError;
  // Letter is dropped for lacking PaperDimension, so the default falls back to A4, the first paper
  // left.
  EXPECT_STREQ(CatalogDefaultItem(CatalogSettingById(catalog, kParamPageSize))->pszKey, "A4");
}

TEST(PrinterCatalog, LoadErrorsNameTheCause) {
  struct Case {
    const char* pszName;
    const char* pszPrinter;
    const char* pszFile;  // replaced with pszText (null: removed)
    const char* pszText;
    int nStatus;
    const char* pszMessage;
  };
  // "paper list broken early" yields no paper at all: A4 has only one number, and the entry parser
  // refuses every key that comes after a broken entry.
  const Case aCases[] = {
      {"no such printer", "Q", nullptr, nullptr, kCatalogCannotOpen, "function list"},
      {"name with a slash", "../P", nullptr, nullptr, kCatalogCannotOpen, "cannot name a printer"},
      {"empty name", "", nullptr, nullptr, kCatalogCannotOpen, "cannot name a printer"},
      {"no rc file", "P", "qxPrc", nullptr, kCatalogCannotOpen, "rc file"},
      {"rc without section", "P", "qxPrc", "PageSize=A4\n", kCatalogBadRcFile, "section line"},
      {"no paper list", "P", "paperlist", nullptr, kCatalogCannotOpen, "paperlist"},
      {"paper list header only", "P", "paperlist", "P PaperList 600dpi\n", kCatalogBadPaperList,
       "too short"},
      {"no ImagingArea", "P", "ImagingArea", nullptr, kCatalogCannotOpen, "ImagingArea"},
      {"no page size complete", "P", "PaperDimension", "B5:\t1\t1\n", kCatalogNoPaper,
       "no page size"},
      {"paper list broken early", "P", "paperlist", "P PaperList 600dpi RGB\nA4: 4758\n",
       kCatalogNoPaper, "no page size"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    // A fresh printer per case keeps a removed or replaced file from reaching the next case.
    HandPrinter printer;
    if (c.pszFile != nullptr) {
      if (c.pszText != nullptr) {
        printer.Write(c.pszFile, c.pszText);
      } else {
        remove(printer.dir.File(printer.sInf + c.pszFile).c_str());
      }
    }
    PrintersRoot root(printer.dir.Path());
    PrinterCatalog catalog;
    std::string sError;
    EXPECT_EQ(LoadPrinterCatalog(c.pszPrinter, &catalog, &sError), c.nStatus);
    EXPECT_NE(sError.find(c.pszMessage), std::string::npos) << sError;
  }
}

TEST(PrinterCatalog, PaperListEntries) {
  struct Case {
    const char* pszText;
    const char* pszKey;
    int nResult;
    int32_t nWidth;
    int32_t nHeight;
  };
  // The first four tokens form the header. Tokens are separated by spaces or line feeds. A key
  // token must be the key followed by a colon, and anything after the colon is ignored. The result
  // is 1 when found, 0 when absent and -1 for a short header or a broken entry before or at the
  // match. 99999999999 exceeds INT32_MAX, so that entry is refused.
  const Case aCases[] = {
      {"h1 h2 h3 h4 A4:x 4960 7014", "A4", 1, 4960, 7014},
      {"h1 h2 h3 h4\nA4x 4960 7014\n", "A4", 0, 0, 0},             // no colon
      {"h1 h2 h3 h4 A4Long: 1 2 A4: 3 4", "A4", 1, 3, 4},         // A4Long is another key
      {"h1 h2 h3 h4 A4: 4960 Letter: 1 2", "Letter", -1, 0, 0},   // broken before the match
      {"h1 h2 h3 h4 Letter: 1 2 A4: 4960", "Letter", 1, 1, 2},    // broken after it
      {"h1 h2 h3", "A4", -1, 0, 0},                               // short header
      {"", "A4", -1, 0, 0},
      {"h1 h2 h3 h4 A4: 99999999999 1", "A4", -1, 0, 0},          // number out of range
      {"h1 h2 h3 h4 A4: -5 +7", "A4", 1, -5, 7},                  // signs scan; sanity is later
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszText);
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    // The outputs keep their 0 unless the result is 1.
    EXPECT_EQ(ParsePaperListEntry(c.pszText, c.pszKey, &nWidth, &nHeight), c.nResult);
    EXPECT_EQ(nWidth, c.nWidth);
    EXPECT_EQ(nHeight, c.nHeight);
  }
}

TEST(PrinterCatalog, PaperFileEntries) {
  const std::string sLong = "A4:" + std::string(1100, ' ') + "1 2\n";
  struct Case {
    std::string sText;
    int nResult;
    int32_t nFirst;
  };
  // The first line that begins with the key and a colon decides. A short or non-numeric entry
  // there gives -1 even when a later line is complete, and so do numbers lying past the first 1023
  // characters.
  const Case aCases[] = {
      {"A4:\t12\t12\t583\t830\n", 1, 12},
      {"Letter: 1 2 3 4\nA4: 5 6 7 8", 1, 5},       // last line without a line feed
      {"A4: 5 6 7 8\nA4: 9 9 9 9\n", 1, 5},         // the first entry counts
      {"A4 5 6 7 8\n", 0, 0},
      {" A4: 5 6 7 8\n", 0, 0},                     // the line must begin with the key
      {"A4: 5 6 7\nA4: 1 2 3 4\n", -1, 0},          // a malformed first entry is final
      {sLong, -1, 0},                               // the numbers lie past 1023 characters
      {"A4: 1 2 3 x4\n", -1, 0},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.sText.substr(0, 40));
    int32_t anValues[4] = {};
    EXPECT_EQ(ParsePaperFileEntry(c.sText, "A4", 4, anValues), c.nResult);
    EXPECT_EQ(anValues[0], c.nFirst);
  }
}

TEST(PrinterCatalog, PaperBySizeWithinTolerance) {
  PrintersRoot root(QX_SOURCE_PRINTERS);
  PrinterCatalog catalog;
  std::string sError;
  ASSERT_EQ(LoadPrinterCatalog("QX7E", &catalog, &sError), 0) << sError;
  struct Case {
    int32_t nWidth, nLength;
    const char* pszKey;  // null: none
  };
  // The tolerance is 2 points. 597 × 840 still matches A4, but a width of 598 is 3 away. Sizes are
  // not matched turned sideways. 270 mm ≈ 765 points matches 210x270mm. The INT32 extremes must
  // give no match.
  const Case aCases[] = {
      {595, 842, "A4"},   {597, 840, "A4"}, {598, 842, nullptr}, {612, 792, "Letter"},
      {842, 595, nullptr},  // landscape is not taken
      {612, 1008, "Legal"}, {0, 0, nullptr},  {INT32_MIN, INT32_MAX, nullptr},
      {595, 765, "210x270mm"}, {596, 766, "210x270mm"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(std::to_string(c.nWidth) + "x" + std::to_string(c.nLength));
    const CatalogPaper* pPaper = CatalogPaperBySize(catalog, c.nWidth, c.nLength, 2);
    if (c.pszKey == nullptr) {
      EXPECT_EQ(pPaper, nullptr);
    } else {
      ASSERT_NE(pPaper, nullptr);
      EXPECT_STREQ(pPaper->pszKey, c.pszKey);
    }
  }
}

}  // namespace
