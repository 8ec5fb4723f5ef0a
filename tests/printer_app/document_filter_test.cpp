// The document filter's parts that stand alone: the renderer's command line
// and the reading of its page headers.
#include "printer_app/document_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// The name starts like an option and holds shell characters; it must arrive unchanged as the
// single last argument right after "-f", so the renderer takes it as a file name whatever it
// contains.
TEST(DocumentFilter, FileNameIsOneArgumentAfterTheOptions) {
  // The flag picks the raw device: true gives pgmraw here and false gives ppmraw below, while 595
  // by 842 is passed through as the device's size in points.
  const std::vector<std::string> vArgs = GhostscriptArgs("-sOutputFile=/etc/x; rm -rf /", true, 595, 842);
  ASSERT_GE(vArgs.size(), 3u);
  EXPECT_EQ(vArgs.front(), "gs");
  EXPECT_EQ(vArgs[vArgs.size() - 2], "-f");
  EXPECT_EQ(vArgs.back(), "-sOutputFile=/etc/x; rm -rf /");
  auto Has = [&](const std::string& s) { return std::find(vArgs.begin(), vArgs.end(), s) != vArgs.end(); };
  EXPECT_TRUE(Has("-dSAFER"));
  EXPECT_TRUE(Has("-sDEVICE=pgmraw"));
  EXPECT_TRUE(Has("-r600"));
  EXPECT_TRUE(Has("-dDEVICEWIDTHPOINTS=595"));
  EXPECT_TRUE(Has("-dDEVICEHEIGHTPOINTS=842"));
  EXPECT_TRUE(Has("-sOutputFile=-"));
  // Index 6 ties this check to the order of the fixed arguments; moving any argument before the
  // device breaks it.
  EXPECT_EQ(GhostscriptArgs("a.pdf", false, 612, 792)[6], "-sDEVICE=ppmraw");
}

// PAPPL's print options give 1 to INT_MAX for a job without page-ranges.
TEST(DocumentFilter, PageRangesBecomeFirstAndLastPage) {
  // Each case gives the first and last page a job asks for and the arguments expected; the
  // defaults 1 and INT_MAX add none, so {1, 1} yields only "-dLastPage=1".
  struct Case {
    unsigned nFirst, nLast;
    const char* pszFirst;  // expected argument, empty: none
    const char* pszLast;
  };
  const Case aCases[] = {
      {1, INT_MAX, "", ""},
      {2, 3, "-dFirstPage=2", "-dLastPage=3"},
      {1, 1, "", "-dLastPage=1"},
      {3, INT_MAX, "-dFirstPage=3", ""},
      {5, 5, "-dFirstPage=5", "-dLastPage=5"},
  };
  for (const Case& c : aCases) {
    const std::vector<std::string> vArgs = GhostscriptArgs("a.pdf", false, 595, 842, c.nFirst, c.nLast);
    // Returns the first argument that starts with the prefix (rfind from position 0 is a
    // starts-with test), or an empty string, which matches a case's empty expectation.
    auto Find = [&](const char* pszPrefix) {
      for (const std::string& sArg : vArgs) {
        if (sArg.rfind(pszPrefix, 0) == 0) return sArg;
      }
      return std::string();
    };
    EXPECT_EQ(Find("-dFirstPage="), c.pszFirst) << c.nFirst << "-" << c.nLast;
    EXPECT_EQ(Find("-dLastPage="), c.pszLast) << c.nFirst << "-" << c.nLast;
    // Page arguments must still come before "-f" and the file name, never after them.
    ASSERT_GE(vArgs.size(), 2u);
    EXPECT_EQ(vArgs[vArgs.size() - 2], "-f");
    EXPECT_EQ(vArgs.back(), "a.pdf");
  }
}

// Lets unique_ptr close each case's stream, also when an ASSERT leaves the loop early.
struct FileCloser {
  void operator()(FILE* pFile) const { fclose(pFile); }
};

TEST(DocumentFilter, PageHeaders) {
  struct Case {
    std::string sText;
    int nResult;
    bool bGrey;
    uint32_t nWidth;
    uint32_t nHeight;
  };
  const Case aCases[] = {
      {"P6\n4960 7016\n255\n", 1, false, 4960, 7016},
      {"P5 # made by the renderer\n10 20\n255 ", 1, true, 10, 20},
      {"", 0, false, 0, 0},
      {"P4\n10 20\n", -1, false, 0, 0},           // bitmap
      {"P6\n10 20\n65535\n", -1, false, 0, 0},    // 16-bit samples
      {"P6\n0 20\n255\n", -1, false, 0, 0},       // no pixel
      {"P6\n20001 20\n255\n", -1, false, 0, 0},   // above the limit
      {"P6\n99999999999 20\n255\n", -1, false, 0, 0},
      {"P6\n10 20", -1, false, 0, 0},             // ends in the header
      {"P6\n10x20\n255\n", -1, false, 0, 0},
  };
  for (const Case& c : aCases) {
    // A copy because fmemopen needs a writable buffer; the empty case takes tmpfile instead, since
    // fmemopen may refuse a zero size.
    std::string sText = c.sText;
    std::unique_ptr<FILE, FileCloser> pFile(
        sText.empty() ? tmpfile() : fmemopen(sText.data(), sText.size(), "rb"));
    ASSERT_TRUE(pFile);
    PnmHeader header;
    std::string sError;
    // ReadPnmHeader gives 1 for a usable header, 0 for input that ends before any byte, and a
    // negative value with an error text otherwise; with 20000 as the limit, a width of 20001 is
    // refused.
    EXPECT_EQ(ReadPnmHeader(pFile.get(), 20000, &header, &sError), c.nResult) << c.sText;
    // The header's fields are compared only after a read that succeeded.
    if (c.nResult == 1) {
      EXPECT_EQ(header.bGrey, c.bGrey);
      EXPECT_EQ(header.nWidth, c.nWidth);
      EXPECT_EQ(header.nHeight, c.nHeight);
    } else if (c.nResult < 0) {
      EXPECT_FALSE(sError.empty()) << c.sText;
    }
  }
}

}  // namespace
