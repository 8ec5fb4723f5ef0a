// The colour-table catalogue: 18 colour slots (six groups of plain, Glossy and
// toner-save) and two mono slots, the selection rule and the once-per-job load.
#pragma once

#include <cstdint>

struct ColorState;

// A built-in colour-table record: the bytes of the little-endian record
// (32-byte header, title, node data) and its length.
struct ColorTableRecord {
  const uint8_t* pBytes;
  uint32_t nLength;
};

constexpr int kColorTableSlots = 20;

// Slot s of the catalogue (0..17 colour, group g = s / 3; 18 mono 600 dpi, 19 mono fine).
const ColorTableRecord& GetColorTableSlot(int nSlot);

// The slot number (0..19) for the context's settings. Reads, writes nothing.
int SelectColorTableSlot(const ColorState& color, int16_t nTonerSaveSlot, int16_t nMediaCode);

// The record for the context's settings. Reads, writes nothing.
const ColorTableRecord& SelectColorTable(const ColorState& color, int16_t nTonerSaveSlot,
                                         int16_t nMediaCode);

// Copies the selected node data into pColorTable and sets the black values,
// on the first call of a job only (bTableLoaded).
void LoadColorTable(ColorState* pColor, int16_t nTonerSaveSlot, int16_t nMediaCode);
