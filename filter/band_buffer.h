// The band buffer: one band of the page's RGB raster (the device layer makes
// the band as tall as the page), read from the input or the spool file.
#pragma once

#include <cstddef>
#include <cstdint>

// The band buffer: nBandLines rows of nRowBytes RGB bytes.
extern uint8_t* g_pBandBuffer;
// Size of the band buffer in bytes.
extern size_t g_nBandBufferSize;

// Makes g_pBandBuffer hold nRowBytes x nLines bytes. The memory is kept from
// band to band (a page raster is about 100 MB, and mapping it afresh for
// every page copy costs more than converting a text page), so its content is
// whatever the last band left: the caller fills it and clears the rest with
// ClearBandTail. Returns 0, or 1 with a message.
int AllocBandBuffer(int32_t nRowBytes, int32_t nLines);

// Zero-fills the band buffer from byte nFilled to its end (a short read).
void ClearBandTail(size_t nFilled);

// Ends the use of the band buffer for this band; the memory stays reserved.
void FreeBandBuffer();

// Gives the band buffer's memory back (end of the job).
void ReleaseBandBuffer();
