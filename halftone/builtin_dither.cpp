// Access to the built-in dither matrices for the dither set, tools and tests.
#include "halftone/builtin_dither.h"

// The plane handed out for a mode or plane that does not exist: no data.
static const DitherPlane g_EmptyDitherPlane = {};

const DitherPlane& GetBuiltinDitherPlane(int nMode, int nPlane) {
  if (nMode < 0 || nMode > 3 || nPlane < 0 || nPlane > 3) return g_EmptyDitherPlane;
  return g_aBuiltinDither[nMode][nPlane];
}
