// The printer's job and page callbacks. A job is StartJob, then per page
// copy StartPage, WriteBand (one band per page) and EndPage, then EndJob.
#include "device/device_callbacks.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "colour/tone_curves.h"
#include "device/device_context.h"
#include "device/job_header.h"
#include "device/page_setup.h"
#include "device/print_settings.h"
#include "filter/blank_page.h"
#include "filter/job_loop.h"
#include "halftone/dither_set.h"
#include "pclxl/pclxl_sink.h"
#include "raster/band_driver.h"
#include "src_header/qxfiletool.h"

namespace {

// Tray codes by InputSlot item.
struct TrayEntry {
  const char* pszSlot;
  int16_t nTrayCode;
};

constexpr std::array<TrayEntry, 5> kTrayCodes = {{
    {"AutoSelect", 7},
    {"Tray1", 1},
    {"Tray2", 2},
    {"Manual", 4},
    {"MPTray", 258},
}};

// MediaType setting of labels, and the tray code of the manual feed.
constexpr int16_t kMediaLabel = 11;
constexpr int16_t kTrayManual = 4;

// byPageFlip bits.
constexpr uint8_t kFlipTurned = 0x01;
constexpr uint8_t kFlipBottomUp = 0x02;

}  // namespace

// The band driver's work area (also pBlockArea of the DeviceContext).
uint8_t* g_pBlockAreaMem = nullptr;
// The colour area: colour table and tone curves.
uint8_t* g_pColorAreaMem = nullptr;
// The line buffers and the run table.
uint8_t* g_pLineAreaMem = nullptr;

// The DeviceContext of the running job, for EndJob.
static DeviceContext* g_pJobDevice = nullptr;

int StartJob(FilterJob* pJob, JobState* pState) {
  BuildPrintOptions(pJob, pState);
  MapSettings(pState);
  DeviceContext* pDevice = pState->pDevice;
  const PrintOptions* pOptions = pState->pOptions;
  g_pJobDevice = pDevice;

  const int nMode = (pOptions->nResolution == 2 ? kModeFine : kModeNormal) +
                    ((pOptions->wOptionFlags & kOptTonerSave) ? kModeNormalTonerSave : 0);
  const int bColor = pOptions->nMonoColor != 0 ? 1 : 0;
  if (OpenDitherSet(nMode, bColor) != 0) return 1;
  if (AllocDeviceBuffers(pState) != 0) return 1;

  const ColorState& color = pDevice->Color;
  BuildToneCurves(color.nBrightnessAdj, color.nContrastAdj, color.nRedAdj, color.nGreenAdj,
                  color.nBlueAdj, color.pToneCurves);
  pDevice->nPageCounter = 0;
  WriteJobHeader(pDevice, pState);
  return 0;
}

static void FreeWorkBuffers() {
  free(g_pBlockAreaMem);
  g_pBlockAreaMem = nullptr;
  free(g_pColorAreaMem);
  g_pColorAreaMem = nullptr;
  free(g_pLineAreaMem);
  g_pLineAreaMem = nullptr;
  g_pLineK = g_pLineC = g_pLineM = g_pLineY = nullptr;
  g_pRunTable = nullptr;
  g_nRunCount = 0;
}

int AllocDeviceBuffers(JobState* pState) {
  DeviceContext* pDevice = pState->pDevice;

  FreeWorkBuffers();
  g_pBlockAreaMem = static_cast<uint8_t*>(calloc(kBlockAreaSize, 1));
  if (g_pBlockAreaMem == nullptr) return 1;
  pDevice->pBlockArea = g_pBlockAreaMem;

  g_pColorAreaMem = static_cast<uint8_t*>(calloc(kColorAreaSize, 1));
  if (g_pColorAreaMem == nullptr) return 1;
  pDevice->Color.pColorTable = g_pColorAreaMem;
  pDevice->Color.pToneCurves = g_pColorAreaMem + kToneCurvesOffset;

  pDevice->bTableLoaded = 0;

  const size_t nWidth = static_cast<size_t>(pState->nBandWidth > 0 ? pState->nBandWidth : 0);
  const bool bColor = pDevice->Color.bColor != 0;
  // The run table follows the K line (or the four plane lines). It holds
  // 16-bit entries, so at an odd width its start moves up by one byte, and
  // one byte more is allocated for that.
  const size_t nRunOffset = ((bColor ? 4 : 1) * nWidth + alignof(uint16_t) - 1) &
                            ~(alignof(uint16_t) - 1);
  const size_t nLineBytes =
      (bColor ? kLineBytesColor : kLineBytesMono) * nWidth + kLineBufferExtra + alignof(uint16_t) - 1;
  g_pLineAreaMem = static_cast<uint8_t*>(calloc(nLineBytes, 1));
  if (g_pLineAreaMem == nullptr) return 1;
  g_pLineK = g_pLineAreaMem;
  if (bColor) {
    g_pLineC = g_pLineAreaMem + nWidth;
    g_pLineM = g_pLineAreaMem + 2 * nWidth;
    g_pLineY = g_pLineAreaMem + 3 * nWidth;
    g_pRunTable = reinterpret_cast<uint16_t*>(g_pLineAreaMem + nRunOffset);
  } else {
    g_pLineC = g_pLineK;
    g_pLineM = g_pLineK;
    g_pLineY = g_pLineK;
    g_pRunTable = reinterpret_cast<uint16_t*>(g_pLineAreaMem + nRunOffset);
  }
  g_nRunCount = 0;
  return 0;
}

