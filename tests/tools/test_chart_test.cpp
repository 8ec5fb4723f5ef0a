// qxtestchart's pages have the properties the speed runs and the end-to-end
// tests rely on.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/common/temp_dir.h"
#include "tools/testchart/test_chart.h"

namespace qxtest {
namespace {

// Tallies over an RGB raster of three bytes per pixel; a count is zero when nothing matched.
struct PixelStats {
  size_t nPixels = 0;
  size_t nWhite = 0;
  size_t nBlack = 0;
  size_t nSameAsLeft = 0;
};

// nPixels is the byte count divided by 3. A pixel in column 0 (i % nWidth == 0) is never compared,
// so p[-3] never reaches the previous row's last pixel or reads before the buffer. For example,
// with width 333, i = 333 starts row 1 and is skipped.
PixelStats Stats(const std::vector<uint8_t>& aby, int nWidth) {
  PixelStats s;
  s.nPixels = aby.size() / 3;
  for (size_t i = 0; i < s.nPixels; ++i) {
    const uint8_t* p = &aby[i * 3];
    if (p[0] == 255 && p[1] == 255 && p[2] == 255) ++s.nWhite;
    if (p[0] == 0 && p[1] == 0 && p[2] == 0) ++s.nBlack;
    if (i % nWidth != 0 && p[0] == p[-3] && p[1] == p[-2] && p[2] == p[-1]) ++s.nSameAsLeft;
  }
  return s;
}

// A 333 x 77 photo page with seed 5 must fill every pixel, differ from its left neighbour
// everywhere, and hold no pure white.
TEST(TestChart, PhotoPageHasNoTwoEqualNeighboursAndNoWhite) {
  std::vector<uint8_t> aby;
  DrawChartPage(ChartKind::Photo, 333, 77, 5, &aby);
  const PixelStats s = Stats(aby, 333);
  EXPECT_EQ(s.nPixels, 333u * 77u);
  EXPECT_EQ(s.nSameAsLeft, 0u);
  EXPECT_EQ(s.nWhite, 0u);
}

TEST(TestChart, TextPageIsMostlyWhiteWithBlackStrokes) {
  std::vector<uint8_t> aby;
  DrawChartPage(ChartKind::Text, 1200, 1700, 1, &aby);
  const PixelStats s = Stats(aby, 1200);
  // Every text pixel is pure white or pure black, more than 80% of them white and more than 2%
  // black.
  EXPECT_EQ(s.nWhite + s.nBlack, s.nPixels);
  EXPECT_GT(s.nWhite, s.nPixels * 8 / 10);
  EXPECT_GT(s.nBlack, s.nPixels / 50);
}

TEST(TestChart, PagesDifferBySeedAndKind) {
  std::vector<uint8_t> abyText1, abyText2, abyChart;
  DrawChartPage(ChartKind::Text, 400, 300, 1, &abyText1);
  DrawChartPage(ChartKind::Text, 400, 300, 2, &abyText2);
  DrawChartPage(ChartKind::Chart, 400, 300, 1, &abyChart);
  EXPECT_NE(abyText1, abyText2);
  EXPECT_NE(abyText1, abyChart);
  const PixelStats s = Stats(abyChart, 400);
  // Colour pixels are those neither pure white nor pure black.
  EXPECT_GT(s.nPixels - s.nWhite - s.nBlack, s.nPixels / 2);  // mostly colour
}

TEST(TestChart, PpmPageHasTheP6HeaderAndTheRaster) {
  TempDir dir;
  std::vector<uint8_t> aby;
  DrawChartPage(ChartKind::Ramps, 7, 3, 1, &aby);
  FILE* pFile = fopen(dir.File("p.ppm").c_str(), "wb");
  ASSERT_NE(pFile, nullptr);
  EXPECT_EQ(WritePpmPage(pFile, 7, 3, aby), 0);
  // The comparison below expects the file to hold only the first page, so this rejected call must
  // add nothing to it.
  EXPECT_EQ(WritePpmPage(pFile, 7, 4, aby), -1);  // size does not match the raster
  fclose(pFile);
  // The file is "P6\n7 3\n255\n" followed by the 7 x 3 x 3 = 63 raster bytes.
  EXPECT_EQ(ReadFile(dir.File("p.ppm")),
            std::string("P6\n7 3\n255\n") + std::string(aby.begin(), aby.end()));
}

}  // namespace
}  // namespace qxtest
