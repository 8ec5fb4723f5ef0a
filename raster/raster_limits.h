// The widest image line the printer takes. The raster blocks' work area and
// the image stream hold lines up to it; the paper files, the page sources
// and the job reader check a raster against it before a line is coded.
#pragma once

// Pixels of the widest image line.
constexpr int kMaxRasterWidth = 5760;
