// The colour state of a job: what the line converter, the colour tables and
// the screeners read for every line.
#pragma once

#include <cstdint>

struct DitherSet;
struct ColourCell;

// Sizes of the colour area: colour table and tone curves.
constexpr int kColorAreaSize = 41272;        // colour table + tone curves
constexpr int kToneCurvesOffset = 40504;     // tone curves inside the colour area
constexpr int kColorTableNodes = 4913;       // 17 x 17 x 17
constexpr int kColorTableBytes = kColorTableNodes * 8;
constexpr int kToneCurvesBytes = 768;

// Colour-matching modes of the colour tables (ColorState::nMatchingMode).
// A monochrome job has None.
enum class MatchingMode : uint16_t { Normal = 0, Vivid = 3, None = 4 };

struct ColorState {
  uint16_t bColor;             // 1 four planes, 0 monochrome
  int16_t nBrightnessAdj;
  int16_t nContrastAdj;
  int16_t nBlueAdj;
  int16_t nGreenAdj;
  int16_t nRedAdj;
  int16_t nSaturationAdj;
  uint16_t nMatchingMode;      // a MatchingMode
  uint16_t bFineClass;         // 1 for the 2400 dpi class
  uint16_t bImpGray;
  uint16_t bEnhanceBlack;
  uint16_t bKOnlyBlack;
  uint8_t bCurvesActive;
  uint8_t byBlackC;
  uint8_t byBlackM;
  uint8_t byBlackY;
  uint8_t byBlackK;
  uint8_t* pColorTable;        // 4913 nodes x 8 bytes, or the 256-byte mono table
  uint8_t* pToneCurves;        // 768 bytes: R, G, B curves
  uint8_t bTableLoaded;        // the colour table of the job is in pColorTable
  const DitherSet* pDitherSet; // the job's screens (halftone/dither_set.h), owned by the job
  // The colour table cell by cell for the vector converters
  // (BuildColourCells in colour/cmyk_convert.h), kColourCells cells owned by
  // the job, or null; LoadColorTable fills them and sets bCellsBuilt when it
  // loads a whole colour table. Without them the converters build the cells
  // for each line.
  ColourCell* pColourCells = nullptr;
  uint8_t bCellsBuilt = 0;
};
