// The PPM page source: pages as binary PPM ("P6") images back to back. A
// page whose header gives the job's raster size is read straight into the
// job's line buffers; a page of another size is read by its own size and
// fitted to the raster, centred, with one warning per job.
#pragma once

#include <cstdio>
#include <vector>

#include "pipeline/page_source.h"
#include "raster/raster_limits.h"

// Largest page a header may give: kMaxRasterWidth pixels wide, and the most
// lines a page has.
constexpr int kMaxPpmHeight = 32767;

struct PpmSource {
  FILE* pInput = nullptr;
  int nPage = 0;             // pages begun, from 1
  int nWidth = 0;            // size of the current page's raster
  int nHeight = 0;
  bool bWarned = false;      // the size warning was printed
  // A page of another size: its lines read so far, and the line that was
  // read ahead to learn whether the page has any byte at all.
  int nLinesRead = 0;
  bool bAhead = false;
  bool bEnded = false;       // the input ended within the page
  std::vector<uint8_t> abyLine;
};

// A source reading pInput, which stays the caller's.
void InitPpmSource(PpmSource* pPpm, FILE* pInput);
PageSource MakePpmPageSource(PpmSource* pPpm);
