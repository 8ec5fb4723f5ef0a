// CUPS raster pages for the printer: the check of each page header against
// the printer's catalogue, the placement of the printer's imaging area on the
// CUPS page, and the reading of one page's
// lines straight into the page buffer as 8-bit RGB.
#pragma once

#include <cups/raster.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/page_source.h"
#include "printer_data/printer_catalog.h"

// Page sizes match by paper size within this many points.
constexpr int32_t kPageSizeTolerance = 2;
// The only resolution the printer's raster has.
constexpr unsigned kRasterDpi = 600;

// Checks a page header before anything is allocated for it: 0 with *ppPaper
// set, or -1 with one message in *psError naming the field, its value and
// what the printer takes.
int CheckPageHeader(const cups_page_header2_t& header, const PrinterCatalog& catalog,
                    const CatalogPaper** ppPaper, std::string* psError);

// Where the printer's raster lies on the CUPS page, in CUPS raster pixels:
// its top left corner, and its size (the paper list's raster size). Parts
// that lie outside the CUPS page are printed white.
struct PagePlacement {
  int32_t nLeft;
  int32_t nTop;
  int32_t nWidth;
  int32_t nHeight;
};

// Renderers differ in what a CUPS page covers: the whole sheet, or only the
// PPD's imageable area. The page's size in pixels tells which (the header's
// Margins field is not trusted): a page the size of the imaging area is
// taken from its corner; any other page is taken as the whole sheet, and
// the printer files' margins are cut off.
PagePlacement PlacePage(const CatalogPaper& paper, const cups_page_header2_t& header);

// Reading the lines of the page whose header was just read and checked, in
// order: the placed part of each CUPS line is copied into the printer's
// raster lines (grey expanded to RGB, the rest white).
struct RasterPageReader {
  cups_raster_t* pRaster = nullptr;
  const cups_page_header2_t* pHeader = nullptr;
  PagePlacement Placement{};
  bool bGrey = false;
  int64_t nFirstColumn = 0;     // raster columns the CUPS line covers
  int64_t nEndColumn = 0;
  uint32_t nLinesRead = 0;      // CUPS lines read so far
  bool bStopped = false;        // the stream ended early, or the job was cancelled
  std::vector<uint8_t> vLine;
};

// Starts reading the page into raster lines of nWidth pixels.
void StartRasterPage(RasterPageReader* pReader, cups_raster_t* pRaster,
                     const cups_page_header2_t& header, const PagePlacement& placement,
                     int32_t nWidth);

// Fills the raster lines in `lines` (lines.nFirstLine onward; they must
// follow the lines filled before), reading CUPS lines as far as they need.
// Lines with no CUPS line are white. The page's last raster line reads the
// rest of the CUPS page too. Reading stops when the stream ends early (then
// *psError tells why) or the job is cancelled (asked before every CUPS
// line); the lines not reached are white.
void ReadRasterLines(RasterPageReader* pReader, const PageBuffer& lines,
                     const CancelCheck* pCancel, std::string* psError);

// Reads every line of the page into one buffer of the whole raster. Returns
// the lines of the CUPS page read: all of them, or fewer when the stream
// ends early or the job is cancelled; *psError then tells why when the
// stream ended.
uint32_t ReadRasterPage(cups_raster_t* pRaster, const cups_page_header2_t& header,
                        const PagePlacement& placement, const PageBuffer& page,
                        const CancelCheck* pCancel, std::string* psError);
