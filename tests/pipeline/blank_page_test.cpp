// The blank-page test over a page raster, with page sizes that are and are
// not a multiple of four bytes.
#include <gtest/gtest.h>

#include <vector>

#include "pipeline/blank_page.h"

namespace {

struct BlankCase {
  size_t nSize;
  int nOddByte;        // index of a byte that is not 0xFF, -1 for none
  uint8_t byOdd;
  bool bExpected;
};

TEST(BlankPage, OnlyAllWhiteRastersAreBlank) {
  const BlankCase aCases[] = {
      {21, -1, 0, true},      // words and a tail of 1
      {21, 20, 0xFE, false},  // last byte of the tail
      {21, 0, 0xFE, false},   // first byte
      {12, 11, 0x00, false},  // last byte of a word-sized page
      {12, -1, 0, true},
      {3, -1, 0, true},       // shorter than a word
  };
  for (const BlankCase& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.nSize << " bytes, odd byte " << c.nOddByte);
    std::vector<uint8_t> abyPage(c.nSize, 0xFF);
    if (c.nOddByte >= 0) abyPage[static_cast<size_t>(c.nOddByte)] = c.byOdd;
    EXPECT_EQ(IsBlankRaster(abyPage.data(), abyPage.size()), c.bExpected);
  }
  EXPECT_FALSE(IsBlankRaster(nullptr, 0));
}

}  // namespace
