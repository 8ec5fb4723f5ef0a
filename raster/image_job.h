// What the image stream reads and keeps for one job: the output sink,
// the colour state, the work area of the blocks, the page's image geometry
// and direction, and the cancellation check. The lines' own buffers belong
// to the image stream, one set per thread.
#pragma once

#include <cstdint>

#include "colour/colour_state.h"
#include "raster/cancel_check.h"

struct PclSink;

// The raster blocks' work area: one block per plane (kPlanes' offsets).
constexpr int kBlockAreaSize = 0x28700;

// PageCopies of every page: the copies are made on the host, each page
// asks the printer for one.
constexpr uint32_t kPageCopies = 1;

// byPageFlip bits.
constexpr uint8_t kFlipTurned = 0x01;
constexpr uint8_t kFlipBottomUp = 0x02;

struct ImageJob {
  PclSink* pSink;              // where the job's bytes go
  ColorState Color;
  int16_t nTonerSaveSlot;      // 2 with toner save (chooses the colour table)
  int16_t nMediaCode;          // media code on the wire (Glossy has its table)
  uint8_t byPageFlip;          // kFlip* bits of the current page
  uint8_t* pBlockArea;         // kBlockAreaSize bytes, zero-filled
  int16_t nSourceLines;        // image height the printer is told
  uint32_t bImageOpen;         // the current page's image header is written
  CancelCheck Cancel;          // asked after every line
};
