// Test pages drawn from code: colour patches, ramps, fine lines, text-like
// strokes and photo-like areas, as 8-bit RGB rasters for the filter.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum class ChartKind : uint8_t {
  Chart,    // all of the below in one page: patches, ramps, lines, strokes, photo
  Patches,  // a grid of flat colour patches
  Ramps,    // grey and colour ramps
  Lines,    // fine lines of 1 to 8 pixels in several colours
  Text,     // mostly white, black text-like strokes
  Photo,    // a smooth picture in which every pixel differs from its left neighbour
};

// Kind by name ("chart", "patches", "ramps", "lines", "text", "photo");
// false when the name is unknown.
bool ParseChartKind(const std::string& sName, ChartKind* pKind);

// Draws a page of nWidth x nHeight pixels (3 bytes each, rows top to bottom)
// into pabyRgb. nSeed varies the text and the photo between pages.
void DrawChartPage(ChartKind kind, int nWidth, int nHeight, uint32_t nSeed,
                   std::vector<uint8_t>* pabyRgb);

// Writes one page as a binary PPM ("P6", maxval 255) to the stream; 0 or -1.
int WritePpmPage(std::FILE* pFile, int nWidth, int nHeight, const std::vector<uint8_t>& abyRgb);
