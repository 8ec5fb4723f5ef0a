// The built-in colour-table records. Their bytes are generated at build time
// by tools/colour_gen from colour/tables/q7e_colour_model.txt.
#pragma once

#include "colour/colour_table.h"

// Colour records, one per rendering and gray-improvement setting.
extern const ColorTableRecord g_NormalGrayOffTable;
extern const ColorTableRecord g_NormalGrayOnTable;
extern const ColorTableRecord g_VividGrayOffTable;
extern const ColorTableRecord g_VividGrayOnTable;
extern const ColorTableRecord g_NoneGrayOffTable;
extern const ColorTableRecord g_NoneGrayOnTable;

// Mono records (identity gray-to-K tables) for the 600 dpi and fine classes.
extern const ColorTableRecord g_Mono600Table;
extern const ColorTableRecord g_MonoFineTable;
