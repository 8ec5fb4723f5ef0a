// Catalogue selection, record layout and the once-per-job table load.
#include "colour/colour_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_state.h"

namespace {

// Expected record titles, stored from byte 32 of each record.
constexpr const char* kTitleNormalOff = "Q7E 600dpi ImpGray=OFF Ver1.00 (2013/09/27) Normal";
constexpr const char* kTitleNormalOn = "Q7E 600dpi ImpGray=ON Ver1.00 (2013/09/27) Normal";
constexpr const char* kTitleVividOff = "Q7E 600dpi ImpGray=OFF Ver1.00 (2013/09/27) Vivid";
constexpr const char* kTitleVividOn = "Q7E 600dpi ImpGray=ON Ver1.00 (2013/09/27) Vivid";
constexpr const char* kTitleNoneOff = "Q7E 600dpi ImpGray=OFF Ver1.00 (2013/09/27) None (Table Type)";
constexpr const char* kTitleNoneOn = "Q7E 600dpi ImpGray=ON Ver1.00 (2013/09/27) None (Table Type)";
constexpr const char* kTitleMono600 = "RX-72xxC 600dpi ImpGray=OFF Ver0.30 (2006/10/26) None (Mono)";
constexpr const char* kTitleMonoFine = "RX-72xxC CAPT ImpGray=OFF Ver0.30 (2006/10/26) None (Mono)";

// Little-endian reads of header words.
uint32_t Word16(const ColorTableRecord& rec, uint32_t nAt) {
  return static_cast<uint32_t>(rec.pBytes[nAt]) | static_cast<uint32_t>(rec.pBytes[nAt + 1]) << 8;
}

uint32_t Word32(const ColorTableRecord& rec, uint32_t nAt) { return Word16(rec, nAt) | Word16(rec, nAt + 2) << 16; }

// The title, read only within the record.
std::string Title(const ColorTableRecord& rec) {
  // strnlen is bounded by nLength − 32, so an unterminated title stops at the record's end.
  const char* pszStart = reinterpret_cast<const char*>(rec.pBytes + 32);
  return std::string(pszStart, strnlen(pszStart, rec.nLength - 32));
}

// Value-initialisation zeroes every field not set here.
ColorState MakeColor(uint16_t bColor, uint16_t nMatching, uint16_t bImpGray, uint16_t bFine) {
  ColorState color{};
  color.bColor = bColor;
  color.nMatchingMode = nMatching;
  color.bImpGray = bImpGray;
  color.bFineClass = bFine;
  return color;
}

struct SelectCase {
  const char* pszWhat;
  uint16_t bColor, nMatching, bImpGray, bFine;
  int16_t nTonerSave, nMedia;
  int nSlot;
  const char* pszTitle;
};

// Groups are Normal, Vivid and None (nMatching 0, 3, 4) times gray off/on (any non-zero value),
// giving slot = 3 × group + extra. The extra is 2 for toner save 2, else 1 for media 12, else 0.
// For example, None with gray on and toner save gives 3·5+2 = 17. Mono jobs go to 18, or 19 when
// bFine is set.
TEST(ColourTableSelection, PicksGroupBySettingsAndSlotByTonerSaveThenGlossy) {
  const SelectCase aCases[] = {
      {"normal, plain paper", 1, 0, 0, 0, 0, 0, 0, kTitleNormalOff},
      {"normal, gray on, toner save beats glossy", 1, 0, 1, 0, 2, 12, 5, kTitleNormalOn},
      {"vivid, gray off, glossy", 1, 3, 0, 0, 0, 12, 7, kTitleVividOff},
      {"vivid, gray on, plain; fine class irrelevant in colour", 1, 3, 1, 1, 0, 3, 9, kTitleVividOn},
      {"none, gray off, glossy", 1, 4, 0, 0, 0, 12, 13, kTitleNoneOff},
      {"none, gray on, toner save", 1, 4, 1, 0, 2, 0, 17, kTitleNoneOn},
      {"any non-zero gray value picks the gray group", 1, 0, 7, 0, 0, 0, 3, kTitleNormalOn},
      {"toner save only counts as 2", 1, 0, 0, 0, 1, 0, 0, kTitleNormalOff},
      {"glossy alone", 1, 0, 0, 0, 0, 12, 1, kTitleNormalOff},
      {"toner save on plain paper", 1, 3, 0, 0, 2, 0, 8, kTitleVividOff},
      {"mono 600 dpi ignores gray, toner save and media", 0, 4, 1, 0, 2, 12, 18, kTitleMono600},
      {"mono fine ignores gray, toner save and media", 0, 4, 1, 1, 2, 12, 19, kTitleMonoFine},
  };
  for (const SelectCase& c : aCases) {
    const ColorState color = MakeColor(c.bColor, c.nMatching, c.bImpGray, c.bFine);
    EXPECT_EQ(SelectColorTableSlot(color, c.nTonerSave, c.nMedia), c.nSlot) << c.pszWhat;
    const ColorTableRecord& rec = SelectColorTable(color, c.nTonerSave, c.nMedia);
    // It must be the very record the slot holds, not a copy.
    EXPECT_EQ(&rec, &GetColorTableSlot(c.nSlot)) << c.pszWhat;
    EXPECT_EQ(Title(rec), c.pszTitle) << c.pszWhat;
  }
}

TEST(ColourTableSelection, SelectionWritesNothingToTheColourState) {
  const ColorState color = MakeColor(1, 3, 1, 0);
  uint8_t abyBefore[sizeof color];
  memcpy(abyBefore, &color, sizeof color);
  SelectColorTable(color, 2, 12);
  SelectColorTableSlot(color, 2, 12);
  // Compares the raw bytes, padding included.
  EXPECT_EQ(0, memcmp(abyBefore, &color, sizeof color));
}

struct SlotLayout {
  const char* pszTitle;
  uint32_t anWords[10];  // header words at offsets 12..30
  uint32_t nDataSize;
};

// Every slot's record: header, title and data size agree with each other.
TEST(ColourTableRecords, EverySlotHasTheDocumentedHeaderTitleAndSize) {
  // Within each group pair only word 3 differs (0 or 1), in step with the ImpGray setting in the
  // title. 39304 bytes is 17³ nodes × 8.
  const SlotLayout aGroups[6] = {
      {kTitleNormalOff, {1, 0, 0, 0, 1, 258, 17, 8, 1000, 1000}, 39304},
      {kTitleNormalOn, {1, 0, 0, 1, 1, 258, 17, 8, 1000, 1000}, 39304},
      {kTitleVividOff, {1, 0, 0, 0, 3, 258, 17, 8, 1000, 1000}, 39304},
      {kTitleVividOn, {1, 0, 0, 1, 3, 258, 17, 8, 1000, 1000}, 39304},
      {kTitleNoneOff, {1, 0, 0, 0, 7, 258, 17, 8, 1000, 1000}, 39304},
      {kTitleNoneOn, {1, 0, 0, 1, 7, 258, 17, 8, 1000, 1000}, 39304},
  };
  const SlotLayout aMono[2] = {
      {kTitleMono600, {0, 30, 0, 0, 5, 258, 17, 8, 1000, 1000}, 256},
      {kTitleMonoFine, {0, 30, 1, 0, 5, 258, 17, 8, 1000, 1000}, 256},
  };
  for (int nSlot = 0; nSlot < kColorTableSlots; ++nSlot) {
    // Three slots share one group's layout; for example, slot 13 uses aGroups[13 / 3] =
    // aGroups[4].
    const SlotLayout& want = nSlot < 18 ? aGroups[nSlot / 3] : aMono[nSlot - 18];
    const ColorTableRecord& rec = GetColorTableSlot(nSlot);
    // Checked first so the header and title reads below stay inside the record.
    ASSERT_GE(rec.nLength, 32u + strlen(want.pszTitle) + 1) << "slot " << nSlot;
    EXPECT_EQ(Word32(rec, 0), 32u) << "slot " << nSlot;
    // The data offset is the 32-byte header plus the title and its terminator.
    EXPECT_EQ(Word32(rec, 4), 32u + strlen(want.pszTitle) + 1) << "slot " << nSlot;
    EXPECT_EQ(Word32(rec, 8), 32u) << "slot " << nSlot;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Word16(rec, 12 + 2 * i), want.anWords[i]) << "slot " << nSlot << " word " << i;
    EXPECT_EQ(Title(rec), want.pszTitle) << "slot " << nSlot;
    // The data runs exactly to the record's end.
    EXPECT_EQ(rec.nLength, Word32(rec, 4) + want.nDataSize) << "slot " << nSlot;
  }
}

