// What the image band driver reads and keeps for one job: the output sink,
// the colour state, the work area and line buffers, the page's image
// geometry and direction, and the cancellation check.
#pragma once

#include <cstdint>

#include "colour/colour_state.h"
#include "raster/cancel_check.h"

struct PclSink;

// Band driver work area: the packed plane lines, then one block per plane.
constexpr int kBlockAreaSize = 0x28700;

// byPageFlip bits.
constexpr uint8_t kFlipTurned = 0x01;
constexpr uint8_t kFlipBottomUp = 0x02;

// The converted line as runs, read by the screener.
struct LineBuffers {
  uint8_t* pLineK = nullptr;
  uint8_t* pLineC = nullptr;
  uint8_t* pLineM = nullptr;
  uint8_t* pLineY = nullptr;
  uint16_t* pRunTable = nullptr;   // run lengths
  int32_t nRunCount = 0;
};

struct ImageJob {
  PclSink* pSink;              // where the job's bytes go
  ColorState Color;
  int16_t nTonerSaveSlot;      // 2 with toner save (chooses the colour table)
  int16_t nMediaCode;          // media code on the wire (Glossy has its table)
  uint8_t bCollate;
  int32_t nPageCopies;
  uint8_t byPageFlip;          // kFlip* bits of the current page
  uint8_t* pBlockArea;         // kBlockAreaSize bytes, zero-filled
  LineBuffers Lines;
  int16_t nSourceLines;        // image height the printer is told
  uint32_t bImageOpen;         // the current page's image header is written
  CancelCheck Cancel;          // asked after every line
};
