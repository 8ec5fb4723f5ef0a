// Byte-exact framing of whole jobs for the settings that change bytes: the
// PJL header, page begin (flip, source, size, type, duplex), the image
// header of a white page (no raster blocks), page end and the trailer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/common/capture_output.h"
#include "tests/filter/expected_stream.h"
#include "tests/filter/filter_fixture.h"

namespace qxtest {
namespace {

// asRc lists the settings lines and nInputPages the number of white input pages. pszPjl is the PJL
// block that JobHeader wraps, and sImage the image header expected for every output page. Copies
// and duplex make aPages differ in length from nInputPages.
struct FramingCase {
  const char* pszName;
  std::vector<std::string> asRc;
  int nInputPages;
  const char* pszPjl;
  std::string sImage;
  std::vector<PageBegin> aPages;   // one per page in the output
};

// gtest prints parameters through PrintTo, so a failing case is named instead of dumped as raw
// struct bytes.
void PrintTo(const FramingCase& c, std::ostream* pOut) {
  *pOut << c.pszName;
}

// Run, Options and the scratch directory come from FilterFixture; GetParam comes from the
// parameter interface.
class JobFraming : public FilterFixture, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(JobFraming, WhitePagesGiveTheExpectedStream) {
  const FramingCase& c = GetParam();
  std::string sPages;
  for (int i = 0; i < c.nInputPages; ++i) sPages += MakePage();

  const FilterRunResult result = Run(c.asRc, sPages);

