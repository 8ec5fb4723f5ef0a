// The spool file of coded pages: what one pass writes the next reads back,
// page by page and for the direction asked; a file that is cut short or
// does not hold the page so is one error, said once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "pipeline/spool_file.h"
#include "tests/common/temp_dir.h"

namespace {

// Forty lines make three runs in MakeImage: 0 to 15, 16 to 31, then a short run of 8 (40 - 32), so
// the last run is a partial one.
constexpr int32_t kLines = 40;
// Bytes kept for each plane of each line in the coded buffer; MakeImage's line lengths run from 1
// to kRoom, so every line fits its slot.
constexpr int32_t kRoom = 16;

// Collects every message the spool code sends through the fixture's JobMessageOut, so a test can
// check that none or exactly one came.
struct Said {
  std::vector<std::string> vLines;
};

// Message callback installed in SetUp: pContext is the fixture's Said, the level is ignored and
// each text becomes one entry.
void Hear(void* pContext, JobMessageLevel, const char* pszText) {
  static_cast<Said*>(pContext)->vLines.emplace_back(pszText);
}

// An image of kLines lines kept as runs of up to 16 lines, nStep 1 (from
// the top) or -1 (from the bottom): line i inked in plane K with bytes that
// depend on nSeed and i, every fifth line without ink.
CodedImage MakeImage(int nStep, int nSeed) {
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and cannot be used in a
  // function that returns a value.
  CodedImage image;
  EXPECT_TRUE(ResetCodedImage(&image, kLines));
  RunCompressorPtr pCompressor = NewRunCompressor();
  // Both buffers are sized once for the largest run of 16 lines and reused for every run.
  std::vector<uint8_t> abyRaw(RawRunBound(16, kRoom));
  std::vector<uint8_t> abyPacked(PackedRunBound(abyRaw.size()));
  for (int32_t nFirst = 0; nFirst < kLines; nFirst += 16) {
    // nCount is 16 for nFirst 0 and 16, and 40 - 32 = 8 for nFirst 32.
    const int32_t nCount = kLines - nFirst < 16 ? kLines - nFirst : 16;
    std::vector<CodedLine> aLines(static_cast<size_t>(nCount));
    std::vector<uint8_t> abyCoded(static_cast<size_t>(nCount) * kPlaneCount * kRoom);
    for (int32_t i = 0; i < nCount; ++i) {
      if ((nFirst + i) % 5 == 0) continue;
      CodedLine& line = aLines[static_cast<size_t>(i)];
      line.byFlags = kPlanes[kPlaneIndexK].byFlag;
      line.anLength[kPlaneIndexK] = 1 + (nFirst + i + nSeed) % kRoom;
      line.abySum[kPlaneIndexK] = static_cast<uint8_t>(nSeed + i);
      for (int32_t b = 0; b < line.anLength[kPlaneIndexK]; ++b) {
        // Each line owns kPlaneCount slots of kRoom bytes; this writes into plane K's slot of line
        // i, at byte b.
        abyCoded[(static_cast<size_t>(i) * kPlaneCount + kPlaneIndexK) * kRoom +
                 static_cast<size_t>(b)] = static_cast<uint8_t>(nSeed * 7 + i * 3 + b);
      }
    }
    CodedRun run;
    // Runs kept from the bottom start at the far end and count down. For example, nFirst 16 gives
    // wFirstLine 40 - 1 - 16 = 23 with step -1, while top-down gives 16.
    run.wFirstLine = static_cast<uint16_t>(nStep > 0 ? nFirst : kLines - 1 - nFirst);
    run.nStep = static_cast<int16_t>(nStep);
    run.nLines = static_cast<uint16_t>(nCount);
    // The raw run is built first and its byte count fixes how much PackRun compresses; the packed
    // size is what the image keeps.
    run.nRawBytes = static_cast<uint32_t>(
        WriteRawRun(aLines.data(), nCount, abyCoded.data(), kRoom, abyRaw.data()));
    run.nPackedBytes = static_cast<uint32_t>(PackRun(pCompressor.get(), abyRaw.data(),
                                                     run.nRawBytes, abyPacked.data(),
                                                     abyPacked.size()));
    // A packed size of 0 marks a failed compression, which would leave the run empty.
    EXPECT_NE(run.nPackedBytes, 0u);
    EXPECT_TRUE(KeepCodedRun(&image, run, abyPacked.data()));
  }
  return image;
}

// The image's runs and their bytes, as one string each.
std::vector<std::string> RunsOf(const CodedImage& image) {
  std::vector<std::string> vRuns;
  // Header fields and packed bytes are joined into one string per run, so EXPECT_EQ on the vectors
  // compares the images' contents byte for byte rather than their pointers.
  for (const CodedRun& run : image.aRuns) {
    std::string sRun = std::to_string(run.wFirstLine) + " " + std::to_string(run.nStep) + " " +
                       std::to_string(run.nLines) + " " + std::to_string(run.nRawBytes) + ":";
    const uint8_t* pBytes = CodedRunBytes(image, run);
    sRun.append(reinterpret_cast<const char*>(pBytes), run.nPackedBytes);
    vRuns.push_back(sRun);
  }
  return vRuns;
}

class SpoolFileTest : public ::testing::Test {
 protected:
  // TMPDIR is pointed at the test's own directory, and the message hook is wired, before
  // CreateSpoolFile runs, so any message sent during creation already reaches m_said.
  void SetUp() override {
    setenv("TMPDIR", m_dir.Path().c_str(), 1);
    m_out.pContext = &m_said;
    m_out.pfnMessage = Hear;
    m_spool.pMessages = &m_out;
    CreateSpoolFile(&m_spool);
    // An fd of -1 is how a failed creation shows; no test can run without the file.
    ASSERT_NE(m_spool.fd, -1);
  }
  // Unsetting TMPDIR keeps later tests from seeing the removed test directory.
  void TearDown() override { unsetenv("TMPDIR"); }

