// The coded lines of one page image, kept by page line number: what the
// line coding gave for every line (the planes with ink, their lengths and
// sums) and the coded bytes of those planes. A page that is sent bottom to
// top is coded as it is read and packed from here once it is complete; the
// copies of a page are packed from here too. The bytes live in chunks that
// are kept from page to page, so a page costs what its coded lines take,
// never a copy of the whole store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "raster/line_coding.h"

// Bytes of one chunk of coded bytes; every coded line fits in one.
constexpr size_t kCodedChunkBytes = size_t{1} << 20;

// Where a line's coded bytes are: its chunk and the offset in it.
struct CodedLineAt {
  uint32_t nChunk = 0;
  uint32_t nOffset = 0;
};

struct CodedImage {
  int32_t nLines = 0;                  // lines of the page
  std::vector<CodedLine> aLines;       // by page line; no ink until kept
  std::vector<CodedLineAt> aAt;        // by page line
  std::vector<std::unique_ptr<uint8_t[]>> apChunks;
  size_t nChunk = 0;                   // chunk being filled
  size_t nUsed = 0;                    // bytes used of it
};

// Empties the image for a page of nLines lines (0 .. 65535): every line
// without ink. false when the memory cannot be had.
bool ResetCodedImage(CodedImage* pImage, int32_t nLines);

// Keeps the coded line of page line wLine: its record and, for each plane
// with ink, nLength bytes from pCoded + p * nRoom (kPlanes order). A line
// outside the page, or a plane longer than a chunk, is refused. false then,
// or when the memory cannot be had.
bool KeepCodedLine(CodedImage* pImage, uint16_t wLine, const CodedLine& line,
                   const uint8_t* pCoded, size_t nRoom);

// Keeps a line whose planes' bytes lie one after the other at pBytes
// (nBytes in all, the inked planes in kPlanes order). false as above, or
// when nBytes is not the sum of the inked planes' lengths.
bool KeepPackedLine(CodedImage* pImage, uint16_t wLine, const CodedLine& line,
                    const uint8_t* pBytes, size_t nBytes);

// The coded bytes of the line's planes: apPlanes[p] for each plane with
// ink (null for the others). nLine must be a line of the page.
void CodedLinePlanes(const CodedImage& image, int32_t nLine, const uint8_t* apPlanes[kPlaneCount]);

// Coded bytes of a line: the sum of its inked planes' lengths (a refused
// plane counts none).
size_t CodedLineBytes(const CodedLine& line);
