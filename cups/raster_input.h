// CUPS raster pages for the printer: the check of each page header against
// the printer's catalogue, the placement of the printer's imaging area on the
// CUPS page, and the reading of one page's
// lines straight into the page buffer as 8-bit RGB.
#pragma once

#include <cups/raster.h>

#include <cstddef>
#include <cstdint>
#include <string>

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

// Reads every line of the page whose header was just read and checked,
// copying the placed part into the page (grey expanded to RGB, the rest
// white). Returns the lines of the CUPS page read: all of them, or fewer
// when the stream ends early or the job is cancelled (asked after every
// line); *psError then tells why when the stream ended.
uint32_t ReadRasterPage(cups_raster_t* pRaster, const cups_page_header2_t& header,
                        const PagePlacement& placement, const PageBuffer& page,
                        const CancelCheck* pCancel, std::string* psError);
