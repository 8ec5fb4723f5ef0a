// The built-in dither matrices, generated when the filter is built from
// halftone/matrices/screens.txt by tools/dither_gen.
#pragma once

#include "halftone/dither_set.h"

// The 16 built-in planes, by mode and plane (K, C, M, Y).
extern const DitherPlane g_aBuiltinDither[4][4];
