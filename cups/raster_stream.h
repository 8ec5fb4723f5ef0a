// A CUPS raster stream as the CUPS filter reads it. libcups reads the sync
// word and every page header (each version and byte order of CUPS raster,
// PWG raster, Apple raster), through a window that lets it take the bytes of
// one header and no more; the pixel lines are decoded here, each straight
// into its place on the printer's raster (raster_page/page_placement.h):
// no line buffer in between, no copy of a line once it is decoded. The
// decoding is libcups's, byte for byte, on every stream, broken ones too.
#pragma once

#include <cups/raster.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster_page/page_placement.h"

// Reads up to nBytes into pBuffer: the bytes read, 0 at the end of the
// input, -1 on an error.
using RasterReadFn = ssize_t (*)(void* pContext, uint8_t* pBuffer, size_t nBytes);
// Reads up to the vectors' bytes into them in turn, as readv does: the
// bytes read, 0 at the end of the input, -1 on an error.
using RasterReadvFn = ssize_t (*)(void* pContext, const iovec* pVectors, int nVectors);

struct CupsRasterStream {
  RasterReadFn pfnRead = nullptr;
  RasterReadvFn pfnReadv = nullptr;  // when set, uncompressed lines are read in place
  void* pContext = nullptr;
  int fd = -1;                       // the input of OpenRasterStream (not closed here)
  cups_raster_t* pRaster = nullptr;  // libcups: the sync word and the page headers
  std::vector<uint8_t> vInput;       // input read ahead: vInput[nPos, nEnd)
  size_t nPos = 0;
  size_t nEnd = 0;
  bool bInputEnded = false;          // the input ended or failed
  size_t nWindow = 0;                // bytes libcups may take now
  size_t nHeaderBytes = 0;           // one page header in the stream
  bool bCompressed = false;

  // The page whose lines are read (StartPageLines).
  uint32_t nBytesPerPixel = 0;       // 3 (RGB) or 1 (grey)
  uint32_t nPixels = 0;              // pixels of a stream line
  uint32_t nLinesLeft = 0;           // stream lines of the page not yet read
  uint32_t nRepeats = 0;             // lines still to take the repeated line
  bool bLineFailed = false;          // a line ended with the input: no more lines
  bool bGrey = false;
  int32_t nLeft = 0;                 // the placement: the stream pixel of column 0
  int32_t nWidth = 0;                // printer's raster pixels of a placed line
  int64_t nFirst = 0;                // placed columns [nFirst, nEnd) have stream pixels
  int64_t nEndColumn = 0;
  std::vector<uint8_t> vRepeat;      // a line the stream gives several times, placed

  CupsRasterStream() = default;
  CupsRasterStream(const CupsRasterStream&) = delete;
  CupsRasterStream& operator=(const CupsRasterStream&) = delete;
  ~CupsRasterStream();
};

// Opens a stream on a file descriptor, or on read functions: 0, or -1 when
// the input does not begin as CUPS raster. With a scatter read (a
// descriptor has readv), the pixels of uncompressed RGB lines are read
// straight into their place on the line, not through the read-ahead.
int OpenRasterStream(CupsRasterStream* pStream, int fd);
int OpenRasterStreamIO(CupsRasterStream* pStream, RasterReadFn pfnRead, void* pContext,
                       RasterReadvFn pfnReadv = nullptr);

// Reads the next page header (cupsRasterReadHeader2): true, or false at the
// end of the stream or on a header libcups refuses.
bool ReadRasterHeader(CupsRasterStream* pStream, cups_page_header2_t* pHeader);

// Starts the lines of the page whose header was just read, placed as
// `placement` says: 0, or -1 when the header is not of 8-bit chunked RGB or
// grey (CheckPageHeader refuses those first).
int StartPageLines(CupsRasterStream* pStream, const cups_page_header2_t& header,
                   const PagePlacement& placement);

// Reads the page's next stream line into pOut, placed (placement.nWidth RGB
// pixels: the placed part of the line, grey expanded to RGB, white where
// the line does not reach), or past it with pOut null. False when the page
// has no more lines, or the input ended within the line (then every later
// call is false too, and pOut holds nothing of use).
bool ReadPlacedLine(CupsRasterStream* pStream, uint8_t* pOut);

// Reads up to nLines of the page's next stream lines, placed as
// ReadPlacedLine does, at pFirst and each nStride bytes on: the lines read
// whole. Fewer than asked when the page has no more lines, or the input
// ended within the line after them (then every later call reads none). An
// uncompressed stream with a scatter read takes them in one read where the
// input has them.
uint32_t ReadPlacedLines(CupsRasterStream* pStream, uint8_t* pFirst, size_t nStride, uint32_t nLines);
