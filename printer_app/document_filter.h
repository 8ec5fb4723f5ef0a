// Documents the application renders itself: PDF and PostScript through
// Ghostscript, run as a child at 600 dpi on the job's page size, its PPM
// pages fed to the same raster path as PAPPL's own formats.
#pragma once

#include <pappl/pappl.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The MIME filter callback (PAPPL's filter for application/pdf and
// application/postscript).
bool PrintDocumentWithGhostscript(pappl_job_t* pJob, pappl_device_t* pDevice, void* pData);

// The renderer's command line for a document: no shell, the file name after
// "-f" so that no part of it is read as an option. bGrey: 8-bit grey pages,
// else RGB. Sizes in points. nFirstPage to nLastPage: the pages to render,
// as PAPPL's print options give them (1 to INT_MAX: all).
std::vector<std::string> GhostscriptArgs(const char* pszFile, bool bGrey, int nWidthPoints,
                                         int nLengthPoints, unsigned nFirstPage = 1,
                                         unsigned nLastPage = INT_MAX);

// A PPM (P6) or PGM (P5) page header of 8-bit samples.
struct PnmHeader {
  bool bGrey = false;
  uint32_t nWidth = 0;
  uint32_t nHeight = 0;
};

// Reads the next page header: 1 a page, 0 the stream ended before one,
// -1 malformed (*psError says how). Sizes above nMaxSide are malformed.
int ReadPnmHeader(FILE* pFile, uint32_t nMaxSide, PnmHeader* pHeader, std::string* psError);
