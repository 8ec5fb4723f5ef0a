// ReadPpmHeader over a table of header texts: the result, and where the
// stream stands afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "filter/ppm_reader.h"

namespace {

// nNextByte is compared only when nResult is 0. The failing rows carry EOF as a filler.
struct PpmCase {
  const char* pszName;
  std::string sInput;
  int nResult;
  int nNextByte;   // the byte read after the header, EOF for none; checked for result 0
};

// Seventy-one characters: one more than the "seventy-character token" row, which is accepted.
const std::string kLongToken(71, '1');

// The result is 1 only where no byte is left at all; a stream that ends inside a header or a
// comment gives -1. Exactly one whitespace byte after the maximum value is consumed, so a second
// newline is the next byte read. A '#' inside a token, as in "64#0", does not start a comment.
const PpmCase kCases[] = {
    {"empty stream", "", 1, EOF},
    {"lines", "P6\n640 480\n255\nR", 0, 'R'},
    {"one line", "P6 640 480 255 R", 0, 'R'},
    {"one whitespace byte after the maximum", "P6 640 480 255\n\nR", 0, '\n'},
    {"comments before magic and width", "# made by a test\nP6\n# size\n640 480\n255\nR", 0, 'R'},
    {"comment ended by a carriage return", "P6\n#x\r640 480 255 R", 0, 'R'},
    {"hash inside a token", "P6\n64#0 480\n255\nR", 0, 'R'},
    {"tab, vertical tab and form feed separate", "P6\t640\v480\f255\rR", 0, 'R'},
    {"seventy-character token", "P6 " + std::string(70, '1') + " 480 255 R", 0, 'R'},
    {"carriage return and line feed", "P6\r\n640 480\n255\n", -1, EOF},
    {"leading space", " P6\n640 480\n255\n", -1, EOF},
    {"other magic", "P5\n640 480\n255\n", -1, EOF},
    {"longer magic", "P60\n640 480\n255\n", -1, EOF},
    {"magic followed by NUL bytes", std::string("P6\0\0\n640 480\n255\n", 17), -1, EOF},
    {"stream ends inside the header", "P6\n640", -1, EOF},
    {"stream ends inside a comment", "# no end", -1, EOF},
    {"token longer than seventy characters", "P6 " + kLongToken + " 480 255 R", -1, EOF},
    {"magic longer than seventy characters", std::string(200, 'P') + " 1 1 255 R", -1, EOF},
};

class PpmHeader : public ::testing::TestWithParam<PpmCase> {};

TEST_P(PpmHeader, ResultAndStreamPosition) {
  const PpmCase& c = GetParam();
  std::string sData = c.sInput;
  // An empty string is read through /dev/null, so the stream is a real empty file whatever
  // fmemopen does with a size of 0.
  FILE* pFile = fmemopen(sData.empty() ? nullptr : &sData[0], sData.size(), "rb");
  if (sData.empty()) pFile = fopen("/dev/null", "rb");
  ASSERT_NE(pFile, nullptr);
  EXPECT_EQ(ReadPpmHeader(pFile), c.nResult);
  if (c.nResult == 0) {
    EXPECT_EQ(fgetc(pFile), c.nNextByte);
  }
  fclose(pFile);
}

INSTANTIATE_TEST_SUITE_P(Headers, PpmHeader, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PpmCase>& info) {
                           std::string sName = info.param.pszName;
                           for (char& ch : sName) {
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return sName;
                         });

// Each raster runs straight into the next "P6" with no separator. The reader must stop exactly at
// the end of each header so that fread gets the six raster bytes and the next call gets the next
// header. The third call, at the end of the data, returns 1.
TEST(PpmHeaderSequence, BackToBackPagesAreReadOneHeaderAtATime) {
  std::string sData = "P6 2 1 255 ABCDEFP6\n2 1\n255\nabcdef";
  FILE* pFile = fmemopen(&sData[0], sData.size(), "rb");
  ASSERT_NE(pFile, nullptr);
  char achRaster[6];
  ASSERT_EQ(ReadPpmHeader(pFile), 0);
  ASSERT_EQ(fread(achRaster, 1, 6, pFile), 6u);
  EXPECT_EQ(std::string(achRaster, 6), "ABCDEF");
  ASSERT_EQ(ReadPpmHeader(pFile), 0);
  ASSERT_EQ(fread(achRaster, 1, 6, pFile), 6u);
  EXPECT_EQ(std::string(achRaster, 6), "abcdef");
  EXPECT_EQ(ReadPpmHeader(pFile), 1);
  fclose(pFile);
}

}  // namespace
