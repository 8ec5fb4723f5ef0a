// The placement of raster pages: a table of page geometries as renderers
// write them (whole sheet, imageable area, an image's box) and as hostile
// headers hold them, on the sample printer's papers; the copy of one line.
#include "raster_page/page_header.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

const PrinterCatalog& Sample() {
  // The catalog is loaded only once, on the first call. The environment variable is overwritten
  // before loading, so the sample printers are read from the path given by QX_SOURCE_PRINTERS. A
  // load failure is reported inside whichever test calls Sample first.
  static const PrinterCatalog s_Catalog = [] {
    setenv("QX_PRINTERS_DIR", QX_SOURCE_PRINTERS, 1);
    PrinterCatalog catalog;
    std::string sError;
    EXPECT_EQ(LoadPrinterCatalog("QX7E", &catalog, &sError), 0) << sError;
    return catalog;
  }();
  return s_Catalog;
}

// NaN is fed into box and page-size fields to check that values which are not numbers still lead
// to a placement and a warning.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PagePlacement, FromTheHeadersGeometry) {
  // A4: sheet 595 x 842 points, imaging area 12 12 583 830, raster 4758 x 6816,
  // its corner 100 pixels in from the sheet's left and top edges.
  // Letter: 612 x 792, area 12 12 600 780, raster 4900 x 6400.
  struct Case {
    const char* pszName;
    const char* pszPaper;
    double dPageWidth, dPageLength;
    double adBox[4];
    uint32_t nWidth, nHeight;
    RasterCover eCover;
    int32_t nLeft, nTop;
    const char* pszWarning;  // part of the warning, "" for none
  };
  // At 600 dpi one point is 600/72 pixels, so the 595 x 842 point sheet gives 4958 x 7016 pixels.
  // The 12-point margin gives the 100-pixel corner, and the 571-point imaging width gives 4758
  // pixels. A box is measured down from the top of the header's page: for the small box, the left
  // edge is 100 - 12 = 88 points, giving -733, and the top is 842 - 500 - 12 = 330 points, giving
  // -2750.
  const Case aCases[] = {
      // What renderers send.
      {"whole sheet", "A4", 595, 842, {0, 0, 0, 0}, 4958, 7016, RasterCover::Sheet, 100, 100, ""},
      {"whole sheet, box the imageable area", "A4", 595, 842, {12, 12, 583, 830}, 4958, 7016,
       RasterCover::Sheet, 100, 100, ""},
      {"imageable area", "A4", 595, 842, {12, 12, 583, 830}, 4758, 6817, RasterCover::Box, 0, 0, ""},
      {"imaging area, no box", "A4", 595, 842, {0, 0, 0, 0}, 4758, 6817, RasterCover::ImagingArea,
       0, 0, ""},
      {"square image, centred", "A4", 595, 842, {12, 135.5, 583, 706.5}, 4758, 4758,
       RasterCover::Box, 0, -1029, ""},
      {"image in a small box", "A4", 595, 842, {100, 200, 300, 500}, 1667, 2500, RasterCover::Box,
       -733, -2750, ""},
      {"image reaching past the imaging area", "A4", 595, 842, {0, 0, 595, 595}, 4958, 4958,
       RasterCover::Box, 100, -1958, ""},
      {"Letter image", "Letter", 612, 792, {12, 102, 600, 690}, 4900, 4900, RasterCover::Box, 0,
       -750, ""},
      {"Letter whole sheet", "Letter", 612, 792, {0, 0, 0, 0}, 5100, 6600, RasterCover::Sheet,
       100, 100, ""},
      {"page size 2 points off", "A4", 597, 840, {12, 133.5, 583, 704.5}, 4758, 4758,
       RasterCover::Box, 0, -1029, ""},
      // Headers whose fields do not fit: the field not used is named.
      {"box above the sheet", "A4", 595, 842, {12, 135, 583, 1706}, 4758, 4758,
       RasterCover::Sheet, 100, 100,
       "cupsImagingBBox [12 135 583 1706] does not lie on the A4 sheet (595x842 points); not used"},
      {"box left of the sheet", "A4", 595, 842, {-300, 135, 271, 706}, 4758, 4758,
       RasterCover::Sheet, 100, 100, "[-300 135 271 706] does not lie on"},
      {"box upside down", "A4", 595, 842, {583, 706, 12, 135}, 4758, 4758, RasterCover::Sheet,
       100, 100, "[583 706 12 135] does not lie on"},
      {"box not a number", "A4", 595, 842, {kNaN, 0, 0, 0}, 4758, 6817, RasterCover::ImagingArea,
       0, 0, "does not lie on"},
      {"page size zero", "A4", 0, 0, {12, 135, 583, 706}, 4758, 4758, RasterCover::Sheet, 100,
       100, "the page size is 0x0 points, not the A4 sheet (595x842 points); the sheet is taken "
            "as the paper's and cupsImagingBBox is not used"},
      {"page size absurd, whole sheet", "A4", 1e9, 1e9, {0, 0, 0, 0}, 4958, 7016,
       RasterCover::Sheet, 100, 100, "the page size is 1e+09x1e+09 points"},
      {"page size not a number, imaging area", "A4", kNaN, 842, {0, 0, 0, 0}, 4758, 6817,
       RasterCover::ImagingArea, 0, 0, "the page size is nanx842 points"},
      {"raster not the box's size", "A4", 595, 842, {12, 135.5, 583, 706.5}, 3000, 3000,
       RasterCover::Box, 0, -1029,
       "the raster is 3000x3000 pixels, not the size of cupsImagingBBox (571x571 points); placed "
       "from the box's top left corner"},
      {"imaging area, box elsewhere", "A4", 595, 842, {100, 100, 300, 300}, 4758, 6817,
       RasterCover::ImagingArea, 0, 0, "the size of the printer's imaging area and not of"},
      {"no size fits, no box", "A4", 595, 842, {0, 0, 0, 0}, 4700, 6817, RasterCover::Sheet, 100,
       100, "the raster is 4700x6817 pixels: neither the sheet nor the imaging area of the A4"},
  };
  // In the "2 points off" case the box top is measured from the header's length of 840: 840 -
  // 704.5 - 12 = 123.5 points, giving -1029, the same result as the centred box on a true A4 page.
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    const CatalogPaper* pPaper = CatalogPaperByKey(Sample(), c.pszPaper);
    ASSERT_NE(pPaper, nullptr);
    RasterGeometry geometry;
    geometry.dPageWidth = c.dPageWidth;
    geometry.dPageLength = c.dPageLength;
    // All four doubles of the box are copied in one step, NaN included.
    memcpy(geometry.adBox, c.adBox, sizeof geometry.adBox);
    geometry.nXdpi = geometry.nYdpi = 600;
    geometry.nWidth = c.nWidth;
    geometry.nHeight = c.nHeight;
    PagePlacement placement;
    RasterCover eCover = RasterCover::Sheet;
    // The warning starts with leftover text, so the cases that expect "" prove that PlaceRaster
    // clears it.
    std::string sWarning = "left over";
    std::string sError;
    ASSERT_EQ(PlaceRaster(*pPaper, geometry, &placement, &eCover, &sWarning, &sError), 0)
        << sError;
    EXPECT_EQ(RasterCoverName(eCover), RasterCoverName(c.eCover));
    EXPECT_EQ(placement.nLeft, c.nLeft);
    EXPECT_EQ(placement.nTop, c.nTop);
    // Whatever the header's raster size, the placement always takes the paper's raster size from
    // the catalog.
    EXPECT_EQ(placement.nWidth, pPaper->nRasterWidth);
    EXPECT_EQ(placement.nHeight, pPaper->nRasterHeight);
    if (c.pszWarning[0] == '\0') {
      EXPECT_EQ(sWarning, "");
    } else {
      // Only a part of the warning is matched, so each case names just the words it cares about.
      EXPECT_NE(sWarning.find(c.pszWarning), std::string::npos) << sWarning;
    }
  }
}

