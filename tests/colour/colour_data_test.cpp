// Properties of the generated colour tables: the fixed nodes, the gray
// improvement, the ink limit, smoothness and the character of each rendering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "colour/colour_table.h"

namespace {

// Nodes per axis; each table holds 17 × 17 × 17 = 4913 nodes of 8 bytes, which is 39304 bytes.
constexpr int kGrid = 17;

// Node data of one generated colour record.
struct Table {
  const char* pszName;
  int nSlot;
  const uint8_t* pData;

  // Each node holds four 16-bit little-endian words, with red as the outermost index and blue as
  // the innermost. The tests treat components 0 to 2 as C, M, Y and component 3 as K. For example,
  // node (1,0,0) component 3 starts at ((1·17+0)·17+0)·8+6 = 2318.
  int Value(int r, int g, int b, int nComp) const {
    const uint8_t* pNode = pData + ((r * kGrid + g) * kGrid + b) * 8 + 2 * nComp;
    return pNode[0] | pNode[1] << 8;
  }
};

// Bytes 4 to 7 of the record hold the 32-bit little-endian offset of the node data, past the
// header and title. The Value math assumes the node data starts there.
Table GetTable(const char* pszName, int nSlot) {
  const ColorTableRecord& rec = GetColorTableSlot(nSlot);
  uint32_t nOffset = rec.pBytes[4] | rec.pBytes[5] << 8 | rec.pBytes[6] << 16 | rec.pBytes[7] << 24;
  return Table{pszName, nSlot, rec.pBytes + nOffset};
}

// Function-local statics, so each table is located on first use and then reused. Slots 0, 3, …, 15
// are the first slot of each group of three.
const Table& NormalOff() { static Table t = GetTable("Normal ImpGray OFF", 0); return t; }
const Table& NormalOn() { static Table t = GetTable("Normal ImpGray ON", 3); return t; }
const Table& VividOff() { static Table t = GetTable("Vivid ImpGray OFF", 6); return t; }
const Table& VividOn() { static Table t = GetTable("Vivid ImpGray ON", 9); return t; }
const Table& NoneOff() { static Table t = GetTable("None ImpGray OFF", 12); return t; }
const Table& NoneOn() { static Table t = GetTable("None ImpGray ON", 15); return t; }

// Off/On pairs per rendering in order Normal, Vivid, None. i must be 0 to 5; it is not checked.
const Table* AllTables(int i) {
  const Table* apTables[6] = {&NormalOff(), &NormalOn(), &VividOff(), &VividOn(), &NoneOff(), &NoneOn()};
  return apTables[i];
}

// Maps a node index to its 8-bit input. The last node is clamped because 16·16 would give 256; for
// example, index 8 gives 128 and index 16 gives 255.
int GridValue(int i) { return i == 16 ? 255 : 16 * i; }

// The printer's total-ink limit as the colour model states it.
int ModelInkLimit() {
  // Scans the whole file, so the last "ink_limit " line wins. It returns -1 when the file can't be
  // opened or has no such line, and atoi gives 0 for non-numeric text.
  FILE* pFile = fopen(QX_COLOUR_MODEL_FILE, "r");
  if (pFile == nullptr) return -1;
  char szLine[1024];
  int nLimit = -1;
  while (fgets(szLine, sizeof szLine, pFile) != nullptr) {
    if (strncmp(szLine, "ink_limit ", 10) == 0) nLimit = atoi(szLine + 10);
  }
  fclose(pFile);
  return nLimit;
}

// Every high byte must be zero, so every component is 0 to 255. The white node (16,16,16) must
// carry no ink in any component.
TEST(ColourTableData, EveryValueIsAByteInItsWordAndWhiteIsBlank) {
  for (int t = 0; t < 6; ++t) {
    const Table& table = *AllTables(t);
    for (int nNode = 0; nNode < kGrid * kGrid * kGrid; ++nNode) {
      for (int c = 0; c < 4; ++c) ASSERT_EQ(table.pData[nNode * 8 + 2 * c + 1], 0) << table.pszName << " node " << nNode;
    }
    for (int c = 0; c < 4; ++c) EXPECT_EQ(table.Value(16, 16, 16, c), 0) << table.pszName << " white, component " << c;
  }
}

// Black (0,0,0) always has full K. Without gray improvement it also has some C, M and Y; with it,
// C, M and Y are zero.
TEST(ColourTableData, BlackIsCompositeWithoutGrayImprovementAndPureKWithIt) {
  for (const Table* pTable : {&NormalOff(), &VividOff(), &NoneOff()}) {
    for (int c = 0; c < 3; ++c) EXPECT_GT(pTable->Value(0, 0, 0, c), 0) << pTable->pszName;
    EXPECT_EQ(pTable->Value(0, 0, 0, 3), 255) << pTable->pszName;
  }
  for (const Table* pTable : {&NormalOn(), &VividOn(), &NoneOn()}) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(pTable->Value(0, 0, 0, c), 0) << pTable->pszName;
    EXPECT_EQ(pTable->Value(0, 0, 0, 3), 255) << pTable->pszName;
  }
}

