// libcups page headers (CUPS and PWG raster) for the printer: the check of
// each header against the printer's catalogue before anything is allocated
// for its page, and the placement of its raster on the printer's raster.
#pragma once

#include <cups/raster.h>

#include <string>

#include "printer_data/printer_catalog.h"
#include "raster_page/page_placement.h"

// Checks a page header before anything is allocated for it: 0 with *ppPaper
// set, or -1 with one message in *psError naming the field, its value and
// what the printer takes.
int CheckPageHeader(const cups_page_header2_t& header, const PrinterCatalog& catalog,
                    const CatalogPaper** ppPaper, std::string* psError);

// The header's geometry: cupsPageSize (PageSize when it holds no size), and
// cupsImagingBBox (ImagingBoundingBox when it holds no box). Margins is not
// used: renderers give the PPD's margins there, whatever their raster covers.
RasterGeometry GeometryFromHeader(const cups_page_header2_t& header);

// The placement of a checked page (PlaceRaster on the header's geometry):
// *psWarning says what was not used, empty when nothing. A header that
// fails PlaceRaster's own checks is placed from the sheet's corner, with
// the reason as the warning.
PagePlacement PlacePage(const CatalogPaper& paper, const cups_page_header2_t& header,
                        std::string* psWarning, RasterCover* pCover = nullptr);

// True for the grey colour spaces the printer takes (W, sW).
bool IsGreyHeader(const cups_page_header2_t& header);
