// CUPS raster input: the header checks against the sample printer, the
// placement of the imaging area, and pages read back from raster streams
// written with libcups.
#include "cups/raster_input.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/common/temp_dir.h"

namespace {

// Uses EXPECT, because gtest's ASSERT only works in functions that return void; if loading fails,
// the failure is recorded and the caller gets whatever catalog was filled in.
PrinterCatalog LoadSample() {
  setenv("QX_PRINTERS_DIR", QX_SOURCE_PRINTERS, 1);
  PrinterCatalog catalog;
  std::string sError;
  EXPECT_EQ(LoadPrinterCatalog("QX7E", &catalog, &sError), 0) << sError;
  return catalog;
}

// Builds an 8-bit chunked RGB header at 600 dpi. Pixels come from points times 600/72, rounded
// down: A4 at 595 x 842 points gives 4958 x 7016 pixels and 14874 bytes per line.
cups_page_header2_t RgbHeader(unsigned nWidthPt, unsigned nLengthPt, const char* pszName) {
  cups_page_header2_t header;
  memset(&header, 0, sizeof header);
  header.cupsColorSpace = CUPS_CSPACE_RGB;
  header.cupsBitsPerColor = 8;
  header.cupsBitsPerPixel = 24;
  header.cupsColorOrder = CUPS_ORDER_CHUNKED;
  header.HWResolution[0] = header.HWResolution[1] = 600;
  header.PageSize[0] = nWidthPt;
  header.PageSize[1] = nLengthPt;
  header.cupsWidth = nWidthPt * 600 / 72;
  header.cupsHeight = nLengthPt * 600 / 72;
  header.cupsBytesPerLine = header.cupsWidth * 3;
  // snprintf cuts a name that is too long for the field and always terminates it.
  snprintf(header.cupsPageSizeName, sizeof header.cupsPageSizeName, "%s", pszName);
  return header;
}

// Each case starts from the A4 RGB header and changes one thing. Accepted cases name the paper
// that must be matched; refused ones give part of the single error message.
TEST(CupsRasterHeader, ChecksEveryFieldWithOneMessage) {
  const PrinterCatalog catalog = LoadSample();
  struct Case {
    const char* pszName;
    std::function<void(cups_page_header2_t*)> fnChange;
    const char* pszPaper;   // expected page size, or null for a refusal
    const char* pszMessage;  // part of the message
  };
  const Case aCases[] = {
      {"A4 RGB", [](cups_page_header2_t*) {}, "A4", ""},
      {"sRGB", [](cups_page_header2_t* p) { p->cupsColorSpace = CUPS_CSPACE_SRGB; }, "A4", ""},
      {"grey", [](cups_page_header2_t* p) {
         // A grey header must also have 8 bits per pixel and one byte per pixel in a line, or it
         // is refused by those checks instead.
         p->cupsColorSpace = CUPS_CSPACE_W;
         p->cupsBitsPerPixel = 8;
         p->cupsBytesPerLine = p->cupsWidth;
       }, "A4", ""},
      {"name wins over size", [](cups_page_header2_t* p) {
         snprintf(p->cupsPageSizeName, sizeof p->cupsPageSizeName, "Letter");
       }, "Letter", ""},
      {"unknown name, size within 2 pt", [](cups_page_header2_t* p) {
         // The name is not one the printer knows, so the size decides: 597 x 840 is within 2
         // points of A4's 595 x 842.
         snprintf(p->cupsPageSizeName, sizeof p->cupsPageSizeName, "iso_a4_210x297mm");
         p->PageSize[0] = 597;
         p->PageSize[1] = 840;
       }, "A4", ""},
      {"name without terminator", [](cups_page_header2_t* p) {
         // The name field has no terminating NUL, so reading it must stay within the field; the
         // page is still matched as A4 by its size.
         memset(p->cupsPageSizeName, 'A', sizeof p->cupsPageSizeName);
       }, "A4", ""},
      {"CMYK", [](cups_page_header2_t* p) { p->cupsColorSpace = CUPS_CSPACE_CMYK; }, nullptr,
       "cupsColorSpace is 6 (CMYK); the printer takes RGB, sRGB or W"},
      {"16 bits", [](cups_page_header2_t* p) { p->cupsBitsPerColor = 16; }, nullptr,
       "cupsBitsPerColor is 16; the printer takes 8"},
      {"banded", [](cups_page_header2_t* p) { p->cupsColorOrder = CUPS_ORDER_BANDED; }, nullptr,
       "cupsColorOrder is 1"},
      // Numbers no enumerator has, as a stream may hold them (set bytewise).
      {"colour space number unknown", [](cups_page_header2_t* p) {
         const unsigned nSpace = 11795;
         memcpy(&p->cupsColorSpace, &nSpace, sizeof nSpace);
       }, nullptr, "cupsColorSpace is 11795 (other)"},
      {"colour order number unknown", [](cups_page_header2_t* p) {
         // The message gives the number in decimal: 0x40000 is 262144.
         const unsigned nOrder = 0x40000;
         memcpy(&p->cupsColorOrder, &nOrder, sizeof nOrder);
       }, nullptr, "cupsColorOrder is 262144"},
      {"grey with 24 bits", [](cups_page_header2_t* p) { p->cupsColorSpace = CUPS_CSPACE_SW; },
       nullptr, "cupsBitsPerPixel is 24; sW at 8 bits takes 8"},
      {"300 dpi", [](cups_page_header2_t* p) { p->HWResolution[1] = 300; }, nullptr,
       "HWResolution is 600x300 dpi; the printer takes 600x600"},
      {"zero width", [](cups_page_header2_t* p) { p->cupsWidth = 0; }, nullptr,
       "cupsWidth x cupsHeight is 0x"},
      {"absurd height", [](cups_page_header2_t* p) { p->cupsHeight = 4000000000u; }, nullptr,
       "x4000000000 pixels"},
      {"bytes per line", [](cups_page_header2_t* p) { p->cupsBytesPerLine = 7; }, nullptr,
       "cupsBytesPerLine is 7; a line of 4958 pixels has 14874"},
      {"page size the printer lacks", [](cups_page_header2_t* p) {
         snprintf(p->cupsPageSizeName, sizeof p->cupsPageSizeName, "A3");
         p->PageSize[0] = 842;
         p->PageSize[1] = 1191;
       }, nullptr, "PageSize is 842x1191 points (cupsPageSizeName \"A3\"); printer QX7E takes: A4 Letter"},
      {"landscape A4", [](cups_page_header2_t* p) {
         p->cupsPageSizeName[0] = '\0';
         p->PageSize[0] = 842;
         p->PageSize[1] = 595;
       }, nullptr, "PageSize is 842x595"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    cups_page_header2_t header = RgbHeader(595, 842, "A4");
    c.fnChange(&header);
    const CatalogPaper* pPaper = nullptr;
    std::string sError;
    int nResult = CheckPageHeader(header, catalog, &pPaper, &sError);
    if (c.pszPaper != nullptr) {
      // ASSERT, so that pPaper is not dereferenced after a refusal.
      ASSERT_EQ(nResult, 0) << sError;
      EXPECT_STREQ(pPaper->pszKey, c.pszPaper);
    } else {
      // A refusal returns -1, leaves pPaper null and puts the reason in sError.
      EXPECT_EQ(nResult, -1);
      EXPECT_EQ(pPaper, nullptr);
      EXPECT_NE(sError.find(c.pszMessage), std::string::npos) << sError;
    }
  }
}

// The A4 imaging area is 571 x 818 points, which is 4758.3 x 6816.7 pixels. A page of about that
// size is taken as the imaging area and placed at 0,0. Anything else is taken as the whole sheet,
// and the area starts 12 points in, which is 100 pixels.
TEST(CupsRasterHeader, PlacementFromTheImagingArea) {
  const PrinterCatalog catalog = LoadSample();
  // A4: imaging area 12 12 583 830 on 595 x 842 points, raster 4758 x 6816.
  const CatalogPaper& a4 = *CatalogPaperByKey(catalog, "A4");
  struct Case {
    const char* pszName;
    uint32_t nWidth, nHeight;  // the CUPS page in pixels
    int32_t nLeft, nTop;
  };
  const Case aCases[] = {
      {"whole sheet", 4958, 7016, 100, 100},
      {"imageable area only", 4758, 6817, 0, 0},
      {"imageable area, 2 points off", 4774, 6800, 0, 0},
      {"neither: taken as the sheet", 4700, 6817, 100, 100},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    cups_page_header2_t header = RgbHeader(595, 842, "A4");
    header.cupsWidth = c.nWidth;
    header.cupsHeight = c.nHeight;
    // Margins are set, but the expected placements do not depend on them.
    header.Margins[0] = header.Margins[1] = 50;  // never looked at
    std::string sWarning;
    PagePlacement place = PlacePage(a4, header, &sWarning);
    EXPECT_EQ(place.nLeft, c.nLeft);
    EXPECT_EQ(place.nTop, c.nTop);
    // The placed size is always the paperlist raster of 4758 x 6816, whatever the size of the CUPS
    // page.
    EXPECT_EQ(place.nWidth, 4758);
    EXPECT_EQ(place.nHeight, 6816);
  }
  // On the whole sheet, every sample page size's raster fits inside it.
  for (const CatalogPaper& paper : catalog.vPapers) {
    SCOPED_TRACE(paper.pszKey);
    cups_page_header2_t header = RgbHeader(paper.nPaperWidth, paper.nPaperLength, paper.pszKey);
    std::string sWarning;
    PagePlacement place = PlacePage(paper, header, &sWarning);
    EXPECT_EQ(sWarning, "");
    EXPECT_GT(place.nLeft, 0);
    // The + 1 allows the placed area to run one pixel past the page, from rounding.
    EXPECT_LE(place.nLeft + place.nWidth, static_cast<int32_t>(header.cupsWidth) + 1);
    EXPECT_LE(place.nTop + place.nHeight, static_cast<int32_t>(header.cupsHeight) + 1);
  }
}

// A small sheet: 12 x 12 points (100 x 100 pixels), imaging area from 3 points
// in on the left and top (25 pixels), raster 60 x 80: its last 5 lines lie
// below the sheet.
CatalogPaper SmallPaper() {
  return {"Small", "Small", 1, 60, 80, 12, 12, 3, 0, 10, 9};
}

// Gives each pixel and channel a value from its position, wrapping at 256, so a copy from the
// wrong place shows up; for example, (25, 25, 0) is 7*25 + 3*25 = 250.
uint8_t SourceValue(unsigned x, unsigned y, unsigned nChannel) {
  return static_cast<uint8_t>((x * 7 + y * 3 + nChannel * 50) & 0xFF);
}

// Writes a raster stream of one 100 x 100 page, of nLines lines only.
std::string WriteStream(const qxtest::TempDir& dir, bool bGrey, unsigned nLines) {
  // The header is 12 x 12 points, which is 100 x 100 pixels at 600 dpi, while the page holds 100
  // lines only when nLines is 100.
  std::string sPath = dir.File("page.ras");
  int nFd = open(sPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  cups_raster_t* pRaster = cupsRasterOpen(nFd, CUPS_RASTER_WRITE);
  cups_page_header2_t header = RgbHeader(12, 12, "Small");
  if (bGrey) {
    header.cupsColorSpace = CUPS_CSPACE_W;
    header.cupsBitsPerPixel = 8;
    header.cupsBytesPerLine = header.cupsWidth;
  }
  cupsRasterWriteHeader2(pRaster, &header);
  std::vector<uint8_t> vLine(header.cupsBytesPerLine);
  for (unsigned y = 0; y < nLines; ++y) {
    for (unsigned x = 0; x < header.cupsWidth; ++x) {
      for (unsigned c = 0; c < (bGrey ? 1u : 3u); ++c) {
        vLine[x * (bGrey ? 1 : 3) + c] = SourceValue(x, y, c);
      }
    }
    // The same buffer is rewritten for every line, so each written line holds only its own values.
    cupsRasterWritePixels(pRaster, vLine.data(), header.cupsBytesPerLine);
  }
  // The raster is closed before its file descriptor, so libcups can finish writing.
  cupsRasterClose(pRaster);
  close(nFd);
  return sPath;
}

struct ReadResult {
  uint32_t nLines;
  std::string sError;
  std::vector<uint8_t> vPage;
};

// Reads the stream's first page into a 60 x 80 RGB buffer placed by SmallPaper, and returns the
// lines read, the error and the buffer.
ReadResult ReadBack(const std::string& sPath, const CancelCheck* pCancel = nullptr) {
  int nFd = open(sPath.c_str(), O_RDONLY);
  CupsRasterStream stream;
  EXPECT_EQ(OpenRasterStream(&stream, nFd), 0);
  cups_page_header2_t header;
  ReadResult result{0, "", {}};
  EXPECT_TRUE(ReadRasterHeader(&stream, &header));
  const CatalogPaper paper = SmallPaper();
  // A stride wider than the line, to catch writes past a line's end.
  const size_t nStride = 60 * 3 + 5;
  // The fill 0x11 is neither white nor a likely source value, so bytes the reader never touched
  // can be told apart.
  result.vPage.assign(nStride * 80, 0x11);
  PageBuffer page;
  page.pData = result.vPage.data();
  page.nWidth = 60;
  page.nLines = 80;
  page.nStride = nStride;
  std::string sWarning;
  // The placement warning is not checked here.
  result.nLines = ReadRasterPage(&stream, header, PlacePage(paper, header, &sWarning), page,
                                 pCancel, &result.sError);
  close(nFd);
  return result;
}

TEST(CupsRasterPage, CopiesTheImagingAreaAndWhitensTheRest) {
  qxtest::TempDir dir;
  for (bool bGrey : {false, true}) {
    SCOPED_TRACE(bGrey ? "grey" : "RGB");
    ReadResult result = ReadBack(WriteStream(dir, bGrey, 100));
    EXPECT_EQ(result.nLines, 100u);
    EXPECT_EQ(result.sError, "");
    const size_t nStride = 60 * 3 + 5;
    int nWrong = 0;
    for (unsigned y = 0; y < 80; ++y) {
      for (unsigned x = 0; x < 60; ++x) {
        for (unsigned c = 0; c < 3; ++c) {
          uint8_t nExpected = y + 25 < 100 ? SourceValue(x + 25, y + 25, bGrey ? 0 : c) : 0xFF;
          if (result.vPage[y * nStride + x * 3 + c] != nExpected) ++nWrong;
        }
      }
      // The padding at the end of each line is left alone.
      for (size_t n = 180; n < nStride; ++n) {
        if (result.vPage[y * nStride + n] != 0x11) ++nWrong;
      }
    }
    EXPECT_EQ(nWrong, 0);
  }
}

// With only 40 of 100 lines written, the reader stops at 40 and reports it.
TEST(CupsRasterPage, ShortStreamAndStopEndThePageEarly) {
  qxtest::TempDir dir;
  ReadResult shortPage = ReadBack(WriteStream(dir, false, 40));
  EXPECT_EQ(shortPage.nLines, 40u);
  EXPECT_EQ(shortPage.sError, "the page ends after 40 of its 100 lines");
  // What was read is placed; the rest stays white.
  EXPECT_EQ(shortPage.vPage[0], SourceValue(25, 25, 0));
  EXPECT_EQ(shortPage.vPage[(40 - 25) * 185], 0xFF);

  CancelCheck cancelled;
  // The check always reports cancellation, so no line is read and no error is given. The first
  // byte is still white rather than 0x11, so the page is whitened before any line is read.
  cancelled.pfnIsCancelled = [](void*) { return true; };
  ReadResult stopped = ReadBack(WriteStream(dir, false, 100), &cancelled);
  EXPECT_EQ(stopped.nLines, 0u);
  EXPECT_EQ(stopped.sError, "");
  EXPECT_EQ(stopped.vPage[0], 0xFF);
}

}  // namespace
