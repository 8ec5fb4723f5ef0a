// CUPS raster pages for the printer: the reading of one page's lines
// straight into the page buffer as 8-bit RGB, placed as the page header says
// (raster_page/page_header.h checks and places the header; the stream
// decodes each line into its place, cups/raster_stream.h).
#pragma once

#include <cups/raster.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "cups/raster_stream.h"
#include "pipeline/page_source.h"
#include "printer_data/printer_catalog.h"
#include "raster_page/page_header.h"

// Reading the lines of the page whose header was just read and checked, in
// order: the placed part of each CUPS line is decoded into the printer's
// raster lines (grey expanded to RGB, the rest white).
struct RasterPageReader {
  CupsRasterStream* pStream = nullptr;
  const cups_page_header2_t* pHeader = nullptr;
  PagePlacement Placement{};
  uint32_t nLinesRead = 0;      // CUPS lines read so far
  bool bStopped = false;        // the stream ended early, or the job was cancelled
  bool bStarted = false;        // the stream reads the page's lines
};

// Starts reading the page.
void StartRasterPage(RasterPageReader* pReader, CupsRasterStream* pStream,
                     const cups_page_header2_t& header, const PagePlacement& placement);

// Fills the raster lines in `lines` (lines.nFirstLine onward; they must
// follow the lines filled before, and be as wide), reading CUPS lines as
// far as they need. Lines with no CUPS line are white. The page's last raster line reads the
// rest of the CUPS page too. Reading stops when the stream ends early (then
// *psError tells why) or the job is cancelled (asked before every CUPS
// line read past and every run of lines read together); the lines not
// reached are white.
void ReadRasterLines(RasterPageReader* pReader, const PageBuffer& lines,
                     const CancelCheck* pCancel, std::string* psError);

// Reads every line of the page into one buffer of the whole raster. Returns
// the lines of the CUPS page read: all of them, or fewer when the stream
// ends early or the job is cancelled; *psError then tells why when the
// stream ended.
uint32_t ReadRasterPage(CupsRasterStream* pStream, const cups_page_header2_t& header,
                        const PagePlacement& placement, const PageBuffer& page,
                        const CancelCheck* pCancel, std::string* psError);