// Compares the first slot of each group pairwise, 15 pairs in all, over the full node data.
TEST(ColourTableRecords, SixColourGroupsCarrySixDistinctTables) {
  for (int nA = 0; nA < 6; ++nA) {
    for (int nB = nA + 1; nB < 6; ++nB) {
      const ColorTableRecord& recA = GetColorTableSlot(nA * 3);
      const ColorTableRecord& recB = GetColorTableSlot(nB * 3);
      EXPECT_NE(0, memcmp(recA.pBytes + Word32(recA, 4), recB.pBytes + Word32(recB, 4), 39304))
          << "groups " << nA + 1 << " and " << nB + 1;
    }
  }
}

// A job's colour state with the colour area the device layer allocates.
class LoadColorTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 0xA5 fill makes any byte the load leaves untouched detectable, including the one just
    // past the table.
    m_vArea.assign(kColorAreaSize, 0xA5);
    m_Color = MakeColor(1, 0, 0, 0);
    m_Color.pColorTable = m_vArea.data();
  }
  // Node data starts at the offset stored in header bytes 4 to 7.
  const uint8_t* NodeData(const ColorTableRecord& rec) { return rec.pBytes + Word32(rec, 4); }

  std::vector<uint8_t> m_vArea;
  ColorState m_Color{};
};