// Gray improvement: greys on K alone; strongly coloured nodes exactly as
// without it; in between never more C, M, Y and never less K than without it.
TEST(ColourTableData, GrayImprovementPutsGreysOnKAndBlendsIntoTheOffTable) {
  const std::pair<const Table*, const Table*> aPairs[3] = {
      {&NormalOn(), &NormalOff()}, {&VividOn(), &VividOff()}, {&NoneOn(), &NoneOff()}};
  for (const auto& pair : aPairs) {
    const Table& on = *pair.first;
    const Table& off = *pair.second;
    // Counts grey-ramp nodes where the Off table uses cyan. At least 8 of the 17 must do so, so
    // the On/Off difference is real.
    int nGreysWithInkOff = 0;
    for (int i = 0; i < kGrid; ++i) {
      for (int c = 0; c < 3; ++c) EXPECT_EQ(on.Value(i, i, i, c), 0) << on.pszName << " grey " << i;
      if (off.Value(i, i, i, 0) > 0) ++nGreysWithInkOff;
    }
    EXPECT_GE(nGreysWithInkOff, 8) << off.pszName << " should print greys with C, M, Y";

    for (int r = 0; r < kGrid; ++r) {
      for (int g = 0; g < kGrid; ++g) {
        for (int b = 0; b < kGrid; ++b) {
          // The spread is in node indices, not input values. A spread of 9 or more, such as
          // (16,7,7), counts as strongly coloured and must match the Off table exactly. Below
          // that, the +1 allows one unit of rounding.
          int nSpread = std::max({r, g, b}) - std::min({r, g, b});
          for (int c = 0; c < 4; ++c) {
            int nOn = on.Value(r, g, b, c);
            int nOff = off.Value(r, g, b, c);
            if (nSpread >= 9) {
              ASSERT_EQ(nOn, nOff) << on.pszName << " node " << r << "," << g << "," << b << " component " << c;
            } else if (c < 3) {
              ASSERT_LE(nOn, nOff + 1) << on.pszName << " node " << r << "," << g << "," << b << " component " << c;
            } else {
              ASSERT_GE(nOn + 1, nOff) << on.pszName << " node " << r << "," << g << "," << b << " K";
            }
          }
        }
      }
    }
  }
}

TEST(ColourTableData, TotalInkStaysWithinThePrinterLimit) {
  int nLimit = ModelInkLimit();
  // Requiring more than 255 catches a missing line (-1) or a zero from atoi, which would otherwise
  // make the bounds below meaningless.
  ASSERT_GT(nLimit, 255) << "no ink_limit in " << QX_COLOUR_MODEL_FILE;
  for (int t = 0; t < 6; ++t) {
    const Table& table = *AllTables(t);
    int nMax = 0;
    for (int r = 0; r < kGrid; ++r) {
      for (int g = 0; g < kGrid; ++g) {
        for (int b = 0; b < kGrid; ++b) {
          int nInk = 0;
          for (int c = 0; c < 4; ++c) nInk += table.Value(r, g, b, c);
          nMax = std::max(nMax, nInk);
        }
      }
    }
    EXPECT_LE(nMax, nLimit) << table.pszName;
    // The limit shapes the dark colours: some node comes close to it.
    EXPECT_GE(nMax, nLimit - 60) << table.pszName;
  }
}

// Going from index 0 (black) to 16 (white), K must never increase. Equal neighbouring values pass.
TEST(ColourTableData, BlackRisesSteadilyAlongTheGreyRamp) {
  for (int t = 0; t < 6; ++t) {
    const Table& table = *AllTables(t);
    for (int i = 1; i < kGrid; ++i) {
      EXPECT_LE(table.Value(i, i, i, 3), table.Value(i - 1, i - 1, i - 1, 3)) << table.pszName << " grey " << i;
    }
  }
}

