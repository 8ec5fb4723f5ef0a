// The PPD writer: what the sample printer's PPD holds, and that a printer
// whose function list offers less gets exactly that, passing cupstestppd.
#include "cups/ppd_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "tests/common/temp_dir.h"

namespace {

// Tests whether sLine ends some line of the PPD: it must be followed by a newline, so
// "*DefaultPageSize: A4" does not match a line "*DefaultPageSize: A4x". Text before it on the same
// line is not checked.
bool Has(const std::string& sPpd, const std::string& sLine) {
  return sPpd.find(sLine + "\n") != std::string::npos;
}

// Points QX_PRINTERS_DIR at the source tree's printers so that LoadPrinterCatalog reads the real
// QX7E files; the last argument 1 overwrites any value left in the environment.
TEST(PpdWriter, SamplePrinter) {
  setenv("QX_PRINTERS_DIR", QX_SOURCE_PRINTERS, 1);
  PrinterCatalog catalog;
  std::string sError;
  // ASSERT rather than EXPECT, so that BuildPpd never runs on a catalog that failed to load;
  // sError tells why it failed.
  ASSERT_EQ(LoadPrinterCatalog("QX7E", &catalog, &sError), 0) << sError;
  const std::string sPpd = BuildPpd(catalog, "9.9");
  EXPECT_EQ(PpdFileName(catalog), "QX7E.ppd");
  // Each entry must appear as the end of a line in the PPD, keyword, choice, translation and code
  // all matching exactly.
  const char* apszLines[] = {
      "*QXPrinter: \"QX7E\"",
      "*cupsManualCopies: True",
      "*cupsFilter2: \"application/vnd.cups-raster application/vnd.quentax-pclxl 0 rastertoqx\"",
      "*DefaultPageSize: A4",
      "*PageSize A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"",
      "*ImageableArea A4/A4: \"12 12 583 830\"",
      // Adobe's names where the item keys differ; the page codes stay.
      "*PaperDimension B5/JIS B5: \"516 729\"",
      "*PageSize 3x5/3 x 5: \"<</PageSize[216 360]/ImagingBBox null>>setpagedevice\"",
      "*ImageableArea 7.75x10.75/16K(197x273mm): \"12 12 546 762\"",
      "*DefaultResolution: 600dpi",
      // Every setting starts at the rc file's value.
      "*DefaultQXResolution: PrinterDefault",
      "*QXResolution PrinterDefault/Printer's Setting (qxprintconf): \"\"",
      "*DefaultInputSlot: PrinterDefault",
      "*InputSlot PrinterDefault/Printer's Setting (qxprintconf): \"\"",
      "*InputSlot MPTray/MP Tray: \"<</MediaPosition 258>>setpagedevice\"",
      "*MediaType Glossy/Glossy Paper: \"<</MediaType(Glossy)>>setpagedevice\"",
      "*Duplex DuplexTumble/Short-Edge Binding: \"<</Duplex true/Tumble true>>setpagedevice\"",
      // CUPS allows no other Duplex choices: the default names the rc's.
      "*DefaultDuplex: None",
      "*QXRcDuplex: \"None\"",
      "*ColorModel Gray/Monochrome: \"<</cupsColorOrder 0/cupsColorSpace 0/cupsBitsPerColor 8/"
      "cupsCompression 0>>setpagedevice\"",
      "*ColorModel RGB/Colour: \"<</cupsColorOrder 0/cupsColorSpace 1/cupsBitsPerColor 8/"
      "cupsCompression 0>>setpagedevice\"",
      // Colour as far as QXMonoColor allows; CUPS takes it for a colour default.
      "*DefaultColorModel: RGB",
      "*DefaultQXMonoColor: PrinterDefault",
      "*QXImproveOutput QXLessPaperCurl/Reduce Paper Curl: \"\"",
      "*Saturation -10/-10: \"\"",
      "*DefaultBrightness: PrinterDefault",
      "*Brightness PrinterDefault/Printer's Setting (qxprintconf): \"\"",
  };
  // Each line is checked on its own, and a failure prints the line that was not found.
  for (const char* pszLine : apszLines) EXPECT_TRUE(Has(sPpd, pszLine)) << pszLine;
  // CUPS makes the copies: neither is an option.
  EXPECT_EQ(sPpd.find("*OpenUI *Copies"), std::string::npos);
  // Neither option may be offered through an OpenUI group.
  EXPECT_EQ(sPpd.find("*OpenUI *Collate"), std::string::npos);
  EXPECT_EQ(sPpd.find("*OpenUI *Language"), std::string::npos);
  // The text JISB5 may not appear anywhere in the PPD, not even in a translation string or a
  // comment.
  EXPECT_EQ(sPpd.find("JISB5"), std::string::npos);
}

// Builds a minimal printer "P" in a temporary directory from five small files, so that what the
// PPD offers comes only from them.
TEST(PpdWriter, OnlyWhatTheFunctionListOffersAndCupstestppdPasses) {
  qxtest::TempDir dir;
  mkdir(dir.File("P").c_str(), 0755);
  mkdir(dir.File("P/inf").c_str(), 0755);
  // Offers only Letter and A4, Tray1 and Manual, Mono, no duplex, toner saving off or on, and
  // Contrast from -2 to 2.
  dir.Write("P/inf/qxPfunc",
            "[SelectionItem]\nPageSize={Letter,A4}\nInputSlot={Tray1,Manual}\n"
            "QXMonoColor={Mono}\nQXDuplex={None}\nTonerSaveMode={OFF,ON}\n"
            "Contrast={\"-2~2\"}\n");
  // The rc file names Letter, Manual, toner saving on, Mono and Contrast 1; of these, only the
  // page size reaches a PPD default below.
  dir.Write("P/inf/qxPrc", "[P]\nPageSize=Letter\nInputSlot=Manual\nTonerSaveMode=ON\n"
                           "QXMonoColor=Mono\nContrast=1\n");
  dir.Write("P/inf/paperlist", "P PaperList 600dpi RGB\nA4: 4758 6816\nLetter: 4900 6400\n");
  dir.Write("P/inf/ImagingArea", "A4:\t12\t12\t583\t830\nLetter:\t12\t12\t600\t780\n");
  dir.Write("P/inf/PaperDimension", "A4:\t595\t842\nLetter:\t612\t792\n");
  // From here on, LoadPrinterCatalog("P") reads the files written above.
  setenv("QX_PRINTERS_DIR", dir.Path().c_str(), 1);
  PrinterCatalog catalog;
  std::string sError;
  ASSERT_EQ(LoadPrinterCatalog("P", &catalog, &sError), 0) << sError;
  const std::string sPpd = BuildPpd(catalog, "1.0");

  // The default page size follows the rc file's Letter, not the first entry in the function list.
  EXPECT_TRUE(Has(sPpd, "*DefaultPageSize: Letter"));
  // Even though the rc file names Manual, the input slot defaults to PrinterDefault.
  EXPECT_TRUE(Has(sPpd, "*DefaultInputSlot: PrinterDefault"));
  // The whole PPD is printed on failure, so the emitted InputSlot lines can be seen.
  EXPECT_TRUE(Has(sPpd, "*InputSlot Manual/Manual: \"<</MediaPosition 4>>setpagedevice\""))
      << sPpd;
  // Choices that the function list does not offer must not appear, even where the sample printer
  // has them.
  EXPECT_EQ(sPpd.find("*InputSlot AutoSelect"), std::string::npos);
  EXPECT_EQ(sPpd.find("*InputSlot Tray2"), std::string::npos);
  EXPECT_EQ(sPpd.find("*PageSize Legal"), std::string::npos);
  // The only colour choice offered is Mono, so the default is Gray and no RGB choice is written.
  EXPECT_TRUE(Has(sPpd, "*DefaultColorModel: Gray"));  // a printer without colour
  EXPECT_EQ(sPpd.find("*ColorModel RGB"), std::string::npos);
  EXPECT_TRUE(Has(sPpd, "*DefaultTonerSaveMode: PrinterDefault"));
  EXPECT_TRUE(Has(sPpd, "*DefaultContrast: PrinterDefault"));
  // The range -2~2 includes its end, so 2 is a choice and 3 is not.
  EXPECT_TRUE(Has(sPpd, "*Contrast 2/2: \"\""));
  EXPECT_EQ(sPpd.find("*Contrast 3/"), std::string::npos);
  // Nothing offered, no option: media type, colour matching, brightness.
  EXPECT_EQ(sPpd.find("*OpenUI *MediaType"), std::string::npos);
  EXPECT_EQ(sPpd.find("*OpenUI *QXColorMatching"), std::string::npos);
  EXPECT_EQ(sPpd.find("*OpenUI *Brightness"), std::string::npos);

  // The PPD is written to a file because cupstestppd checks files; -q keeps it quiet, and -I
  // filters makes it ignore errors in the *cupsFilter lines.
  const std::string sPath = dir.Write("P.ppd", sPpd);
  const std::string sCommand = "cupstestppd -q -I filters " + sPath;
  // system returns 0 only when cupstestppd exits with 0, which is its result for a PPD that
  // passes.
  EXPECT_EQ(system(sCommand.c_str()), 0) << sCommand;
}

}  // namespace
