// The coded lines of one page image, kept for sending later: a page that is
// sent bottom to top is coded as it is read and packed from here once it is
// complete, and the copies of a page are packed from here. The lines are
// kept in runs: up to a hundred and some lines each, a run its lines'
// records (the planes with ink, their lengths and sums) and coded bytes,
// compressed once more as a whole, which takes a dense page's coded lines
// to about a quarter. Runs live in chunks that are kept from page to page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "raster/line_coding.h"

// Bytes of one chunk of runs; a run larger than that has a chunk of its own.
constexpr size_t kCodedChunkBytes = size_t{256} << 10;

// Lines of the page that are coded and kept together: nLines lines from
// page line wFirstLine, on page lines that count up (nStep 1) or down (-1).
// nRawBytes is what they take as records and bytes, nPackedBytes as kept
// (0 with nRawBytes 0: every line without ink).
struct CodedRun {
  uint16_t wFirstLine = 0;
  int16_t nStep = 1;
  uint16_t nLines = 0;
  uint32_t nRawBytes = 0;
  uint32_t nPackedBytes = 0;
  uint32_t nChunk = 0;
  uint32_t nOffset = 0;
};

struct CodedImage {
  int32_t nLines = 0;                  // lines of the page
  std::vector<CodedRun> aRuns;         // in the order they were kept
  std::vector<std::unique_ptr<uint8_t[]>> apChunks;
  std::vector<size_t> anChunkSize;     // bytes of each chunk
  size_t nChunk = 0;                   // chunk being filled
  size_t nUsed = 0;                    // bytes used of it
};

// Empties the image for a page of nLines lines (0 .. 65536): every line
// without ink until a run says otherwise. false for a count out of range.
bool ResetCodedImage(CodedImage* pImage, int32_t nLines);

// Bytes a run of nLines lines, each at most nCodedRoom bytes a plane, takes
// as records and bytes at most.
size_t RawRunBound(int32_t nLines, int32_t nCodedRoom);

// Writes the lines' records and coded bytes (plane p of line i at pCoded +
// (i * kPlaneCount + p) * nRoom) one after the other into pRaw, which has
// room for RawRunBound; returns the bytes written.
size_t WriteRawRun(const CodedLine* aLines, int32_t nLines, const uint8_t* pCoded, size_t nRoom,
                   uint8_t* pRaw);

// Keeps a run: its lines' place on the page, and nPackedBytes as kept (a
// run compressed with PackRun, or nothing for lines without ink). false for
// lines outside the page, or when the memory cannot be had.
bool KeepCodedRun(CodedImage* pImage, const CodedRun& run, const uint8_t* pPacked);

// The kept bytes of a run.
const uint8_t* CodedRunBytes(const CodedImage& image, const CodedRun& run);

// One thread's compressor and decompressor of runs.
struct RunCompressor;
struct RunCompressorFree {
  void operator()(RunCompressor* p) const;
};
using RunCompressorPtr = std::unique_ptr<RunCompressor, RunCompressorFree>;
RunCompressorPtr NewRunCompressor();

// Room the packed form of nRawBytes may take.
size_t PackedRunBound(size_t nRawBytes);
// Compresses nRaw bytes into pPacked (nRoom bytes): the packed size, or 0
// when that fails.
size_t PackRun(RunCompressor* pCompressor, const uint8_t* pRaw, size_t nRaw, uint8_t* pPacked,
               size_t nRoom);
// Expands a run's packed bytes into pRaw (run.nRawBytes of room): true when
// they give exactly run.nRawBytes.
bool UnpackRun(RunCompressor* pCompressor, const CodedRun& run, const uint8_t* pPacked,
               uint8_t* pRaw);

// Reads the lines of a run's raw bytes back: for each of the run's lines,
// in the order kept, its record into aLines[i] and the start of its planes'
// bytes into apBytes[i] (the inked planes one after the other). false when
// the bytes are not nLines lines of records and bytes exactly.
bool ReadRawRun(const uint8_t* pRaw, size_t nRaw, int32_t nLines, int32_t nCodedRoom,
                CodedLine* aLines, const uint8_t** apBytes);