// No jumps and no sharp bends along any axis: first and second differences
// between neighbouring nodes stay within a quarter of the value range.
TEST(ColourTableData, ValuesChangeSmoothlyAlongEveryAxis) {
  // Both bounds are a quarter of the 256-step range.
  constexpr int kMaxStep = 64;
  constexpr int kMaxBend = 64;
  for (int t = 0; t < 6; ++t) {
    const Table& table = *AllTables(t);
    for (int nAxis = 0; nAxis < 3; ++nAxis) {
      for (int u = 0; u < kGrid; ++u) {
        for (int v = 0; v < kGrid; ++v) {
          for (int c = 0; c < 4; ++c) {
            int anLine[kGrid];
            for (int i = 0; i < kGrid; ++i) {
              int anIdx[3] = {u, v, i};
              // Rotating by 2 − nAxis places the running index i on red for axis 0 ({i,u,v}), on
              // green for axis 1 ({v,i,u}), and leaves blue for axis 2 ({u,v,i}).
              std::rotate(anIdx, anIdx + 2 - nAxis, anIdx + 3);
              anLine[i] = table.Value(anIdx[0], anIdx[1], anIdx[2], c);
            }
            for (int i = 1; i < kGrid; ++i) {
              ASSERT_LE(std::abs(anLine[i] - anLine[i - 1]), kMaxStep)
                  << table.pszName << " axis " << nAxis << " line " << u << "," << v << " comp " << c << " at " << i;
            }
            for (int i = 1; i + 1 < kGrid; ++i) {
              // This is the discrete second difference a[i−1] − 2a[i] + a[i+1]. It is zero on a
              // straight ramp.
              ASSERT_LE(std::abs(anLine[i - 1] - 2 * anLine[i] + anLine[i + 1]), kMaxBend)
                  << table.pszName << " axis " << nAxis << " line " << u << "," << v << " comp " << c << " at " << i;
            }
          }
        }
      }
    }
  }
}

// The spread between the largest and smallest of C, M and Y at a node; K is ignored.
int Chroma(const Table& table, int r, int g, int b) {
  int anInk[3] = {table.Value(r, g, b, 0), table.Value(r, g, b, 1), table.Value(r, g, b, 2)};
  return *std::max_element(anInk, anInk + 3) - *std::min_element(anInk, anInk + 3);
}

TEST(ColourTableData, VividPrintsPrimariesAndSecondariesMoreSaturatedThanNormal) {
  struct Node { int r, g, b; };
  const Node aNodes[] = {
      {16, 0, 0}, {0, 16, 0}, {0, 0, 16}, {0, 16, 16}, {16, 0, 16}, {16, 16, 0},  // full
      {16, 8, 8}, {8, 16, 8}, {8, 8, 16}, {8, 16, 16}, {16, 8, 16}, {16, 16, 8},  // pale
      {8, 0, 0},  {0, 8, 0},  {0, 0, 8},                                          // dark
  };
  // Vivid is compared with Normal at the same gray-improvement setting. Every listed node must be
  // strictly more saturated.
  for (const auto& pair : {std::make_pair(&VividOff(), &NormalOff()), std::make_pair(&VividOn(), &NormalOn())}) {
    for (const Node& n : aNodes) {
      EXPECT_GT(Chroma(*pair.first, n.r, n.g, n.b), Chroma(*pair.second, n.r, n.g, n.b))
          << pair.first->pszName << " node " << n.r << "," << n.g << "," << n.b;
    }
  }
}

// None is the plain separation: away from the dark end it is the complement
// itself, and everywhere it keeps the order of the inputs.
TEST(ColourTableData, NoneIsAPlainComplementSeparation) {
  const Table& table = NoneOff();
  for (int r = 0; r < kGrid; ++r) {
    for (int g = 0; g < kGrid; ++g) {
      for (int b = 0; b < kGrid; ++b) {
        int anIn[3] = {GridValue(r), GridValue(g), GridValue(b)};
        int anOut[3] = {table.Value(r, g, b, 0), table.Value(r, g, b, 1), table.Value(r, g, b, 2)};
        int nLightest = std::max({anIn[0], anIn[1], anIn[2]});
        int nComplementSum = 765 - anIn[0] - anIn[1] - anIn[2];
        // The first condition needs some channel at index 8 or more; the second needs an input sum
        // of at least 255. For example, (16,0,0) gives inputs 255,0,0, a complement sum of 510,
        // and output C 0, M 255, Y 255, K 0. (8,0,0) gives a complement sum of 637, so it is
        // skipped.
        if (nLightest >= 128 && nComplementSum <= 510) {
          for (int c = 0; c < 3; ++c) ASSERT_EQ(anOut[c], 255 - anIn[c]) << r << "," << g << "," << b << " comp " << c;
          ASSERT_EQ(table.Value(r, g, b, 3), 0) << r << "," << g << "," << b;
        }
        for (int c = 0; c < 3; ++c) {
          for (int d = 0; d < 3; ++d) {
            // A smaller input channel must get at least as much of its own ink as a larger one.
            // Ties are not checked.
            if (anIn[c] < anIn[d]) {
              ASSERT_GE(anOut[c], anOut[d]) << r << "," << g << "," << b;
            }
          }
        }
      }
    }
  }
}

TEST(ColourTableData, MonoTablesAreTheIdentity) {
  for (int nSlot : {18, 19}) {
    const ColorTableRecord& rec = GetColorTableSlot(nSlot);
    // Mono records read only a 16-bit offset. The record must end exactly 256 bytes after it, and
    // byte i must equal i.
    uint32_t nOffset = rec.pBytes[4] | rec.pBytes[5] << 8;
    ASSERT_EQ(rec.nLength, nOffset + 256);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(rec.pBytes[nOffset + i], i) << "slot " << nSlot;
  }
}

}  // namespace