  ASSERT_EQ(result.nExitStatus, 0) << result.sErr;
  // The expectation is built in the order the stream is written: job header, then per output page
  // its begin bytes, image header and kPageEnd, then the trailer.
  std::string sExpected = JobHeader(c.pszPjl);
  for (const PageBegin& page : c.aPages) sExpected += BeginBytes(page) + c.sImage + kPageEnd;
  sExpected += JobTrailer();
  // Only the output is masked, because the job time changes between runs. Comparing in hex gives a
  // readable byte diff.
  const std::string sGot = MaskJobTime(result.sOut);
  EXPECT_EQ(Hex(sGot), Hex(sExpected));
  // Only lines containing "ERROR" fail the run; INFO and other messages are allowed.
  EXPECT_EQ(result.sErr.find("ERROR"), std::string::npos) << result.sErr;
}

// The page is taken by value, so kPlainA4 itself is never changed.
PageBegin With(PageBegin page, bool bTurned, const char* pszDuplex) {
  page.bTurned = bTurned;
  page.pszDuplex = pszDuplex;
  return page;
}

PageBegin WithSource(PageBegin page, const char* pszSource, const char* pszType = "dRegular") {
  page.pszSource = pszSource;
  page.pszType = pszType;
  return page;
}

PageBegin WithSize(PageBegin page, std::string sSize) {
  page.sSize = std::move(sSize);
  return page;
}

// Duplex: short-edge never turns a page, long-edge turns every second page, QXReverse with
// long-edge turns the first side, and QXReverse alone turns every page. A label medium switches
// Tray2 to the same source bytes as ManualFeed. Copies=3 collated and Copies=2 uncollated of one
// input page give three and two page begins, each of one copy.
INSTANTIATE_TEST_SUITE_P(
    Settings, JobFraming,
    ::testing::Values(
        FramingCase{"Defaults", {}, 1, kPjlAutoFine, kImageFineColour, {kPlainA4}},
        FramingCase{"MonoNormal",
                    {"QXMonoColor=Mono", "QXResolution=Normal"},
                    1,
                    "@PJL SET ECONOPRINT=OFF\n@PJL SET ECONOMODE=OFF\n"
                    "@PJL SET RENDERMODE=GRAYSCALE\n@PJL SET COLORADAPT=OFF\n"
                    "@PJL SET LESSPAPERCURL=OFF\n@PJL SET FIXINTENSITYUP=OFF\n"
                    "@PJL SET APTMODE=OFF\n@PJL SET RESOLUTION=600\n"
                    "@PJL ENTER LANGUAGE=XL2HB\n",
                    kImageNormalMono,
                    {kPlainA4}},
        FramingCase{"FullColourTonerSaveGrayBlack",
                    {"QXMonoColor=FullColor", "QXResolution=Normal", "TonerSaveMode=ON",
                     "QXGray=ON", "QXEnhanceBlkPrt=ON"},
                    1,
                    "@PJL SET ECONOPRINT=ON\n@PJL SET ECONOMODE=OFF\n"
                    "@PJL SET RENDERMODE=COLOR\n@PJL SET COLORADAPT=OFF\n"
                    "@PJL SET LESSPAPERCURL=OFF\n@PJL SET FIXINTENSITYUP=OFF\n"
                    "@PJL SET APTMODE=OFF\n@PJL SET IMPROVEGRAY=ON\n"
                    "@PJL SET UCRGCRFORIMAGE=ON\n@PJL SET RESOLUTION=600\n"
                    "@PJL ENTER LANGUAGE=XL2HB\n",
                    kImageNormalColour,
                    {kPlainA4}},
        FramingCase{"LessPaperCurl",
                    {"QXImproveOutput=QXLessPaperCurl"},
                    1,
                    "@PJL SET ECONOPRINT=OFF\n@PJL SET ECONOMODE=OFF\n@PJL SET RENDERMODE=COLOR\n"
                    "@PJL SET COLORADAPT=ON\n@PJL SET LESSPAPERCURL=ON\n"
                    "@PJL SET FIXINTENSITYUP=OFF\n@PJL SET APTMODE=ON4\n"
                    "@PJL SET IMPROVEGRAY=OFF\n@PJL SET UCRGCRFORIMAGE=OFF\n"
                    "@PJL SET RESOLUTION=600\n@PJL ENTER LANGUAGE=XL2HB\n",
                    kImageFineColour,
                    {kPlainA4}},
        FramingCase{"FixIntensity",
                    {"QXImproveOutput=QXFixIntensity"},
                    1,
                    "@PJL SET ECONOPRINT=OFF\n@PJL SET ECONOMODE=OFF\n@PJL SET RENDERMODE=COLOR\n"
                    "@PJL SET COLORADAPT=ON\n@PJL SET LESSPAPERCURL=OFF\n"
                    "@PJL SET FIXINTENSITYUP=ON\n@PJL SET APTMODE=ON4\n"
                    "@PJL SET IMPROVEGRAY=OFF\n@PJL SET UCRGCRFORIMAGE=OFF\n"
                    "@PJL SET RESOLUTION=600\n@PJL ENTER LANGUAGE=XL2HB\n",
                    kImageFineColour,
                    {kPlainA4}},
        FramingCase{"ShortEdgeDuplexNeverTurns",
                    {"QXDuplex=DuplexTumble"},
                    2,
                    kPjlAutoFine,
                    kImageFineColour,
                    {With(kPlainA4, false, "C0 81 F8 35"), With(kPlainA4, false, "C0 81 F8 35")}},
        FramingCase{"LongEdgeDuplexTurnsBackSides",
                    {"QXDuplex=DuplexNoTumble"},
                    3,
                    kPjlAutoFine,
                    kImageFineColour,
                    {With(kPlainA4, false, "C0 00 F8 35"), With(kPlainA4, true, "C0 00 F8 35"),
                     With(kPlainA4, false, "C0 00 F8 35")}},
        FramingCase{"ReverseLongEdgeTurnsFrontSides",
                    {"QXDuplex=DuplexNoTumble", "QXReverse=ON"},
                    2,
                    kPjlAutoFine,
                    kImageFineColour,
                    {With(kPlainA4, true, "C0 00 F8 35"), With(kPlainA4, false, "C0 00 F8 35")}},
        FramingCase{"ReverseSimplexTurnsEveryPage",
                    {"QXReverse=ON"},
                    2,
                    kPjlAutoFine,
                    kImageFineColour,
                    {With(kPlainA4, true, kSimplex), With(kPlainA4, true, kSimplex)}},
        FramingCase{"Tray1", {"InputSlot=Tray1"}, 1, kPjlAutoFine, kImageFineColour,
                    {WithSource(kPlainA4, "C1 E9 03")}},
        FramingCase{"Tray2", {"InputSlot=Tray2"}, 1, kPjlAutoFine, kImageFineColour,
                    {WithSource(kPlainA4, "C1 ED 03")}},
        FramingCase{"MPTray", {"InputSlot=MPTray"}, 1, kPjlAutoFine, kImageFineColour,
                    {WithSource(kPlainA4, "C1 EC 03")}},
        FramingCase{"ManualFeed", {"InputSlot=Manual"}, 1, kPjlAutoFine, kImageFineColour,
                    {WithSource(kPlainA4, "C0 02")}},
        FramingCase{"LabelsGoThroughTheManualFeed",
                    {"InputSlot=Tray2", "MediaType=Label"},
                    1,
                    kPjlAutoFine,
                    kImageFineColour,
                    {WithSource(kPlainA4, "C0 02", "dLabel")}},
        FramingCase{"ThickPaper", {"MediaType=Thick"}, 1, kPjlAutoFine, kImageFineColour,
                    {WithSource(kPlainA4, kAuto, "dThick")}},
        FramingCase{"JisB6IsACustomSize",
                    {"PageSize=JISB6"},
                    1,
                    kPjlAutoFine,
                    kImageFineColour,
                    {WithSize(kPlainA4, Bytes("D1 00 05 1C 07 F8 2F C0 02 F8 30"))}},
        FramingCase{"A6", {"PageSize=A6"}, 1, kPjlAutoFine, kImageFineColour,
                    {WithSize(kPlainA4, Bytes("C0 11 F8 25"))}},
        FramingCase{"Letter", {"PageSize=Letter"}, 1, kPjlAutoFine, kImageFineColour,
                    {WithSize(kPlainA4, Bytes("C0 00 F8 25"))}},
        FramingCase{"CollatedCopiesRepeatTheJobWithOneCopyEach",
                    {"Copies=3", "Collate=ON"},
                    1,
                    kPjlAutoFine,
                    kImageFineColour,
                    {kPlainA4, kPlainA4, kPlainA4}},
        FramingCase{"UncollatedCopiesRepeatThePageWithOneCopyEach",
                    {"Copies=2", "Collate=OFF"},
                    1,
                    kPjlAutoFine,
                    kImageFineColour,
                    {kPlainA4, kPlainA4}}),
    [](const ::testing::TestParamInfo<FramingCase>& info) { return info.param.pszName; });

}  // namespace
}  // namespace qxtest
