// qxjobview's job reader on a real job and on damaged copies of it: every
// damage is reported with its offset, and nothing crashes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/tools/filter_run.h"
#include "tools/jobview/job_reader.h"

namespace qxtest {
namespace {

struct ReadResult {
  int nResult = -1;
  JobView job;
  std::vector<PageView> aPages;  // without their plane data
};

// Each page is kept as a copy with every plane's line bytes emptied. The result therefore holds
// the page settings and block counts but no raster data.
ReadResult Read(const std::string& sJob) {
  ReadResult r;
  r.nResult = ReadJob(reinterpret_cast<const uint8_t*>(sJob.data()), sJob.size(), &r.job,
                      [&](const PageView& page) {
                        PageView copy = page;
                        for (PlaneRaster& plane : copy.aPlanes) plane.abyLines.clear();
                        r.aPages.push_back(copy);
                      });
  return r;
}

// Errors are joined one per line for failure messages.
std::string AllErrors(const JobView& job) {
  std::string s;
  for (const std::string& e : job.asErrors) s += e + "\n";
  return s;
}

// An error matches only if it starts exactly with "offset N: " and contains sText somewhere. The
// colon in the prefix keeps offset 12 from matching an error at offset 123.
bool HasError(const JobView& job, size_t nOffset, const std::string& sText) {
  const std::string sPrefix = "offset " + std::to_string(nOffset) + ": ";
  for (const std::string& e : job.asErrors) {
    if (e.compare(0, sPrefix.size(), sPrefix) == 0 && e.find(sText) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// One two-page colour job (chart and text, 160 x 100 pixels), made once.
class JobReader : public ::testing::Test {
 protected:
  // The job is a short-edge duplex job with two copies of two pages, built once and shared by
  // every test in the suite.
  static void SetUpTestSuite() {
    ScratchPrinter printer;
    const std::string sRc = printer.WriteRc({{"QXDuplex", "DuplexTumble"}, {"Copies", "2"}});
    printer.WritePages({ChartKind::Chart, ChartKind::Text}, 2);
    const FilterRun run = printer.RunFilter(sRc);
    ASSERT_EQ(run.nExit, 0) << run.sErrors;
    s_sJob = new std::string(run.sJob);
  }
  static void TearDownTestSuite() {
    delete s_sJob;
    s_sJob = nullptr;
  }

  // Offset of the first raster block's data and its length.
  static void FirstBlock(size_t* pnOffset, size_t* pnLength) {
    const std::string& s = *s_sJob;
    // The search finds the four-byte marker first, then the first 0xB1 byte after it. The block's
    // length layout is read from the bytes that follow that 0xB1.
    const size_t nList = s.find(std::string("\xC0\x01\xF8\x65", 4));
    ASSERT_NE(nList, std::string::npos);
    const size_t nOp = s.find('\xB1', nList);
    ASSERT_NE(nOp, std::string::npos);
    // There are two layouts. If 0xFB follows, a one-byte length sits at nOp + 2 and the data
    // starts at nOp + 3. Otherwise a three-byte little-endian length sits at nOp + 2 to nOp + 4
    // and the data starts at nOp + 6. For example, 10 02 00 gives 0x210 = 528.
    if (s[nOp + 1] == '\xFB') {
      *pnOffset = nOp + 3;
      *pnLength = static_cast<uint8_t>(s[nOp + 2]);
    } else {
      *pnOffset = nOp + 6;
      *pnLength = static_cast<uint8_t>(s[nOp + 2]) | static_cast<uint8_t>(s[nOp + 3]) << 8 |
                  static_cast<size_t>(static_cast<uint8_t>(s[nOp + 4])) << 16;
    }
  }

  // The job is held on the heap so it lives across tests. Tests only read it and copy it before
  // damaging it.
  static std::string* s_sJob;
};

std::string* JobReader::s_sJob = nullptr;

TEST_F(JobReader, FilterJobReadsCleanlyWithItsPageSettings) {
  const ReadResult r = Read(*s_sJob);
  EXPECT_EQ(r.nResult, 0) << AllErrors(r.job);
  ASSERT_EQ(r.aPages.size(), 4u);  // two pages, two uncollated copies each
  // The last PJL line must switch to the language the stream uses.
  EXPECT_EQ(r.job.asPjlLines.back(), "@PJL ENTER LANGUAGE=XL2HB");
  for (const PageView& page : r.aPages) {
    EXPECT_EQ(page.sMediaSize, "A4");
    EXPECT_EQ(page.sMediaType, "dRegular");
    EXPECT_EQ(page.sMediaSource, "auto");
    EXPECT_EQ(page.sSides, "duplex short edge");
    EXPECT_EQ(page.nPageCopies, 1u);
    EXPECT_TRUE(page.bImage);
    EXPECT_TRUE(page.bColor);
    EXPECT_EQ(page.wWidth, 160);
    EXPECT_EQ(page.wHeight, 100);
  }
  // The first page's C plane must carry at least one raster block, so the colour data really
  // reaches the job.
  EXPECT_GT(r.aPages[0].aPlanes[kViewPlaneC].nBlocks, 0u);
}

TEST_F(JobReader, EveryTruncationIsReportedAtOrBeforeTheCut) {
  const std::string& sJob = *s_sJob;
  // The step grows with the offset: 1 below 50, 2 below 100, and 21 at 1000. This tests every
  // small cut while keeping the loop short on a long job.
  for (size_t nCut = 0; nCut < sJob.size(); nCut += 1 + nCut / 50) {
    const ReadResult r = Read(sJob.substr(0, nCut));
    ASSERT_EQ(r.nResult, 1) << "cut at " << nCut;
    ASSERT_FALSE(r.job.asErrors.empty());
    // substr(7) skips "offset " and stoul stops at the colon. Only the last error is checked
    // against the cut.
    const size_t nOffset = std::stoul(r.job.asErrors.back().substr(7));
    EXPECT_LE(nOffset, nCut) << r.job.asErrors.back();
  }
}

TEST_F(JobReader, DamagedBlockIsReportedWhereTheDamageIs) {
  size_t nBlock = 0, nLength = 0;
  FirstBlock(&nBlock, &nLength);
  // The first record must be long enough for the damaged offsets below to lie inside it.
  ASSERT_GT(nLength, 25u);
  struct Damage {
    const char* pszWhat;
    size_t nAt;            // offset in the job
    uint8_t byXor;
    size_t nReportedAt;    // offset the error names
    const char* pszText;
  };
  const size_t nFirstRecordLength = nBlock + 14;
  // The first record's length is read big-endian from nBlock + 14 and nBlock + 15. Its data,
  // padded to a multiple of four bytes, follows, and the second copy of the length comes right
  // after. For example, n = 10 pads to 12, putting the copy at nBlock + 28.
  const uint32_t n = static_cast<uint8_t>((*s_sJob)[nFirstRecordLength]) << 8 |
                     static_cast<uint8_t>((*s_sJob)[nFirstRecordLength + 1]);
  const size_t nSecondCopy = nFirstRecordLength + 2 + (n + 3) / 4 * 4;
  // Some damage is expected to be named at the start of its field rather than at the flipped byte.
  // A flip at nBlock + 7 is named at nBlock + 6, and a flip in the copy's second byte is named at
  // nSecondCopy.
  const Damage aDamages[] = {
      {"checksum byte", nBlock + nLength - 1, 0x01, nBlock + nLength - 1, "checksum"},
      {"line count", nBlock + 7, 0x40, nBlock + 6, "BlockHeight says"},
      {"second length copy", nSecondCopy + 1, 0x01, nSecondCopy, "the two lengths differ"},
      {"class byte", nBlock + 1, 0x08, nBlock, "block header"},
  };
  for (const Damage& d : aDamages) {
    std::string sJob = *s_sJob;
    // Each case damages a fresh copy, so exactly one byte differs from the sound job.
    sJob[d.nAt] = static_cast<char>(sJob[d.nAt] ^ d.byXor);
    const ReadResult r = Read(sJob);
    EXPECT_EQ(r.nResult, 1) << d.pszWhat;
    EXPECT_TRUE(HasError(r.job, d.nReportedAt, d.pszText)) << d.pszWhat << "\n" << AllErrors(r.job);
  }
}

TEST_F(JobReader, BrokenFramingIsReported) {
  const std::string& sJob = *s_sJob;
  const size_t nEnter = sJob.find("@PJL ENTER LANGUAGE=XL2HB");
  const size_t nHeader = sJob.find(") QUENTAX");
  ASSERT_NE(nEnter, std::string::npos);
  ASSERT_NE(nHeader, std::string::npos);
  struct Case {
    const char* pszWhat;
    std::string sJob;
    size_t nReportedAt;
    const char* pszText;
  };
  // "@PJL ENTER LANGUAGE=" is 20 characters, so the replacement overwrites XL2HB. Offset nHeader +
  // 2 skips ") " and overwrites the seven letters after it. Dropping the last 9 bytes removes one
  // of the two closing UEL sequences, which are 9 bytes each.
  const Case aCases[] = {
      {"no UEL", sJob.substr(1), 0, "UEL"},
      {"other language", std::string(sJob).replace(nEnter + 20, 5, "PCL  "), nEnter,
       "wrong language"},
      {"stream header", std::string(sJob).replace(nHeader + 2, 7, "OTHERXX"), nHeader,
       "stream header"},
      {"bytes after the trailer", sJob + "x", sJob.size(), "after the job trailer"},
      {"one UEL only", sJob.substr(0, sJob.size() - 9), sJob.size() - 9, "UEL sequence twice"},
  };
  for (const Case& c : aCases) {
    const ReadResult r = Read(c.sJob);
    EXPECT_EQ(r.nResult, 1) << c.pszWhat;
    EXPECT_TRUE(HasError(r.job, c.nReportedAt, c.pszText)) << c.pszWhat << "\n" << AllErrors(r.job);
  }
}

TEST_F(JobReader, OperatorOutOfPlaceIsReported) {
  // EndPage moved before EndImage: the page ends with its image open.
  std::string sJob = *s_sJob;
  const size_t nEndImage = sJob.find(std::string("\xB2\xC1\x01\x00\xF8\x31\x44", 7));
  ASSERT_NE(nEndImage, std::string::npos);
  // The seven bytes are rotated so that the first byte comes last. The reader is expected to name
  // nEndImage + 5 as the place of the error.
  sJob.replace(nEndImage, 7, std::string("\xC1\x01\x00\xF8\x31\x44\xB2", 7));
  const ReadResult r = Read(sJob);
  EXPECT_EQ(r.nResult, 1);
  EXPECT_TRUE(HasError(r.job, nEndImage + 5, "EndPage with the image still open")) << AllErrors(r.job);
}

TEST_F(JobReader, JobCancelledInsideAPageIsSoundWithANote) {
  // A cancelled job ends between two tokens: zero bytes, which the printer
  // reads as white space, then the job trailer. Cut anywhere else, padded
  // otherwise or left without its trailer, it is damaged.
  const std::string& sJob = *s_sJob;
  const size_t nEndImage = sJob.find(std::string("\xB2\xC1\x01\x00\xF8\x31\x44", 7));
  ASSERT_NE(nEndImage, std::string::npos);
  // The trailer is two bytes followed by two UEL sequences.
  const std::string sTrailer = std::string("\x49\x42") + "\x1B%-12345X\x1B%-12345X";
  // The padding length is taken as given. The "short by a byte" case shows that one byte fewer is
  // damage.
  const std::string sPad(5768, '\0');
  struct Case {
    const char* pszWhat;
    size_t nCut;
    std::string sEnd;
    bool bSound;
  };
  const Case aCases[] = {
      {"with the image open", nEndImage, sPad + sTrailer, true},
      {"after the image", nEndImage + 1, sPad + sTrailer, true},
      {"padding short by a byte", nEndImage, sPad.substr(1) + sTrailer, false},
      {"a space in the padding", nEndImage, " " + sPad.substr(1) + sTrailer, false},
      {"inside an attribute list", nEndImage + 3, sPad + sTrailer, false},
      {"no trailer", nEndImage, sPad, false},
  };
  for (const Case& c : aCases) {
    // This is the offset where the trailer begins, which the note must name. For example, a cut at
    // 1000 with the full padding gives 1000 + 5768 = 6768.
    const size_t nClose = c.nCut + c.sEnd.size() - sTrailer.size();
    const ReadResult r = Read(sJob.substr(0, c.nCut) + c.sEnd);
    if (c.bSound) {
      EXPECT_EQ(r.nResult, 0) << c.pszWhat << "\n" << AllErrors(r.job);
      EXPECT_TRUE(r.aPages.empty()) << c.pszWhat;  // the cut page is no page
      EXPECT_EQ(r.job.asNotes,
                std::vector<std::string>{"offset " + std::to_string(nClose) +
                                         ": the job was cancelled inside page 1: it ends early, "
                                         "with zero padding and the job trailer"})
          << c.pszWhat;
    } else {
      EXPECT_EQ(r.nResult, 1) << c.pszWhat;
      EXPECT_TRUE(r.job.asNotes.empty()) << c.pszWhat;
    }
  }
}

TEST_F(JobReader, RandomDamageNeverCrashes) {
  // Random bytes after the header, and random byte flips in the job.
  std::mt19937 rng(3);
  const std::string& sJob = *s_sJob;
  const size_t nStream = sJob.find(") QUENTAX");
  for (int i = 0; i < 200; ++i) {
    std::string sDamaged = sJob;
    if (i % 2 == 0) {
      // Even rounds overwrite everything from a random point, 20 to 83 bytes past the stream
      // header, with random bytes.
      for (size_t k = nStream + 20 + rng() % 64; k < sDamaged.size(); ++k) {
        sDamaged[k] = static_cast<char>(rng());
      }
    } else {
      // Odd rounds flip one bit in each of eight randomly chosen bytes anywhere in the job. These
      // rounds are not required to fail.
      for (int k = 0; k < 8; ++k) {
        sDamaged[rng() % sDamaged.size()] ^= static_cast<char>(1 << (rng() % 8));
      }
    }
    const ReadResult r = Read(sDamaged);
    if (i % 2 == 0) {
      EXPECT_EQ(r.nResult, 1);
    }
    // In every round, a nonzero result must come with at least one error, and a zero result with
    // none.
    EXPECT_EQ(r.nResult != 0, !r.job.asErrors.empty());
  }
}

}  // namespace
}  // namespace qxtest