  qxtest::TempDir m_dir;
  Said m_said;
  JobMessageOut m_out;
  SpoolFile m_spool;
};

TEST_F(SpoolFileTest, PagesComeBackInTheDirectionAskedFor) {
  const CodedImage down = MakeImage(1, 1);
  const CodedImage up = MakeImage(-1, 2);
  const CodedImage upOnly = MakeImage(-1, 3);
  // The arrays are indexed by direction: top-down in slot 0, bottom-up in slot 1. Null marks a
  // direction not written for that page.
  const CodedImage* const apBoth[kSpoolDirections] = {&down, &up};
  const CodedImage* const apNone[kSpoolDirections] = {nullptr, nullptr};
  const CodedImage* const apUp[kSpoolDirections] = {nullptr, &upOnly};
  // Four pages: both directions, a skipped page, one with only bottom-up data, then both again.
  AppendSpoolPage(&m_spool, kLines, false, apBoth);
  AppendSpoolPage(&m_spool, kLines, true, apNone);
  AppendSpoolPage(&m_spool, kLines, false, apUp);
  AppendSpoolPage(&m_spool, kLines, false, apBoth);
  ASSERT_NE(m_spool.fd, -1);
  // Twice, as two later passes read it.
  for (int nPass = 0; nPass < 2; ++nPass) {
    SCOPED_TRACE(nPass);
    RewindSpoolFile(&m_spool);
    CodedImage image;
    // Starts true so the first read has to clear it.
    bool bSkipped = true;
    // Each read takes one page whichever direction it asks for. Page 1 gives its bottom-up image,
    // the next read lands on page 2, and page 1's top-down data is passed over.
    ASSERT_EQ(ReadSpoolPage(&m_spool, kSpoolBottomUp, kLines, &bSkipped, &image, nullptr), 0);
    EXPECT_FALSE(bSkipped);
    EXPECT_EQ(RunsOf(image), RunsOf(up));
    ASSERT_EQ(ReadSpoolPage(&m_spool, kSpoolTopDown, kLines, &bSkipped, &image, nullptr), 0);
    // The skipped page reports itself for any direction, here top-down.
    EXPECT_TRUE(bSkipped);
    ASSERT_EQ(ReadSpoolPage(&m_spool, kSpoolBottomUp, kLines, &bSkipped, &image, nullptr), 0);
    EXPECT_EQ(RunsOf(image), RunsOf(upOnly));
    ASSERT_EQ(ReadSpoolPage(&m_spool, kSpoolTopDown, kLines, &bSkipped, &image, nullptr), 0);
    EXPECT_FALSE(bSkipped);
    EXPECT_EQ(RunsOf(image), RunsOf(down));
  }
  // Successful writes and reads send no message at all.
  EXPECT_TRUE(m_said.vLines.empty());
}

TEST_F(SpoolFileTest, APageTheFileDoesNotHoldSoIsOneError) {
  const CodedImage up = MakeImage(-1, 4);
  const CodedImage* const apUp[kSpoolDirections] = {nullptr, &up};
  AppendSpoolPage(&m_spool, kLines, false, apUp);
  // The end offset is the full file size, used below to cut the file inside its lines.
  const off_t nSize = lseek(m_spool.fd, 0, SEEK_END);
  struct Case {
    const char* pszName;
    int nDirection;
    int32_t nLines;
    off_t nCutTo;    // the file's size, -1: whole
  };
  // The two uncut cases come first, because each ftruncate shrinks the same file for every later
  // case: first to three bytes short, then to 10 bytes.
  const Case aCases[] = {
      {"direction not kept", kSpoolTopDown, kLines, -1},
      {"another line count", kSpoolBottomUp, kLines + 1, -1},
      {"cut inside the lines", kSpoolBottomUp, kLines, nSize - 3},
      {"cut inside the page's head", kSpoolBottomUp, kLines, 10},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.pszName);
    if (c.nCutTo >= 0) {
      ASSERT_EQ(ftruncate(m_spool.fd, c.nCutTo), 0);
    }
    RewindSpoolFile(&m_spool);
    // Cleared per case so each case must produce exactly one message.
    m_said.vLines.clear();
    CodedImage image;
    bool bSkipped = false;
    // A return of 1 is the failed read for all four causes, each with the same single message.
    EXPECT_EQ(ReadSpoolPage(&m_spool, c.nDirection, c.nLines, &bSkipped, &image, nullptr), 1);
    EXPECT_EQ(m_said.vLines,
              std::vector<std::string>{"Reading raster data from temporary file failed!"});
  }
}

TEST_F(SpoolFileTest, ReleasedFileIsGone) {
  // The path is copied before release, so the check does not rely on what ReleaseSpoolFile leaves
  // in szPath.
  const std::string sPath = m_spool.szPath;
  EXPECT_EQ(access(sPath.c_str(), F_OK), 0);
  ReleaseSpoolFile(&m_spool);
  EXPECT_NE(access(sPath.c_str(), F_OK), 0);
  // Release also closes the descriptor and marks it -1.
  EXPECT_EQ(m_spool.fd, -1);
}

}  // namespace
