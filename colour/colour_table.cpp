// The colour-table catalogue: which built-in record serves which settings,
// and the once-per-job copy of its node data into the job's colour area
// together with the values that pure black pixels receive.
#include "colour/colour_table.h"

#include <cstring>

#include "colour/cmyk_convert.h"
#include "colour/colour_table_data.h"
#include "colour/colour_state.h"

constexpr int kSlotsPerGroup = 3;
constexpr int kGlossySlot = 1;
constexpr int kTonerSaveSlot = 2;
constexpr int kMono600Slot = 18;
constexpr int kMonoFineSlot = 19;
constexpr int16_t kMediaGlossy = 12;
constexpr int16_t kTonerSaveOn = 2;
constexpr uint32_t kRecordHeaderSize = 32;
constexpr int kMonoTableBytes = 256;

// The 20 slots: six groups of plain, Glossy and toner-save (the three slots of
// a group share one record), then the 600 dpi and the fine mono record.
static const ColorTableRecord* const g_apColorTableSlots[kColorTableSlots] = {
    &g_NormalGrayOffTable, &g_NormalGrayOffTable, &g_NormalGrayOffTable,
    &g_NormalGrayOnTable,  &g_NormalGrayOnTable,  &g_NormalGrayOnTable,
    &g_VividGrayOffTable,  &g_VividGrayOffTable,  &g_VividGrayOffTable,
    &g_VividGrayOnTable,   &g_VividGrayOnTable,   &g_VividGrayOnTable,
    &g_NoneGrayOffTable,   &g_NoneGrayOffTable,   &g_NoneGrayOffTable,
    &g_NoneGrayOnTable,    &g_NoneGrayOnTable,    &g_NoneGrayOnTable,
    &g_Mono600Table,       &g_MonoFineTable,
};

const ColorTableRecord& GetColorTableSlot(int nSlot) {
  // Slot numbers come from SelectColorTable; anything else falls back to slot 0.
  if (nSlot < 0 || nSlot >= kColorTableSlots) nSlot = 0;
  return *g_apColorTableSlots[nSlot];
}

// The colour-matching mode of the colour state.
static MatchingMode MatchingOf(const ColorState& color) {
  return static_cast<MatchingMode>(color.nMatchingMode);
}

int SelectColorTableSlot(const ColorState& color, int16_t nTonerSaveSlot, int16_t nMediaCode) {
  const MatchingMode eMatching = MatchingOf(color);
  if (eMatching == MatchingMode::None && color.bColor == 0) {
    return color.bFineClass == 1 ? kMonoFineSlot : kMono600Slot;
  }
  int nGroup = 0;  // Normal, and any mode that should never arrive here
  if (eMatching == MatchingMode::Vivid) {
    nGroup = 2;
  } else if (eMatching == MatchingMode::None) {
    nGroup = 4;
  }
  if (color.bImpGray != 0) ++nGroup;

  int nInGroup = 0;
  if (nTonerSaveSlot == kTonerSaveOn) {
    nInGroup = kTonerSaveSlot;  // toner save wins over Glossy
  } else if (nMediaCode == kMediaGlossy) {
    nInGroup = kGlossySlot;
  }
  return nGroup * kSlotsPerGroup + nInGroup;
}

const ColorTableRecord& SelectColorTable(const ColorState& color, int16_t nTonerSaveSlot,
                                         int16_t nMediaCode) {
  return GetColorTableSlot(SelectColorTableSlot(color, nTonerSaveSlot, nMediaCode));
}

// Little-endian 32-bit word of a record; 0 when it lies outside the record.
static uint32_t RecordWord32(const ColorTableRecord& record, uint32_t nAt) {
  if (record.nLength < 4 || nAt > record.nLength - 4) return 0;
  const uint8_t* p = record.pBytes + nAt;
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void LoadColorTable(ColorState* pColor, int16_t nTonerSaveSlot, int16_t nMediaCode) {
  if (pColor->bTableLoaded == 1) return;
  ColorState& color = *pColor;
  const ColorTableRecord& record = SelectColorTable(color, nTonerSaveSlot, nMediaCode);

  // The node data runs from nDataOffset to the end of the record: 39304
  // bytes in a colour record, 256 in a mono record. A record whose offset
  // points outside itself copies nothing rather than reading past its end.
  uint32_t nDataOffset = RecordWord32(record, 4);
  uint32_t nDataSize = 0;
  if (nDataOffset >= kRecordHeaderSize && nDataOffset <= record.nLength) {
    nDataSize = record.nLength - nDataOffset;
  }
  if (nDataSize > static_cast<uint32_t>(kColorTableBytes)) nDataSize = kColorTableBytes;
  if (color.pColorTable != nullptr && nDataSize > 0) {
    memcpy(color.pColorTable, record.pBytes + nDataOffset, nDataSize);
  }
  // The cells for the vector converters, of a whole colour table only.
  color.bCellsBuilt = 0;
  if (color.pColourCells != nullptr && color.pColorTable != nullptr &&
      nDataSize == static_cast<uint32_t>(kColorTableBytes)) {
    BuildColourCells(color.pColorTable, color.pColourCells);
    color.bCellsBuilt = 1;
  }

  bool bComposite = MatchingOf(color) != MatchingMode::None && color.bKOnlyBlack == 0 &&
                    color.pColorTable != nullptr && nDataSize > static_cast<uint32_t>(kMonoTableBytes);
  if (bComposite) {
    // The low bytes of the C, M, Y and K words of node 0 (RGB black).
    color.byBlackC = color.pColorTable[0];
    color.byBlackM = color.pColorTable[2];
    color.byBlackY = color.pColorTable[4];
    color.byBlackK = color.pColorTable[6];
  } else {
    color.byBlackC = 0;
    color.byBlackM = 0;
    color.byBlackY = 0;
    color.byBlackK = 255;
  }
  color.bTableLoaded = 1;
}
