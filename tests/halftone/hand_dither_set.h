// Small hand-made dither sets for the screener tests: each plane's 256
// level patterns come from a function of (level, tile column, tile row), and
// the screeners are handed the set through a colour state (Get()).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "halftone/dither_set.h"

namespace qxtest {

// Value of one tile position for one level: a dot (0 or 1) in the 1-bit
// modes, a cell level 0..15 in the fine modes.
using TileValueFn = std::function<uint8_t(int nLevel, int nCol, int nRow)>;

class HandDitherSet {
 public:
  HandDitherSet(bool bFine, bool bColor);
  ~HandDitherSet();
  HandDitherSet(const HandDitherSet&) = delete;
  HandDitherSet& operator=(const HandDitherSet&) = delete;

  // Fills plane nPlane with a tile of nCols columns (pixels, or fine cells)
  // and nRows rows.
  void SetPlane(int nPlane, int nCols, int nRows, const TileValueFn& fnValue);

  // The value that SetPlane stored for (level, column, row) of a plane.
  uint8_t TileValue(int nPlane, int nLevel, int nCol, int nRow) const;

  const DitherSet* Get() const { return &m_Set; }
  bool Fine() const { return m_bFine; }
  int Cols(int nPlane) const { return m_anCols[nPlane]; }
  int Rows(int nPlane) const { return m_anRows[nPlane]; }

 private:
  bool m_bFine;
  DitherSet m_Set{};
  int m_anCols[4] = {};
  int m_anRows[4] = {};
  std::vector<uint8_t> m_avData[4];
};

}  // namespace qxtest