TEST(PagePlacement, RefusesResolutionsAndEmptyRasters) {
  const CatalogPaper& a4 = *CatalogPaperByKey(Sample(), "A4");
  struct Case {
    uint32_t nXdpi, nYdpi, nWidth, nHeight;
    const char* pszError;
  };
  // Any resolution other than 600x600 is refused, including 0 and 4294967295, the largest
  // uint32_t. A raster with zero width is refused as well. Each refusal returns -1 and sets an
  // error text.
  const Case aCases[] = {
      {0, 0, 4958, 7016, "HWResolution is 0x0 dpi; the printer takes 600x600"},
      {300, 300, 2479, 3508, "HWResolution is 300x300 dpi"},
      {600, 4294967295u, 4958, 7016, "HWResolution is 600x4294967295 dpi"},
      {600, 600, 0, 7016, "the raster is 0x7016 pixels"},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszError);
    RasterGeometry geometry;
    geometry.dPageWidth = 595;
    geometry.dPageLength = 842;
    geometry.nXdpi = c.nXdpi;
    geometry.nYdpi = c.nYdpi;
    geometry.nWidth = c.nWidth;
    geometry.nHeight = c.nHeight;
    PagePlacement placement;
    // eCover is only written by the call, so it needs no starting value.
    RasterCover eCover;
    std::string sWarning, sError;
    EXPECT_EQ(PlaceRaster(a4, geometry, &placement, &eCover, &sWarning, &sError), -1);
    EXPECT_NE(sError.find(c.pszError), std::string::npos) << sError;
  }
}

