// Hand-made dither sets for the screener tests.
#include "tests/halftone/hand_dither_set.h"

#include "halftone/screen_thresholds.h"

namespace qxtest {

// Only the two full modes are picked: a fine set gets kModeFine and any other gets kModeNormal,
// never a toner-save mode.
HandDitherSet::HandDitherSet(bool bFine, bool bColor) : m_bFine(bFine) {
  m_Set.byMode = bFine ? kModeFine : kModeNormal;
  m_Set.bColor = bColor ? 1 : 0;
  m_Set.bStatic = 1;
}

HandDitherSet::~HandDitherSet() { ReleaseScreenThresholds(&m_Set); }

void HandDitherSet::SetPlane(int nPlane, int nCols, int nRows, const TileValueFn& fnValue) {
  DitherPlane& plane = m_Set.aPlanes[nPlane];
  // In fine mode nWidth counts eight per cell, so 5 fine cells give a width of 40.
  plane.nWidth = static_cast<uint16_t>(m_bFine ? nCols * 8 : nCols);
  plane.nHeight = static_cast<uint16_t>(nRows);
  // Rounds the tile's bits up to whole bytes: 5 x 3 normal pixels give 15 bits, so 2 bytes per
  // level; a fine tile gives nCols * nRows bytes, one per cell.
  plane.nLevelSize = static_cast<uint32_t>((plane.nWidth * nRows + 7) / 8);
  m_anCols[nPlane] = nCols;
  m_anRows[nPlane] = nRows;
  std::vector<uint8_t>& vData = m_avData[nPlane];
  // The zero fill matters because normal mode only ORs dots in. Reassigning may move the buffer,
  // but the loop below repoints all 256 levels.
  vData.assign(size_t{plane.nLevelSize} * 256, 0);
  for (int nLevel = 0; nLevel < 256; ++nLevel) {
    uint8_t* pLevel = vData.data() + size_t{plane.nLevelSize} * nLevel;
    plane.apLevels[nLevel] = pLevel;
    for (int nRow = 0; nRow < nRows; ++nRow) {
      for (int nCol = 0; nCol < nCols; ++nCol) {
        const uint8_t byValue = fnValue(nLevel, nCol, nRow);
        const int nIndex = nRow * nCols + nCol;
        if (m_bFine) {
          pLevel[nIndex] = byValue;
        } else if (byValue != 0) {
          // Dots are packed MSB first, row after row with no row padding. Index 9 sets bit 0x40 of
          // byte 1, and any nonzero value counts as a dot.
          pLevel[nIndex / 8] |= static_cast<uint8_t>(0x80 >> (nIndex % 8));
        }
      }
    }
  }
  BuildScreenThresholds(&m_Set);  // as OpenDitherSet does: the vector screeners serve the set when they can
}

// Reads back with the same packing SetPlane used, so a normal plane gives 0 or 1 and a fine plane
// gives the stored cell value.
uint8_t HandDitherSet::TileValue(int nPlane, int nLevel, int nCol, int nRow) const {
  const DitherPlane& plane = m_Set.aPlanes[nPlane];
  const uint8_t* pLevel = plane.apLevels[nLevel];
  const int nIndex = nRow * m_anCols[nPlane] + nCol;
  if (m_bFine) return pLevel[nIndex];
  return (pLevel[nIndex / 8] >> (7 - nIndex % 8)) & 1;
}

}  // namespace qxtest