void FreeDeviceBuffers() {
  FreeWorkBuffers();
  // The job's records go with the buffers; EndJob has run by now.
  g_pJobDevice = nullptr;
}

int EndJob() {
  if (g_pJobDevice != nullptr) WriteJobTrailer(g_pJobDevice);
  else SinkFlush();
  CloseDitherSet();
  return 0;
}

static void SetTrayCode(const FilterJob* pJob, DeviceContext* pDevice) {
  const char* pszSlot = GetSelectedKey("InputSlot");
  if (pszSlot == nullptr) return;
  for (const TrayEntry& entry : kTrayCodes) {
    if (strcmp(pszSlot, entry.pszSlot) == 0) {
      pDevice->nTrayCode = entry.nTrayCode;
      break;
    }
  }
  // Labels go through the manual feed.
  if (pJob->nMediaType == kMediaLabel) pDevice->nTrayCode = kTrayManual;
}

int StartPage(FilterJob* pJob, JobState* pState) {
  if (IsBlankPage(pJob, pState) == 1) return 0;
  DeviceContext* pDevice = pState->pDevice;

  SetTrayCode(pJob, pDevice);
  SetupBand(pState);

  pDevice->byPageFlip = 0;
  if (pState->pOptions->wOptionFlags & kOptReverse) pDevice->byPageFlip = kFlipTurned | kFlipBottomUp;
  if (pDevice->nDuplexMode == kDuplexLongEdge && (pDevice->nPageCounter & 1) != 0) {
    pDevice->byPageFlip ^= kFlipBottomUp;
    pDevice->byPageFlip ^= kFlipTurned;
  }

  // The filter makes the copies itself: every page asks the printer for one.
  pDevice->nPageCopies = 1;

  BeginPageOut(pDevice);
  ++pDevice->nPageCounter;
  pState->nPageFlags = static_cast<int16_t>(pState->nPageFlags | kPageBegun);
  return 0;
}

int WriteBand(FilterJob* pJob, JobState* pState) {
  (void)pJob;
  if (pState->nPageFlags & kPageSkipped) return 0;
  pState->pBandData = g_pBandBuffer;
  SetupBand(pState);
  const BandDesc* pBand = pState->pBandDesc;
  if (pState->nBandIndex == 0) {
    pState->rcSource = BandRect{0, 0, pBand->nWidth, pBand->nLines};
    pState->rcPage = pState->rcSource;
  }
  pState->rcPage.y1 = pState->rcPage.y0 + pBand->nLines;
  pState->rcSource.y1 = pState->rcSource.y0 + pBand->nLines;
  WriteImageBand(pState->pDevice, pBand, &pState->rcPage, &pState->rcSource);
  pState->rcPage.y0 += pBand->nLines;
  return 0;
}

int EndPage(FilterJob* pJob, JobState* pState) {
  (void)pJob;
  // A page copy that never reached page begin (no raster, or a page of no
  // lines) gets no page end either.
  const bool bBegun = (pState->nPageFlags & kPageBegun) != 0;
  if (!(pState->nPageFlags & kPageSkipped) && bBegun) EndPageOut(pState->pDevice);
  pState->nPageFlags = static_cast<int16_t>(pState->nPageFlags & ~(kPageSkipped | kPageBegun));
  SinkFlush();
  return 0;
}

void SetupBand(JobState* pState) {
  BandDesc* pBand = pState->pBandDesc;
  pBand->nWidth = pState->nBandWidth;
  pBand->nLines = pState->nBandIndex == pState->nBandCount - 1 ? pState->nLastBandLines
                                                               : pState->nBandLines;
  pBand->nStride = pState->nBandStride;
  pBand->pData = pState->pBandData;
}
