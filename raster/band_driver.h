// The image band driver: sends a band of lines the caller keeps in memory
// (a whole page, top to bottom or bottom to top) through the image stream.
#pragma once

#include <cstdint>

#include "raster/band_desc.h"
#include "raster/image_job.h"
#include "raster/raster_limits.h"

struct ImageStream;

// Widest band the work area holds.
constexpr int kMaxBandWidth = kMaxRasterWidth;

// Sends the band's lines as one image part: the image header first when
// the page has none yet, the blocks still open written at the end. Returns
// the band's source lines, or -1 when a coder refused a line. A cancelled
// job stops after the current line.
int WriteImageBand(ImageStream* pStream, ImageJob* pImage, const BandDesc* pBand,
                   const BandRect* prcPage, const BandRect* prcSource);