TEST(PagePlacement, HeaderFieldsTheGeometryComesFrom) {
  const CatalogPaper& a4 = *CatalogPaperByKey(Sample(), "A4");
  // The header is zeroed first, so every field not set here, including cupsImagingBBox and
  // cupsPageSize, starts out at zero.
  cups_page_header2_t header;
  memset(&header, 0, sizeof header);
  header.HWResolution[0] = header.HWResolution[1] = 600;
  header.PageSize[0] = 595;
  header.PageSize[1] = 842;
  header.cupsWidth = 4758;
  header.cupsHeight = 4758;
  header.Margins[0] = header.Margins[1] = 12;  // the PPD's margins, whatever the raster covers
  // Whole points only: the box from ImagingBoundingBox.
  header.ImagingBoundingBox[0] = 12;
  header.ImagingBoundingBox[1] = 135;
  header.ImagingBoundingBox[2] = 583;
  header.ImagingBoundingBox[3] = 706;
  std::string sWarning;
  RasterCover eCover = RasterCover::Sheet;
  PagePlacement placement = PlacePage(a4, header, &sWarning, &eCover);
  EXPECT_EQ(sWarning, "");
  EXPECT_EQ(eCover, RasterCover::Box);
  // The whole-point box puts the top at 842 - 706 = 136 points, 124 points below the 12-point
  // margin, which is 1033.3 pixels and so -1033.
  EXPECT_EQ(placement.nTop, -1033);  // (12 - 136) points
  // The exact box wins, and an unusable cupsPageSize leaves PageSize.
  header.cupsImagingBBox[0] = 12;
  header.cupsImagingBBox[1] = 135.5f;
  header.cupsImagingBBox[2] = 583;
  header.cupsImagingBBox[3] = 706.5f;
  header.cupsPageSize[0] = std::numeric_limits<float>::infinity();
  header.cupsPageSize[1] = 842;
  // The half-point box gives 842 - 706.5 - 12 = 123.5 points, which is -1029. cupsPageSize is
  // infinite, so PageSize's 842 is used and no warning is given.
  placement = PlacePage(a4, header, &sWarning, &eCover);
  EXPECT_EQ(sWarning, "");
  EXPECT_EQ(placement.nTop, -1029);
  // A header PlaceRaster refuses is placed from the sheet's corner, and said.
  header.HWResolution[1] = 0;
  // With a zero vertical resolution PlacePage still returns a placement: the raster's corner falls
  // back to the sheet's corner at 100,100, and the refusal text is passed on as the warning.
  placement = PlacePage(a4, header, &sWarning, &eCover);
  EXPECT_EQ(eCover, RasterCover::Sheet);
  EXPECT_EQ(placement.nLeft, 100);
  EXPECT_EQ(placement.nTop, 100);
  EXPECT_NE(sWarning.find("HWResolution is 600x0 dpi"), std::string::npos) << sWarning;
}

TEST(PagePlacement, OneLineOntoThePrintersLine) {
  // A page line of 5 pixels onto a printer line of 8, RGB and grey.
  const uint8_t abyRgb[15] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const uint8_t abyGrey[5] = {21, 22, 23, 24, 25};
  struct Case {
    int32_t nLeft;
    int aFirstPixel[8];  // page pixel on each printer pixel, -1 white
  };
  // Printer pixel x shows page pixel x + nLeft when that index is between 0 and 4, and white
  // otherwise. For example, with nLeft -6, printer pixels 6 and 7 show page pixels 0 and 1.
  const Case aCases[] = {
      {0, {0, 1, 2, 3, 4, -1, -1, -1}},
      {-2, {-1, -1, 0, 1, 2, 3, 4, -1}},
      {3, {3, 4, -1, -1, -1, -1, -1, -1}},
      {-6, {-1, -1, -1, -1, -1, -1, 0, 1}},
      {-8, {-1, -1, -1, -1, -1, -1, -1, -1}},
      {-100, {-1, -1, -1, -1, -1, -1, -1, -1}},
      {5, {-1, -1, -1, -1, -1, -1, -1, -1}},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.nLeft);
    PagePlacement placement;
    placement.nLeft = c.nLeft;
    for (bool bGrey : {false, true}) {
      // The output holds three bytes per printer pixel even for grey. The guard byte at index 24
      // must stay 0x11, which proves that exactly 24 bytes were written.
      std::vector<uint8_t> vOut(8 * 3 + 1, 0x11);  // one guard byte after the line
      PlaceRasterLine(bGrey ? abyGrey : abyRgb, 5, bGrey, placement, vOut.data(), 8);
      for (int x = 0; x < 8; ++x) {
        const int nSource = c.aFirstPixel[x];
        for (int n = 0; n < 3; ++n) {
          // A grey page pixel must appear in all three channels, and white is 0xFF in each of
          // them.
          const int nExpected = nSource < 0 ? 0xFF : bGrey ? abyGrey[nSource] : abyRgb[nSource * 3 + n];
          EXPECT_EQ(vOut[x * 3 + n], nExpected) << "pixel " << x << (bGrey ? " grey" : " RGB");
        }
      }
      EXPECT_EQ(vOut[24], 0x11);
    }
  }
}

}  // namespace
