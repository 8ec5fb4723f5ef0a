// The image of a page as a stream of lines. Lines are handed in top to
// bottom of the page image in groups, coded by the worker threads (or at
// once, with one thread) and packed into the planes' raster blocks strictly
// in line order, so the bytes are the same whatever the thread count. The
// stream holds a few groups at a time, never the page. The stream can also
// keep what it codes: the lines of a page sent bottom to top are coded as
// they are read, at the line numbers they will have, kept in a CodedImage
// and packed from there, as are the copies of a page; a line can be coded
// a second time, for the page sent the other way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "raster/coded_image.h"
#include "raster/image_job.h"
#include "raster/line_coding.h"
#include "raster/raster_block.h"
#include "raster/worker_pool.h"

// Lines in one group of work.
constexpr int kStreamGroupLines = 8;
// Most worker threads a stream runs.
constexpr int kMaxStreamThreads = 64;

struct ImageStream;

// One group of lines: where its pixels are, and what coding them gave. The
// coded lines are kept as a raw run (each line's record, then its bytes,
// as WriteRawRun lays them out), which takes what the lines need, not the
// room the densest line could take.
struct LineGroup : WorkItem {
  ImageStream* pStream = nullptr;
  const uint8_t* pFirst = nullptr;   // first line's pixels
  std::ptrdiff_t nStep = 0;          // bytes from one line to the next (negative upward)
  int32_t nLines = 0;
  uint16_t wFirstLine = 0;           // page line of the first line
  bool bNoRoom = false;              // the memory for its coded lines could not be had
  uint8_t* pInput = nullptr;         // the group's own pixels, when read into the stream
  std::vector<uint8_t> abyRaw;       // the coded lines, as a raw run
  size_t nRawBytes = 0;              // bytes of abyRaw used
  bool bInk = false;                 // a line of the group has ink
  // The lines coded for the page sent the other way, when that is kept.
  std::vector<uint8_t> abyOtherRaw;
  size_t nOtherRawBytes = 0;
  bool bOtherInk = false;
};

// Where the stream gathers the groups it keeps into one run: several
// groups a run, as larger runs compress far better.
struct RunBuilder {
  CodedImage* pImage = nullptr;
  std::vector<uint8_t> abyRaw;       // the run's lines so far, as a raw run
  size_t nRawBytes = 0;
  CodedRun Run;                      // its lines' place on the page
  int nGroups = 0;
};

struct ImageStream {
  ImageJob* pImage = nullptr;
  int nThreads = 1;                  // the caller's thread and nThreads - 1 workers
  int32_t nMaxWidth = 0;
  size_t nInputStride = 0;           // bytes of an input line in a group's own pixels
  LineCoding Coding;
  std::array<RasterBlock, kPlaneCount> aBlocks{};
  std::vector<LineScratch> aScratch;   // one per thread; the caller's is the last
  std::vector<std::vector<uint8_t>> aLineCoded;   // one coded line a thread
  // The caller's thread keeps the runs: it compresses them as it packs,
  // and expands them to send them.
  RunCompressorPtr pCompressor;
  // The runs kept, and kept for the other way; the first one's buffer
  // also takes a kept run expanded to be sent.
  std::array<RunBuilder, 2> aBuilders{};
  std::vector<uint8_t> abyRunPacked;       // a run compressed
  std::vector<CodedLine> aRunLines;         // the lines of the run being sent
  std::vector<const uint8_t*> apRunBytes;   // and where their bytes start
  std::vector<std::unique_ptr<LineGroup>> aGroups;
  // Room for the pixels of the groups read into the stream: enough for
  // every thread and the group being filled, fewer than the groups, which
  // give theirs back once coded.
  std::vector<std::vector<uint8_t>> aInputs;
  std::vector<uint8_t*> apFreeInputs;
  std::vector<WorkItem*> apHolding;  // the groups with the workers that hold pixels
  size_t nNextGroup = 0;             // group to fill next
  size_t nNextPacked = 0;            // oldest group not yet packed
  uint16_t wNextLine = 0;            // page line of the next line handed in
  int nLineStep = 1;                 // -1: the lines handed in count down
  CodedImage* pKeep = nullptr;       // keeps the coded lines, in runs of a few groups
  CodedImage* pKeepOther = nullptr;  // keeps them coded for the other way
  bool bKeepFailed = false;          // a line could not be kept
  bool bOpen = false;                // an image is being sent
  bool bKeeping = false;             // lines are coded and kept, not sent
  bool bStopped = false;             // cancelled, or a coder refused a line
  int nStatus = 0;                   // -1 once a coder refused a line
  WorkerPool Pool;

