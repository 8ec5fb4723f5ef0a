// The image stream: groups of lines go round a ring. The caller fills a
// group, hands it to the workers and goes on with the next; the oldest
// group is packed into the raster blocks as soon as it is done, or when its
// place in the ring is needed again, the caller coding queued groups itself
// while it waits. Only the caller's thread packs and writes, so blocks
// leave in line order.
#include "raster/image_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "colour/colour_table.h"
#include "pclxl/pclxl_sink.h"
#include "pclxl/pclxl_writers.h"
#include "raster/raster_limits.h"

namespace {

// Bytes per pixel of the RGB lines.
constexpr int kPixelStep = 3;

// Number of values in the PlaneDescriptors array.
constexpr int kPlaneDescriptorCount = 23;

void WriteImageHeader(ImageJob* pImage, const std::array<RasterBlock, kPlaneCount>& aBlocks,
                      uint16_t wPaddedWidth) {
  const bool bFine = pImage->Color.bFineClass != 0;
  const uint16_t wSourceLines = static_cast<uint16_t>(pImage->nSourceLines);

  std::array<uint16_t, kPlaneDescriptorCount> awDescriptors{};
  awDescriptors[0] = 0;
  awDescriptors[1] = 3;
  awDescriptors[2] = pImage->Color.bColor ? 1 : 0;
  for (const RasterBlock& block : aBlocks) {
    const int nBase = 3 + 5 * block.byPlane;
    awDescriptors[nBase] = 1;
    awDescriptors[nBase + 1] = 5;
    awDescriptors[nBase + 2] = block.byPlane;
    awDescriptors[nBase + 3] = block.pStart[1];
    awDescriptors[nBase + 4] = static_cast<uint16_t>(block.pStart[2] * 256 + block.pStart[3]);
  }

  WriteColorMappingAttr(pImage->pSink, 0);
  WriteColorDepthAttr(pImage->pSink, bFine ? 1 : 0);
  WriteSourceWidthAttr(pImage->pSink, wPaddedWidth);
  WriteSourceHeightAttr(pImage->pSink, wSourceLines);
  WriteDestinationSizeAttr(pImage->pSink, wPaddedWidth, wSourceLines);
  WritePlaneDescriptorsAttr(pImage->pSink, awDescriptors.data(), kPlaneDescriptorCount);
  WritePageCopiesAttr(pImage->pSink, kPageCopies);
  WriteBeginImage(pImage->pSink);
}

// Page line of the group's line i, and of the same line on the page sent
// the other way.
uint16_t GroupLine(const ImageStream* pStream, const LineGroup& group, int32_t i) {
  return static_cast<uint16_t>(group.wFirstLine + pStream->nLineStep * i);
}
uint16_t OtherLine(const ImageStream* pStream, uint16_t wLine) {
  return static_cast<uint16_t>(pStream->pKeepOther->nLines - 1 - wLine);
}

// Makes *pBuffer at least nSize bytes, taking no more than that (resize
// alone may double it): false when the memory cannot be had.
bool GrowBuffer(std::vector<uint8_t>* pBuffer, size_t nSize) {
  if (pBuffer->size() >= nSize) return true;
  try {
    pBuffer->reserve(nSize);
    pBuffer->resize(nSize);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Room in a group's raw run for one more coded line: grown as the lines
// need it, never past what a whole group of the densest lines takes.
bool RoomForLine(std::vector<uint8_t>* pRaw, size_t nUsed, int32_t nCodedRoom) {
  const size_t nLine = RawRunBound(1, nCodedRoom);
  if (pRaw->size() >= nUsed + nLine) return true;
  const size_t nMost = RawRunBound(kStreamGroupLines, nCodedRoom);
  size_t nSize = pRaw->size() + pRaw->size() / 2;
  if (nSize < nUsed + nLine) nSize = nUsed + nLine;
  if (nSize > nMost && nMost >= nUsed + nLine) nSize = nMost;
  return GrowBuffer(pRaw, nSize);
}

// Codes one line at page line wLine and appends it to the raw run in
// *pRaw: false when the room cannot be had.
bool CodeGroupLine(const LineCoding& coding, LineScratch* pScratch, uint8_t* pLineCoded,
                   const uint8_t* pRgb, uint16_t wLine, std::vector<uint8_t>* pRaw,
                   size_t* pnUsed, bool* pbInk) {
  CodedLine line;
  CodeImageLine(coding, pScratch, pRgb, wLine, &line, pLineCoded);
  if (!RoomForLine(pRaw, *pnUsed, coding.nCodedRoom)) return false;
  *pnUsed += WriteRawRun(&line, 1, pLineCoded, static_cast<size_t>(coding.nCodedRoom),
                         pRaw->data() + *pnUsed);
  if (line.byFlags != 0) *pbInk = true;
  return true;
}

void RunGroup(WorkItem* pItem, int nWorker) {
  LineGroup* pGroup = static_cast<LineGroup*>(pItem);
  ImageStream* pStream = pGroup->pStream;
  const LineCoding& coding = pStream->Coding;
  LineScratch* pScratch = &pStream->aScratch[static_cast<size_t>(nWorker)];
  uint8_t* pLineCoded = pStream->aLineCoded[static_cast<size_t>(nWorker)].data();
  pGroup->nRawBytes = pGroup->nOtherRawBytes = 0;
  pGroup->bInk = pGroup->bOtherInk = false;
  pGroup->bNoRoom = false;
  for (int32_t i = 0; i < pGroup->nLines; ++i) {
    const uint8_t* pRgb = pGroup->pFirst + pGroup->nStep * i;
    const uint16_t wLine = GroupLine(pStream, *pGroup, i);
    if (!CodeGroupLine(coding, pScratch, pLineCoded, pRgb, wLine, &pGroup->abyRaw,
                       &pGroup->nRawBytes, &pGroup->bInk) ||
        (pStream->pKeepOther != nullptr &&
         !CodeGroupLine(coding, pScratch, pLineCoded, pRgb, OtherLine(pStream, wLine),
                        &pGroup->abyOtherRaw, &pGroup->nOtherRawBytes, &pGroup->bOtherInk))) {
      pGroup->bNoRoom = true;
      return;
    }
  }
}

// The lines handed in can no longer be sent: the image stops, as when a
// coder refused a line.
void StopBadRun(ImageStream* pStream) {
  pStream->nStatus = -1;
  pStream->bStopped = true;
}

// Where the planes with ink of a line read back from a raw run start: one
// after the other from pBytes.
void PlanesOf(const CodedLine& line, const uint8_t* pBytes, const uint8_t* apPlanes[kPlaneCount]) {
  for (int p = 0; p < kPlaneCount; ++p) {
    apPlanes[p] = nullptr;
    if ((line.byFlags & kPlanes[p].byFlag) == 0) continue;
    apPlanes[p] = pBytes;
    if (line.anLength[p] > 0) pBytes += line.anLength[p];
  }
}

// Packs one coded line into the blocks as page line wLine and asks whether
// the job is cancelled. false once the stream has stopped.
bool PackLine(ImageStream* pStream, const CodedLine& line, const uint8_t* const apPlanes[kPlaneCount],
              uint16_t wLine) {
  ImageJob* pImage = pStream->pImage;
  for (int p = 0; p < kPlaneCount; ++p) {
    RasterBlock& block = pStream->aBlocks[static_cast<size_t>(p)];
    if (line.byFlags & kPlanes[p].byFlag) {
      if (AppendCodedLine(pImage->pSink, &block, apPlanes[p], line.anLength[p], line.abySum[p],
                          wLine) != 0) {
        pStream->nStatus = -1;
        pStream->bStopped = true;
        return false;
      }
    } else if (block.wLineCount != 0) {
      FlushPlaneBlock(pImage->pSink, &block);
    }
  }
  // A cancelled job stops between whole blocks; what is still open is dropped.
  if (IsCancelled(&pImage->Cancel)) {
    pStream->bStopped = true;
    SinkFlush(pImage->pSink);
    return false;
  }
  return true;
}

// Groups a run gathers at most, and the raw bytes after which it ends: a
// few dozen lines compress to far less than a group alone, and the
// compressor's tables stay those of a block.
constexpr int kRunGroups = 16;
constexpr size_t kRunRawBytes = 96 * 1024;

// Compresses the run being built and keeps it.
void EndRun(ImageStream* pStream, RunBuilder* pBuilder) {
  if (pBuilder->nGroups == 0) return;
  pBuilder->nGroups = 0;
  CodedRun run = pBuilder->Run;
  run.nRawBytes = static_cast<uint32_t>(pBuilder->nRawBytes);
  if (!GrowBuffer(&pStream->abyRunPacked, PackedRunBound(pBuilder->nRawBytes))) {
    pStream->bKeepFailed = true;
    return;
  }
  run.nPackedBytes = static_cast<uint32_t>(
      PackRun(pStream->pCompressor.get(), pBuilder->abyRaw.data(), pBuilder->nRawBytes,
              pStream->abyRunPacked.data(), pStream->abyRunPacked.size()));
  if (run.nPackedBytes == 0 || !KeepCodedRun(pBuilder->pImage, run, pStream->abyRunPacked.data())) {
    pStream->bKeepFailed = true;
  }
}

// Adds a group's coded lines (nRaw bytes of raw run at pRaw, nLines lines
// from page line wFirstLine, counting by nStep) to the run being built. A
// group without ink is kept as a run of its own without bytes.
void KeepGroup(ImageStream* pStream, RunBuilder* pBuilder, const uint8_t* pRaw, size_t nRaw,
               bool bInk, int32_t nLines, uint16_t wFirstLine, int nStep) {
  CodedRun& run = pBuilder->Run;
  const int32_t nNext = run.wFirstLine + run.nStep * static_cast<int32_t>(run.nLines);
  if (!bInk || (pBuilder->nGroups != 0 && nNext != wFirstLine)) EndRun(pStream, pBuilder);
  if (!bInk) {
    CodedRun blank;
    blank.wFirstLine = wFirstLine;
    blank.nStep = static_cast<int16_t>(nStep);
    blank.nLines = static_cast<uint16_t>(nLines);
    if (!KeepCodedRun(pBuilder->pImage, blank, pRaw)) pStream->bKeepFailed = true;
    return;
  }
  if (pBuilder->nGroups == 0) {
    run = CodedRun{};
    run.wFirstLine = wFirstLine;
    run.nStep = static_cast<int16_t>(nStep);
    pBuilder->nRawBytes = 0;
  }
  std::vector<uint8_t>& abyRaw = pBuilder->abyRaw;
  const size_t nNeed = pBuilder->nRawBytes + nRaw;
  if (abyRaw.size() < nNeed &&
      !GrowBuffer(&abyRaw, std::max(nNeed, abyRaw.size() + abyRaw.size() / 2))) {
    pStream->bKeepFailed = true;
    pBuilder->nGroups = 0;
    return;
  }
  memcpy(abyRaw.data() + pBuilder->nRawBytes, pRaw, nRaw);
  pBuilder->nRawBytes = nNeed;
  run.nLines = static_cast<uint16_t>(run.nLines + nLines);
  if (++pBuilder->nGroups >= kRunGroups || pBuilder->nRawBytes >= kRunRawBytes) {
    EndRun(pStream, pBuilder);
  }
}

// Keeps the group's coded lines where the stream keeps them, and packs them
// into the blocks, in order, when the image is being sent.
void PackGroup(ImageStream* pStream, const LineGroup& group) {
  if (group.bNoRoom) {
    if (pStream->pKeep != nullptr) pStream->bKeepFailed = true;
    if (pStream->bOpen) StopBadRun(pStream);
    return;
  }
  if (pStream->pKeep != nullptr) {
    KeepGroup(pStream, &pStream->aBuilders[0], group.abyRaw.data(), group.nRawBytes, group.bInk,
              group.nLines, group.wFirstLine, pStream->nLineStep);
  }
  if (pStream->pKeepOther != nullptr) {
    KeepGroup(pStream, &pStream->aBuilders[1], group.abyOtherRaw.data(), group.nOtherRawBytes,
              group.bOtherInk, group.nLines, OtherLine(pStream, group.wFirstLine),
              -pStream->nLineStep);
  }
  if (!pStream->bOpen) return;
  if (!ReadRawRun(group.abyRaw.data(), group.nRawBytes, group.nLines, pStream->Coding.nCodedRoom,
                  pStream->aRunLines.data(), pStream->apRunBytes.data())) {
    StopBadRun(pStream);
    return;
  }
  for (int32_t i = 0; i < group.nLines && !pStream->bStopped; ++i) {
    const CodedLine& line = pStream->aRunLines[static_cast<size_t>(i)];
    const uint8_t* apPlanes[kPlaneCount];
    PlanesOf(line, pStream->apRunBytes[static_cast<size_t>(i)], apPlanes);
    if (!PackLine(pStream, line, apPlanes, GroupLine(pStream, group, i))) return;
  }
}

LineGroup& GroupAt(ImageStream* pStream, size_t nIndex) {
  return *pStream->aGroups[nIndex % pStream->aGroups.size()];
}

// Gives back the pixels of a group that is done with them. The free list
// has room for every buffer, so this takes no memory.
void ReleaseInput(ImageStream* pStream, LineGroup* pGroup) {
  if (pGroup->pInput == nullptr) return;
  pStream->apFreeInputs.push_back(pGroup->pInput);
  pGroup->pInput = nullptr;
}

// Packs the oldest group handed in: when bWait, once it is done; else only
// if it is done already. false when there was nothing to pack.
bool PackOldest(ImageStream* pStream, bool bWait) {
  if (pStream->nNextPacked == pStream->nNextGroup) return false;
  LineGroup& group = GroupAt(pStream, pStream->nNextPacked);
  if (pStream->nThreads > 1) {
    if (bWait) {
      // The caller's thread codes queued groups itself rather than wait.
      const int nCaller = pStream->nThreads - 1;
      while (!IsWorkDone(&pStream->Pool, &group) && RunQueuedWork(&pStream->Pool, nCaller)) {
      }
      WaitForWork(&pStream->Pool, &group);
    } else if (!IsWorkDone(&pStream->Pool, &group)) {
      return false;
    }
  }
  if (!pStream->bStopped) PackGroup(pStream, group);
  ReleaseInput(pStream, &group);
  ++pStream->nNextPacked;
  return true;
}

// The group to fill next, once its place in the ring is free.
LineGroup& FreeGroup(ImageStream* pStream) {
  while (pStream->nNextGroup - pStream->nNextPacked >= pStream->aGroups.size()) {
    PackOldest(pStream, true);
  }
  return GroupAt(pStream, pStream->nNextGroup);
}

// Pixels for the group to fill: a free buffer, else one that a group
// handed in is done with: the caller codes a queued group itself, or waits
// for the first group a worker finishes. Every buffer not free is held by
// a group handed in or by this one, so one comes free.
void TakeInput(ImageStream* pStream, LineGroup* pGroup) {
  if (pGroup->pInput != nullptr) return;
  while (pStream->apFreeInputs.empty()) {
    pStream->apHolding.clear();
    for (size_t i = pStream->nNextPacked; i < pStream->nNextGroup; ++i) {
      LineGroup& group = GroupAt(pStream, i);
      if (group.pInput == nullptr) continue;
      if (IsWorkDone(&pStream->Pool, &group)) {
        ReleaseInput(pStream, &group);
      } else {
        pStream->apHolding.push_back(&group);
      }
    }
    if (!pStream->apFreeInputs.empty()) break;
    if (pStream->apHolding.empty()) {
      if (!PackOldest(pStream, true)) break;
      continue;
    }
    if (!RunQueuedWork(&pStream->Pool, pStream->nThreads - 1)) {
      WaitForAnyWork(&pStream->Pool, pStream->apHolding.data(), pStream->apHolding.size());
    }
  }
  if (pStream->apFreeInputs.empty()) {
    // Not reached: nothing is handed in, so no thread has the first buffer.
    pGroup->pInput = pStream->aInputs.front().data();
    return;
  }
  pGroup->pInput = pStream->apFreeInputs.back();
  pStream->apFreeInputs.pop_back();
}

// True when every line of the group is white; looked at while the lines
// are still in the cache from being read, and it stops at the first ink.
bool IsWhiteGroup(const ImageStream* pStream, const LineGroup& group) {
  const size_t nBytes = static_cast<size_t>(pStream->Coding.nWidth) * kPixelStep;
  for (int32_t i = 0; i < group.nLines; ++i) {
    if (!IsWhiteLine(group.pFirst + group.nStep * i, nBytes)) return false;
  }
  return true;
}

void SubmitGroup(ImageStream* pStream, LineGroup& group) {
  if ((!pStream->bOpen && !pStream->bKeeping) || pStream->bStopped || group.nLines <= 0) return;
  group.wFirstLine = pStream->wNextLine;
  pStream->wNextLine = static_cast<uint16_t>(pStream->wNextLine + pStream->nLineStep * group.nLines);
  ++pStream->nNextGroup;
  if (pStream->nThreads > 1) {
    if (IsWhiteGroup(pStream, group)) {
      // Nothing to code: a worker would cost more to wake than the group.
      // A line without ink is its record alone, one byte.
      const size_t nLines = static_cast<size_t>(group.nLines);
      memset(group.abyRaw.data(), 0, nLines);
      group.nRawBytes = nLines;
      group.bInk = false;
      if (pStream->pKeepOther != nullptr) {
        memset(group.abyOtherRaw.data(), 0, nLines);
        group.nOtherRawBytes = nLines;
        group.bOtherInk = false;
      }
      group.bNoRoom = false;
      group.bDone = true;
    } else {
      SubmitWork(&pStream->Pool, &group);
    }
    while (PackOldest(pStream, false)) {
    }
  } else {
    RunGroup(&group, 0);
    PackOldest(pStream, true);
  }
}

// The raw run a group starts with: an eighth of what the densest lines
// take, near what the lines of a photograph need; it grows when they need
// more, and keeps its size from page to page.
size_t InitialGroupRaw(int32_t nCodedRoom) {
  const size_t nMost = RawRunBound(kStreamGroupLines, nCodedRoom);
  return std::max(nMost / 8, static_cast<size_t>(kStreamGroupLines));
}

}  // namespace

int OpenImageStream(ImageStream* pStream, int32_t nMaxWidth, int nThreads) {
  if (nMaxWidth < 0 || nMaxWidth > kMaxRasterWidth) return 1;
  if (nThreads < 1) nThreads = 1;
  if (nThreads > kMaxStreamThreads) nThreads = kMaxStreamThreads;
  pStream->nMaxWidth = nMaxWidth;
  pStream->nInputStride = static_cast<size_t>(nMaxWidth) * kPixelStep;
  // The caller's thread is one of the threads: it reads, packs, and codes
  // the groups the workers have not taken when it would otherwise wait.
  if (nThreads > 1) nThreads = StartWorkers(&pStream->Pool, nThreads - 1) + 1;
  pStream->nThreads = nThreads;
  // Two groups a thread keep every thread busy while the oldest is packed.
  const size_t nGroups = nThreads > 1 ? 2 * static_cast<size_t>(nThreads) + 2 : 1;
  const int32_t nRoom = std::max(CodedLineRoom(nMaxWidth, false), CodedLineRoom(nMaxWidth, true));
  try {
    pStream->aScratch.resize(static_cast<size_t>(nThreads));
    pStream->aLineCoded.resize(static_cast<size_t>(nThreads));
    for (size_t i = 0; i < pStream->aScratch.size(); ++i) {
      if (!PrepareLineScratch(&pStream->aScratch[i], nMaxWidth)) return 1;
      pStream->aLineCoded[i].resize(static_cast<size_t>(kPlaneCount) * static_cast<size_t>(nRoom));
    }
    pStream->aRunLines.resize(kStreamGroupLines);
    pStream->apRunBytes.resize(kStreamGroupLines);
    pStream->aGroups.clear();
    for (size_t i = 0; i < nGroups; ++i) {
      auto pGroup = std::make_unique<LineGroup>();
      pGroup->pfnRun = RunGroup;
      pGroup->pStream = pStream;
      pGroup->abyRaw.resize(InitialGroupRaw(nRoom));
      pStream->aGroups.push_back(std::move(pGroup));
    }
    // Every thread codes a group, the caller fills one, and a few more wait
    // filled: with fewer the reading stalls behind the coding.
    const size_t nInputs = std::min(nGroups, static_cast<size_t>(nThreads) + 6);
    pStream->aInputs.clear();
    pStream->apFreeInputs.clear();
    pStream->aInputs.resize(nInputs);
    pStream->apFreeInputs.reserve(nInputs);
    pStream->apHolding.reserve(nGroups);
    for (std::vector<uint8_t>& abyInput : pStream->aInputs) {
      abyInput.resize(pStream->nInputStride * kStreamGroupLines);
      pStream->apFreeInputs.push_back(abyInput.data());
    }
  } catch (const std::bad_alloc&) {
    return 1;
  }
  pStream->nNextGroup = pStream->nNextPacked = 0;
  pStream->bOpen = false;
  return 0;
}

void CloseImageStream(ImageStream* pStream) {
  if (pStream->bOpen || pStream->bKeeping) DropStreamImage(pStream);
  StopWorkers(&pStream->Pool);
}

namespace {

// The stream made ready for an image of the page in pImage: nothing kept,
// nothing sent yet. false when the width is outside the work area.
bool ResetStream(ImageStream* pStream, ImageJob* pImage, int32_t nWidth) {
  pStream->pImage = pImage;
  pStream->bOpen = false;
  pStream->bKeeping = false;
  pStream->bStopped = false;
  pStream->nStatus = 0;
  pStream->wNextLine = 0;
  pStream->nLineStep = 1;
  pStream->pKeep = nullptr;
  pStream->pKeepOther = nullptr;
  pStream->bKeepFailed = false;
  return nWidth >= 0 && nWidth <= pStream->nMaxWidth && pImage->pBlockArea != nullptr &&
         !pStream->aGroups.empty();
}

}  // namespace

int BeginStreamImage(ImageStream* pStream, ImageJob* pImage, int32_t nWidth) {
  SinkFlush(pImage->pSink);
  if (!ResetStream(pStream, pImage, nWidth)) return 1;
  pStream->Coding = MakeLineCoding(&pImage->Color, nWidth);
  const LineCoding& coding = pStream->Coding;
  for (size_t i = 0; i < kPlanes.size(); ++i) {
    const PlaneLayout& layout = kPlanes[i];
    PrepareRasterBlock(&pStream->aBlocks[i], pImage->pBlockArea + layout.nBlockOffset,
                       layout.byPlane, coding.bFine, layout.bySymbolBits, layout.byHistory,
                       coding.wLineBytes);
  }
  LoadColorTable(&pImage->Color, pImage->nTonerSaveSlot, pImage->nMediaCode);
  if (pImage->bImageOpen == 0) {
    pImage->bImageOpen = 1;
    WriteImageHeader(pImage, pStream->aBlocks,
                     static_cast<uint16_t>(PaddedLineWidth(nWidth, coding.bFine)));
  }
  pStream->bOpen = true;
  return 0;
}

void NextStreamLines(ImageStream* pStream, uint8_t** ppLines, size_t* pnStride) {
  LineGroup& group = FreeGroup(pStream);
  TakeInput(pStream, &group);
  *ppLines = group.pInput;
  *pnStride = pStream->nInputStride;
}

int SendStreamLines(ImageStream* pStream, int32_t nLines) {
  LineGroup& group = FreeGroup(pStream);
  TakeInput(pStream, &group);
  group.pFirst = group.pInput;
  group.nStep = static_cast<std::ptrdiff_t>(pStream->nInputStride);
  group.nLines = nLines < kStreamGroupLines ? nLines : kStreamGroupLines;
  SubmitGroup(pStream, group);
  return pStream->nStatus;
}

int EndStreamImage(ImageStream* pStream) {
  while (PackOldest(pStream, true)) {
  }
  if (!pStream->bStopped) {
    if (pStream->pKeep != nullptr) EndRun(pStream, &pStream->aBuilders[0]);
    if (pStream->pKeepOther != nullptr) EndRun(pStream, &pStream->aBuilders[1]);
  }
  for (RunBuilder& builder : pStream->aBuilders) builder.nGroups = 0;
  if (pStream->bOpen && !pStream->bStopped) {
    for (RasterBlock& block : pStream->aBlocks) {
      if (block.wLineCount != 0) FlushPlaneBlock(pStream->pImage->pSink, &block);
    }
  }
  if (pStream->pImage != nullptr && !pStream->bKeeping) SinkFlush(pStream->pImage->pSink);
  const bool bKeeping = pStream->bKeeping;
  pStream->bOpen = false;
  pStream->bKeeping = false;
  pStream->pKeep = nullptr;
  pStream->pKeepOther = nullptr;
  if (bKeeping) return pStream->bKeepFailed ? 1 : 0;
  return pStream->nStatus;
}

void DropStreamImage(ImageStream* pStream) {
  pStream->bStopped = true;
  while (PackOldest(pStream, true)) {
  }
  for (RunBuilder& builder : pStream->aBuilders) builder.nGroups = 0;
  pStream->bOpen = false;
  pStream->bKeeping = false;
  pStream->pKeep = nullptr;
  pStream->pKeepOther = nullptr;
}

bool StreamKeepFailed(const ImageStream* pStream) { return pStream->bKeepFailed; }

namespace {

// The caller's compressor: false when it cannot be had. The buffers of
// the runs grow as the runs need.
bool MakeCompressor(ImageStream* pStream) {
  if (!pStream->pCompressor) pStream->pCompressor = NewRunCompressor();
  return static_cast<bool>(pStream->pCompressor);
}

}  // namespace

void KeepStreamLines(ImageStream* pStream, CodedImage* pKeep, CodedImage* pKeepOther) {
  pStream->pKeep = nullptr;
  pStream->pKeepOther = nullptr;
  if (pKeep == nullptr) return;
  if (!MakeCompressor(pStream)) {
    pStream->bKeepFailed = true;
    return;
  }
  if (pKeepOther != nullptr) {
    for (const std::unique_ptr<LineGroup>& pGroup : pStream->aGroups) {
      if (!GrowBuffer(&pGroup->abyOtherRaw, pGroup->abyRaw.size())) {
        pStream->bKeepFailed = true;
        return;
      }
    }
  }
  pStream->pKeep = pKeep;
  pStream->pKeepOther = pKeepOther;
  pStream->aBuilders[0].pImage = pKeep;
  pStream->aBuilders[1].pImage = pKeepOther;
  for (RunBuilder& builder : pStream->aBuilders) builder.nGroups = 0;
}

int BeginStreamKeep(ImageStream* pStream, ImageJob* pImage, int32_t nWidth, uint16_t wFirstLine,
                    int nLineStep, CodedImage* pKeep, CodedImage* pKeepOther) {
  if (!ResetStream(pStream, pImage, nWidth)) return 1;
  pStream->Coding = MakeLineCoding(&pImage->Color, nWidth);
  LoadColorTable(&pImage->Color, pImage->nTonerSaveSlot, pImage->nMediaCode);
  pStream->wNextLine = wFirstLine;
  pStream->nLineStep = nLineStep < 0 ? -1 : 1;
  KeepStreamLines(pStream, pKeep, pKeepOther);
  pStream->bKeeping = true;
  return 0;
}

namespace {

// Packs one line coded beforehand as the next line of the image:
// apPlanes[p] holds line.anLength[p] bytes for each plane with ink.
void SendCodedLine(ImageStream* pStream, const CodedLine& line,
                   const uint8_t* const apPlanes[kPlaneCount]) {
  if (!pStream->bOpen || pStream->bStopped) return;
  PackLine(pStream, line, apPlanes, pStream->wNextLine);
  ++pStream->wNextLine;
}

// Sends the run's lines, the page's top line of them first.
void SendRun(ImageStream* pStream, const CodedImage& image, const CodedRun& run) {
  const size_t nLines = run.nLines;
  // No run is built while a kept image is sent: its buffer takes the run.
  std::vector<uint8_t>& abyRaw = pStream->aBuilders[0].abyRaw;
  if (!GrowBuffer(&abyRaw, run.nRawBytes)) {
    StopBadRun(pStream);
    return;
  }
  try {
    if (pStream->aRunLines.size() < nLines) {
      pStream->aRunLines.resize(nLines);
      pStream->apRunBytes.resize(nLines);
    }
  } catch (const std::bad_alloc&) {
    StopBadRun(pStream);
    return;
  }
  if (run.nRawBytes == 0) {
    for (size_t i = 0; i < nLines; ++i) {
      pStream->aRunLines[i] = CodedLine{};
      pStream->apRunBytes[i] = nullptr;
    }
  } else if (!UnpackRun(pStream->pCompressor.get(), run, CodedRunBytes(image, run),
                        abyRaw.data()) ||
             !ReadRawRun(abyRaw.data(), run.nRawBytes, run.nLines,
                         pStream->Coding.nCodedRoom, pStream->aRunLines.data(),
                         pStream->apRunBytes.data())) {
    StopBadRun(pStream);
    return;
  }
  for (size_t j = 0; j < nLines && pStream->bOpen && !pStream->bStopped; ++j) {
    const size_t i = run.nStep > 0 ? j : nLines - 1 - j;
    const CodedLine& line = pStream->aRunLines[i];
    const uint8_t* apPlanes[kPlaneCount];
    PlanesOf(line, pStream->apRunBytes[i], apPlanes);
    SendCodedLine(pStream, line, apPlanes);
  }
}

// The page's top line of the run.
int32_t RunTop(const CodedRun& run) {
  return run.nStep > 0 ? run.wFirstLine : run.wFirstLine - (static_cast<int32_t>(run.nLines) - 1);
}

}  // namespace

int SendCodedImage(ImageStream* pStream, ImageJob* pImage, int32_t nWidth,
                   const CodedImage& image) {
  if (BeginStreamImage(pStream, pImage, nWidth) != 0) {
    EndStreamImage(pStream);
    return 0;
  }
  // The caller's compressor expands the runs.
  if (!MakeCompressor(pStream)) {
    StopBadRun(pStream);
    return EndStreamImage(pStream) != 0 ? -1 : 0;
  }
  // The runs from the page's top down; the lines no run holds have no ink.
  std::vector<size_t> anOrder;
  try {
    anOrder.resize(image.aRuns.size());
  } catch (const std::bad_alloc&) {
    StopBadRun(pStream);
    return EndStreamImage(pStream) != 0 ? -1 : 0;
  }
  for (size_t i = 0; i < anOrder.size(); ++i) anOrder[i] = i;
  std::sort(anOrder.begin(), anOrder.end(), [&](size_t a, size_t b) {
    return RunTop(image.aRuns[a]) < RunTop(image.aRuns[b]);
  });
  const CodedLine blank{};
  const uint8_t* const apNone[kPlaneCount] = {};
  int32_t nLine = 0;
  for (size_t nRun = 0; nRun <= anOrder.size() && pStream->bOpen && !pStream->bStopped; ++nRun) {
    const int32_t nTop = nRun < anOrder.size() ? RunTop(image.aRuns[anOrder[nRun]]) : image.nLines;
    // Runs that overlap are not a page.
    if (nTop < nLine) {
      StopBadRun(pStream);
      break;
    }
    for (; nLine < nTop && pStream->bOpen && !pStream->bStopped; ++nLine) {
      SendCodedLine(pStream, blank, apNone);
    }
    if (nRun == anOrder.size()) break;
    const CodedRun& run = image.aRuns[anOrder[nRun]];
    SendRun(pStream, image, run);
    nLine += run.nLines;
  }
  return EndStreamImage(pStream) != 0 ? -1 : 0;
}
