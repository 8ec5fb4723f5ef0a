// The image band driver: converts, screens and codes every line of a band
// and sends the coded lines as raster blocks, one ReadImage per block.
#pragma once

#include <cstdint>

#include "raster/band_desc.h"
#include "raster/image_job.h"

// Widest band the work area holds.
constexpr int kMaxBandWidth = 5760;

// Sends the band's lines; returns the band's source lines, or -1 when a
// coder refused a line. A cancelled job stops after the current line.
int WriteImageBand(ImageJob* pImage, const BandDesc* pBand, const BandRect* prcPage,
                   const BandRect* prcSource);
