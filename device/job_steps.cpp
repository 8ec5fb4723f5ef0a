// The printer's job and page steps. A job is StartJob, then per page copy
// StartPage, the page's image (streamed, or sent from its kept coded lines)
// and EndPage, then EndJob.
#include "device/job_steps.h"

#include <new>
#include <vector>

#include "colour/tone_curves.h"
#include "device/device_context.h"
#include "device/job_header.h"
#include "device/page_setup.h"
#include "device/print_settings.h"
#include "halftone/dither_set.h"
#include "pclxl/pclxl_sink.h"
#include "raster/image_stream.h"

namespace {

// MediaType setting of labels, and the tray code of the manual feed.
constexpr MediaType kMediaLabel = MediaType::Label;
constexpr int16_t kTrayManual = 4;

// Allocates a zero-filled buffer; false when the memory cannot be had.
template <typename T>
bool Allocate(std::vector<T>* pBuffer, size_t nSize) {
  try {
    pBuffer->assign(nSize, T{});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The direction of the next page copy: reversed order turns every page;
// the back of a long-edge sheet is turned once more.
uint8_t NextPageFlip(const JobState* pState) {
  const DeviceContext& device = pState->Device;
  uint8_t byFlip = 0;
  if (pState->pSettings->bReverse) byFlip = kFlipTurned | kFlipBottomUp;
  if (device.eDuplex == DuplexMode::LongEdge && (device.nPageCounter & 1) != 0) {
    byFlip ^= kFlipBottomUp;
    byFlip ^= kFlipTurned;
  }
  return byFlip;
}

// Pixels of a line of the page image.
int32_t ImageWidthOf(const JobState* pState) { return pState->pSettings->Geometry.nImageWidth; }

// The job's image stream, with its worker threads: 0, or 1 when the memory
// cannot be had.
int OpenJobStream(JobState* pState) {
  try {
    pState->Buffers.pStream = std::make_unique<ImageStream>();
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return OpenImageStream(pState->Buffers.pStream.get(), ImageWidthOf(pState), pState->nThreads);
}

}  // namespace

int StartJob(JobState* pState) {
  const JobSettings& settings = *pState->pSettings;
  DeriveJobState(settings, pState);
  DeviceContext* pDevice = &pState->Device;
  pDevice->Image.pSink = pState->pSink;
  pDevice->Image.Cancel = pState->Cancel;

  const int nMode = (settings.eClass == PrintClass::Fine ? kModeFine : kModeNormal) +
                    (settings.bTonerSave ? kModeNormalTonerSave : 0);
  const int bColor = settings.eColour != ColourMode::Mono ? 1 : 0;
  DitherSet* pDitherSet = nullptr;
  if (OpenDitherSet(nMode, bColor, settings.sLutDir.c_str(), &pDitherSet, &pState->Notices) != 0) {
    return 1;
  }
  pState->Buffers.pDitherSet.reset(pDitherSet);
  pDevice->Image.Color.pDitherSet = pDitherSet;
  if (AllocDeviceBuffers(pState) != 0) return 1;
  if (OpenJobStream(pState) != 0) return 1;

  const ColorState& color = pDevice->Image.Color;
  BuildToneCurves(color.nBrightnessAdj, color.nContrastAdj, color.nRedAdj, color.nGreenAdj,
                  color.nBlueAdj, color.pToneCurves);
  pDevice->nPageCounter = 0;
  WriteJobHeader(pDevice, settings);
  return 0;
}

int AllocDeviceBuffers(JobState* pState) {
  DeviceContext* pDevice = &pState->Device;
  DeviceBuffers& buffers = pState->Buffers;
  ImageJob& image = pDevice->Image;

  if (!Allocate(&buffers.abyBlockArea, kBlockAreaSize)) return 1;
  image.pBlockArea = buffers.abyBlockArea.data();

  if (!Allocate(&buffers.abyColorArea, kColorAreaSize)) return 1;
  image.Color.pColorTable = buffers.abyColorArea.data();
  image.Color.pToneCurves = buffers.abyColorArea.data() + kToneCurvesOffset;
  image.Color.bTableLoaded = 0;

  if (!Allocate(&buffers.aColourCells, kColourCells)) return 1;
  image.Color.pColourCells = buffers.aColourCells.data();
  image.Color.bCellsBuilt = 0;
  return 0;
}

int EndJob(JobState* pState) {
  // Lines still with the workers are dropped, and the workers stopped,
  // before the trailer and before the screens go.
  if (pState->Buffers.pStream) CloseImageStream(pState->Buffers.pStream.get());
  WriteJobTrailer(&pState->Device);
  pState->Device.Image.Color.pDitherSet = nullptr;
  pState->Buffers.pDitherSet.reset();
  return 0;
}

int StartPage(JobState* pState) {
  if (pState->nPageFlags & kPageSkipped) return 0;
  DeviceContext* pDevice = &pState->Device;
  const JobSettings& settings = *pState->pSettings;

  pDevice->nTrayCode = static_cast<int16_t>(settings.eTray);
  // Labels go through the manual feed.
  if (settings.eMedia == kMediaLabel) pDevice->nTrayCode = kTrayManual;

  pDevice->Image.byPageFlip = NextPageFlip(pState);

  BeginPageOut(pDevice);
  ++pDevice->nPageCounter;
  pState->nPageFlags = static_cast<int16_t>(pState->nPageFlags | kPageBegun);
  return 0;
}

bool NextPageRunsBottomUp(const JobState* pState) {
  return (NextPageFlip(pState) & kFlipBottomUp) != 0;
}

int BeginPageLines(JobState* pState, int32_t nFirstLine) {
  if (pState->nPageFlags & kPageSkipped) return 0;
  ImageStream* pStream = pState->Buffers.pStream.get();
  BeginStreamImage(pStream, &pState->Device.Image, ImageWidthOf(pState));
  pStream->wNextLine = static_cast<uint16_t>(nFirstLine);
  return 0;
}

void NextPageLines(JobState* pState, uint8_t** ppLines, size_t* pnStride) {
  NextStreamLines(pState->Buffers.pStream.get(), ppLines, pnStride);
}

int SendPageLines(JobState* pState, int32_t nLines) {
  return SendStreamLines(pState->Buffers.pStream.get(), nLines) != 0 ? -1 : 0;
}

int EndPageLines(JobState* pState) {
  return EndStreamImage(pState->Buffers.pStream.get()) != 0 ? -1 : 0;
}

void KeepPageLines(JobState* pState, CodedImage* pKeep, CodedImage* pKeepOther) {
  if (pState->nPageFlags & kPageSkipped) return;
  KeepStreamLines(pState->Buffers.pStream.get(), pKeep, pKeepOther);
}

bool PageKeepFailed(const JobState* pState) {
  return StreamKeepFailed(pState->Buffers.pStream.get());
}

int BeginPageKeep(JobState* pState, bool bBottomUp, CodedImage* pKeep, CodedImage* pKeepOther) {
  // Sent bottom to top, the raster's top line is the page's last.
  const int32_t nLines = pKeep->nLines;
  const uint16_t wFirstLine = static_cast<uint16_t>(bBottomUp && nLines > 0 ? nLines - 1 : 0);
  return BeginStreamKeep(pState->Buffers.pStream.get(), &pState->Device.Image, ImageWidthOf(pState),
                         wFirstLine, bBottomUp ? -1 : 1, pKeep, pKeepOther);
}

int EndPageKeep(JobState* pState) {
  return EndStreamImage(pState->Buffers.pStream.get()) != 0 ? 1 : 0;
}

int SendKeptPage(JobState* pState, const CodedImage& image) {
  if (pState->nPageFlags & kPageSkipped) return 0;
  return SendCodedImage(pState->Buffers.pStream.get(), &pState->Device.Image, ImageWidthOf(pState),
                        image) != 0 ? -1 : 0;
}

int EndPage(JobState* pState) {
  // A page copy that never reached page begin (no raster, or a page of no
  // lines) gets no page end either.
  const bool bBegun = (pState->nPageFlags & kPageBegun) != 0;
  if (!(pState->nPageFlags & kPageSkipped) && bBegun) EndPageOut(&pState->Device);
  pState->nPageFlags = static_cast<int16_t>(pState->nPageFlags & ~(kPageSkipped | kPageBegun));
  SinkFlush(pState->pSink);
  return 0;
}
