// A cancelled job stops the band at the next line boundary: what was written
// is whole tokens, and the lines after the cut are not sent.
#include <gtest/gtest.h>

#include "tests/common/capture_output.h"
#include "tests/raster/band_fixture.h"

namespace qxtest {
namespace {

TEST(BandTermination, RequestStopsTheBandAfterTheCurrentLine) {
  const uint8_t abyKOnly[4] = {255, 0, 0, 0};
  BandJob job(true, false, abyKOnly, abyKOnly);
  RgbBand band(64, 6, kBlack);
  band.FillLine(1, kWhite);  // line 1 would close the block of line 0

  // Without a request the band sends two blocks: line 0, and lines 2 to 5.
  job.Image().bImageOpen = 1;
  const BandOut whole = ParseBandOutput(job.Run(band, 0));
  ASSERT_EQ(whole.sError, "");
  ASSERT_EQ(whole.aBlocks.size(), 2u);

  bool bCancelled = true;
  job.Image().Cancel.pContext = &bCancelled;
  job.Image().Cancel.pfnIsCancelled = [](void* pContext) { return *static_cast<bool*>(pContext); };
  job.Image().bImageOpen = 0;
  int nResult = -1;
  const std::string sOut = job.Run(band, 0, &nResult);
  const BandOut cut = ParseBandOutput(sOut);
  EXPECT_EQ(cut.sError, "") << Hex(sOut);
  EXPECT_FALSE(cut.sHeader.empty());
  EXPECT_TRUE(cut.aBlocks.empty()) << "the open block of line 0 is dropped";
  EXPECT_EQ(nResult, 6);
}

}  // namespace
}  // namespace qxtest
