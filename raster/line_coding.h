// The work of one image line: its RGB pixels converted to CMYK runs,
// screened into plane lines, and each inked plane line coded. Lines are
// independent of each other, so any thread may take any line: what a line
// reads besides its pixels stays fixed for the page (LineCoding), and what
// it writes is its own (LineScratch, CodedLine and the coded bytes).
#pragma once

#include <cstdint>
#include <vector>

#include "raster/plane_layout.h"

struct ColorState;

// What every line of a page is coded with.
struct LineCoding {
  const ColorState* pColor = nullptr;
  int32_t nWidth = 0;          // pixels of a line
  uint16_t wLineBytes = 0;     // bytes of one plane line
  bool bFine = false;
  bool bColor = false;
  int32_t nCodedRoom = 0;      // room for one coded plane line
};

// One thread's buffers: the line's runs and its plane lines.
struct LineScratch {
  std::vector<uint8_t> abyRunValues;   // C, M, Y, K values of the runs
  std::vector<uint16_t> awRunLengths;
  std::vector<uint8_t> abyPlaneLines;  // C, M, Y, K plane lines (or K alone)
};

// A coded line: the planes with ink, and per plane (in kPlanes order) the
// length of its coded bytes, -1 when the coder refused it, and the 8-bit sum
// of those bytes.
struct CodedLine {
  uint8_t byFlags = 0;
  int32_t anLength[kPlaneCount] = {};
  uint8_t abySum[kPlaneCount] = {};
};

// Room for one coded plane line of nWidth pixels in the class: the coder's
// bound, rounded up to a multiple of 4.
int32_t CodedLineRoom(int32_t nWidth, bool bFine);

// Sets the coding up for lines of nWidth pixels (at most
// kMaxRasterWidth).
LineCoding MakeLineCoding(const ColorState* pColor, int32_t nWidth);

// Sizes the scratch for lines of up to nMaxWidth pixels. false when the
// memory cannot be had.
bool PrepareLineScratch(LineScratch* pScratch, int32_t nMaxWidth);

// True when every byte of the line is 0xFF: a white line, which the
// converter finds to be one white run and which sends nothing.
bool IsWhiteLine(const uint8_t* pLine, size_t nBytes);

// Codes the line of pixels at pRgb (3 bytes a pixel), page line wLine, into
// *pLine and the coded bytes of plane p at pCoded + p * nCodedRoom.
void CodeImageLine(const LineCoding& coding, LineScratch* pScratch, const uint8_t* pRgb,
                   uint16_t wLine, CodedLine* pLine, uint8_t* pCoded);