struct BlackCase {
  const char* pszWhat;
  uint16_t nMatching, bImpGray, bKOnlyBlack;
  bool bCompositeExpected;
};

TEST_F(LoadColorTableTest, CopiesTheSelectedTableAndSetsTheBlackValues) {
  const BlackCase aCases[] = {
      {"normal, gray off, black enhancement on: node 0", 0, 0, 0, true},
      {"vivid, gray off, black enhancement on: node 0", 3, 0, 0, true},
      {"none: pure K even with black enhancement on", 4, 0, 0, false},
      {"normal, black enhancement off: pure K", 0, 0, 1, false},
  };
  for (const BlackCase& c : aCases) {
    // The cases share one test body, so area and state are reset each time.
    SetUp();
    m_Color.nMatchingMode = c.nMatching;
    m_Color.bImpGray = c.bImpGray;
    m_Color.bKOnlyBlack = c.bKOnlyBlack;
    LoadColorTable(&m_Color, 0, 0);
    // The expected table is whatever selection yields for the same state.
    const uint8_t* pWant = NodeData(SelectColorTable(m_Color, 0, 0));
    EXPECT_EQ(0, memcmp(m_vArea.data(), pWant, kColorTableBytes)) << c.pszWhat;
    EXPECT_EQ(m_vArea[kColorTableBytes], 0xA5) << c.pszWhat << ": wrote past the table";
    EXPECT_EQ(m_Color.bTableLoaded, 1) << c.pszWhat;
    const ColorState& color = m_Color;
    if (c.bCompositeExpected) {
      // Black values are the low bytes of node 0's four component words at offsets 0, 2, 4 and 6.
      EXPECT_EQ(color.byBlackC, pWant[0]) << c.pszWhat;
      EXPECT_EQ(color.byBlackM, pWant[2]) << c.pszWhat;
      EXPECT_EQ(color.byBlackY, pWant[4]) << c.pszWhat;
      EXPECT_EQ(color.byBlackK, pWant[6]) << c.pszWhat;
      EXPECT_GT(color.byBlackC, 0) << c.pszWhat;
      EXPECT_GT(color.byBlackM, 0) << c.pszWhat;
      EXPECT_GT(color.byBlackY, 0) << c.pszWhat;
      EXPECT_EQ(color.byBlackK, 255) << c.pszWhat;
    } else {
      EXPECT_EQ(color.byBlackC, 0) << c.pszWhat;
      EXPECT_EQ(color.byBlackM, 0) << c.pszWhat;
      EXPECT_EQ(color.byBlackY, 0) << c.pszWhat;
      EXPECT_EQ(color.byBlackK, 255) << c.pszWhat;
    }
  }
}

TEST_F(LoadColorTableTest, GrayImprovementTableHoldsPureKAtBlack) {
  m_Color.bImpGray = 1;
  // Gray on with Normal and plain paper selects slot 3, whose black node is K only.
  LoadColorTable(&m_Color, 0, 0);
  EXPECT_EQ(m_vArea[0], 0);
  EXPECT_EQ(m_vArea[2], 0);
  EXPECT_EQ(m_vArea[4], 0);
  EXPECT_EQ(m_vArea[6], 255);
  EXPECT_EQ(m_Color.byBlackC, 0);
  EXPECT_EQ(m_Color.byBlackK, 255);
}

TEST_F(LoadColorTableTest, MonoJobCopiesOnlyTheIdentityGrayTable) {
  m_Color = MakeColor(0, 4, 0, 1);
  m_Color.pColorTable = m_vArea.data();
  LoadColorTable(&m_Color, 0, 0);
  // A mono job copies exactly 256 identity bytes and nothing more.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(m_vArea[i], i) << "byte " << i;
  EXPECT_EQ(m_vArea[256], 0xA5);
  EXPECT_EQ(m_Color.byBlackC, 0);
  EXPECT_EQ(m_Color.byBlackK, 255);
}

TEST_F(LoadColorTableTest, LaterImagesOfTheJobLeaveTableAndBlackValuesAlone) {
  LoadColorTable(&m_Color, 0, 0);
  m_vArea[100] ^= 0xFF;
  m_Color.byBlackC = 7;
  m_Color.nMatchingMode = static_cast<uint16_t>(MatchingMode::Vivid);  // even changed settings do not reload
  // While bTableLoaded is set, a second load changes neither the area nor the black values, even
  // after the matching mode has changed.
  LoadColorTable(&m_Color, 0, 0);
  EXPECT_EQ(m_vArea[100], NodeData(GetColorTableSlot(0))[100] ^ 0xFF);
  EXPECT_EQ(m_Color.byBlackC, 7);

  m_Color.bTableLoaded = 0;  // the next job starts with the flag cleared
  // With the flag cleared, the load runs again. Vivid with gray off, no toner save and plain paper
  // selects slot 6.
  LoadColorTable(&m_Color, 0, 0);
  EXPECT_EQ(0, memcmp(m_vArea.data(), NodeData(GetColorTableSlot(6)), kColorTableBytes));
}

}  // namespace
