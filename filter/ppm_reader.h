// Reader of the raw PPM ("P6") page headers that precede every page's raster.
#pragma once

#include <cstdio>

// Longest header token; a longer one makes the header malformed.
constexpr int kPpmTokenMax = 70;

// Reads the next page header and stops right after it.
// 0: a well-formed header was read, the raster follows;
// 1: the input ended before any byte of a header;
// -1: the header is malformed or the input ended inside it.
int ReadPpmHeader(FILE* pInput);

// The page size a header gives.
struct PpmHeader {
  int nWidth = 0;
  int nHeight = 0;
};

// The same, also giving the header's page size.
int ReadPpmHeader(FILE* pInput, PpmHeader* pHeader);
