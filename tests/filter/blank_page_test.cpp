// The blank-page test over the band buffer, with page sizes that are and are
// not a multiple of four bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "filter/blank_page.h"
#include "filter/job_loop.h"
#include "src_header/qxfiletool.h"

namespace {

struct BlankCase {
  const char* pszSkip;
  int nRowBytes;
  int nLines;
  int nOddByte;        // index of a byte that is not 0xFF, -1 for none
  uint8_t byOdd;
  int nExpected;
};

TEST(BlankPage, OnlyAllWhitePagesAreSkippedAndOnlyWhenAskedFor) {
  const BlankCase aCases[] = {
      {"ON", 7, 3, -1, 0, 1},      // 21 bytes: words and a tail of 1
      {"ON", 7, 3, 20, 0xFE, 0},   // last byte of the tail
      {"ON", 7, 3, 0, 0xFE, 0},    // first byte
      {"ON", 6, 2, 11, 0x00, 0},   // last byte of a word-sized page
      {"ON", 6, 2, -1, 0, 1},
      {"ON", 3, 1, -1, 0, 1},      // shorter than a word
      {"OFF", 7, 3, -1, 0, 0},
  };
  for (const BlankCase& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.pszSkip << " " << c.nRowBytes << "x" << c.nLines
                                    << " odd byte " << c.nOddByte);
    ASSERT_EQ(SetSelectionParam(kParamSkipBlank, c.pszSkip, &g_RcInfo, 0), 0);
    ASSERT_EQ(AllocBandBuffer(c.nRowBytes, c.nLines), 0);
    memset(g_pBandBuffer, 0xFF, g_nBandBufferSize);
    if (c.nOddByte >= 0) g_pBandBuffer[c.nOddByte] = c.byOdd;
    FilterJob job {};
    job.nRowBytes = c.nRowBytes;
    job.nImageHeight = static_cast<int16_t>(c.nLines);
    JobState state {};
    state.nPageFlags = kPageSkipped;   // left over from an earlier page copy

    EXPECT_EQ(IsBlankPage(&job, &state), c.nExpected);
    EXPECT_EQ(state.nPageFlags & kPageSkipped, c.nExpected ? kPageSkipped : 0);
    FreeBandBuffer();
  }
}

}  // namespace