  ImageStream() = default;
  ImageStream(const ImageStream&) = delete;
  ImageStream& operator=(const ImageStream&) = delete;
};

// Sets the stream up for images of up to nMaxWidth pixels (at most
// kMaxRasterWidth) with nThreads threads (1 .. kMaxStreamThreads): the
// caller's and nThreads - 1 workers (fewer when the system has no more).
// 0, or 1 when memory cannot be had.
int OpenImageStream(ImageStream* pStream, int32_t nMaxWidth, int nThreads);

// Stops the workers; nothing more is sent.
void CloseImageStream(ImageStream* pStream);

// Starts the image of the page in pImage, nWidth pixels wide: loads the
// job's colour table and writes the image header unless pImage->bImageOpen
// says it is written. 0, or 1 when the width is outside the work area
// (nothing is written then, and every line handed in is dropped).
int BeginStreamImage(ImageStream* pStream, ImageJob* pImage, int32_t nWidth);

// The buffer of the next group: *ppLines gets room for kStreamGroupLines
// lines, *pnStride their distance. Fill some and hand them in with
// SendStreamLines.
void NextStreamLines(ImageStream* pStream, uint8_t** ppLines, size_t* pnStride);
// Hands in the first nLines lines of that buffer.
int SendStreamLines(ImageStream* pStream, int32_t nLines);

// Waits for every line handed in, packs it, writes the blocks still open.
// Returns 0, or -1 when a coder refused a line (the lines after it were
// dropped). A cancelled image writes no open block.
int EndStreamImage(ImageStream* pStream);

// Forgets the image: waits for the workers, packs and writes nothing more.
void DropStreamImage(ImageStream* pStream);

// Has the image begun by BeginStreamImage also keep every line handed in:
// pKeep at its page line, and, unless pKeepOther is null, coded once more
// at the line it has when the page is sent the other way (the page's last
// line less its line) into pKeepOther. Both must be reset to the page's
// lines and outlive EndStreamImage.
void KeepStreamLines(ImageStream* pStream, CodedImage* pKeep, CodedImage* pKeepOther);

// True when a line of the image could not be kept (the memory could not
// be had); said until the next image begins.
bool StreamKeepFailed(const ImageStream* pStream);

// Starts coding the lines of the page in pImage, nWidth pixels wide,
// without sending them: the first line handed in is page line wFirstLine,
// the next ones count down (nLineStep -1) or up (1); they are kept as
// KeepStreamLines says. Loads the colour table; writes nothing. 0, or 1
// when the width is outside the work area (every line handed in is
// dropped). EndStreamImage waits for the lines and returns 0, or 1 when a
// line could not be kept (the memory could not be had).
int BeginStreamKeep(ImageStream* pStream, ImageJob* pImage, int32_t nWidth, uint16_t wFirstLine,
                    int nLineStep, CodedImage* pKeep, CodedImage* pKeepOther);

// Sends every line of the kept image, top line first, as the image of the
// page: the image header, each line packed into the blocks, the blocks
// still open. 0, or -1 when a coder refused a line or a kept run does not
// expand to its lines (the lines after it are dropped). A cancelled job
// stops after the current line.
int SendCodedImage(ImageStream* pStream, ImageJob* pImage, int32_t nWidth,
                   const CodedImage& image);
