// The job loop of rasterfilter. Each page header read from the input starts
// one page; each page is sent once, or nCopies times for uncollated copies,
// the later passes reading the raster back from the spool file. Everything
// the printer receives is written by the device callbacks.
#include "filter/job_loop.h"

#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device/band_desc.h"
#include "device/device_callbacks.h"
#include "device/device_context.h"
#include "filter/band_buffer.h"
#include "filter/ppm_reader.h"
#include "filter/spool_file.h"
#include "filter/termination.h"
#include "src_header/qxfiletool.h"

namespace {

// The printer model; it selects the callback set.
constexpr int g_nModel = 5;
// Status of a malformed page header.
constexpr unsigned kStatusPrintPhase = 10;

}  // namespace

// The callback table in use.
DeviceCallbacks g_DeviceCallbacks = {};
// Passes per page (copies made by the filter).
int g_nCopies = 1;
// The current pass, from 0.
int g_nCopyIndex = 0;

// The job records, allocated by AllocJobBuffers.
static PrintOptions* g_pOptionsMem = nullptr;
// The job's DeviceContext.
static DeviceContext* g_pDeviceMem = nullptr;
// The job's BandDesc.
static BandDesc* g_pBandDescMem = nullptr;

// The spool file keeps the current page's raster so later passes can read it back; only uncollated
// jobs with more than one pass use it.
static bool UsesSpoolFile(const FilterJob* pJob) {
  return pJob->nCollate == 0 && g_nCopies > 1;
}

int RunJob(FilterJob* pJob) {
  JobState state {};
  int nPages = 0;

  int nStatus = SetFunctionTable();
  if (nStatus != 0) {
    fprintf(stderr, "%s%s", "ERROR: ", "Setting function table failed!\n");
    return nStatus;
  }
  nStatus = AllocJobBuffers(&state);
  if (nStatus != 0) {
    fputs("molloc fasle\n", stderr);
    FreeJobBuffers();
    ClearFunctionTable();
    return nStatus;
  }

  bool bGoOn = true;
  while (bGoOn) {
    // 1 means the end of the input and ends the job normally; any other nonzero value is a
    // malformed header.
    const int nHeader = ReadPpmHeader(pJob->pInput);
    if (nHeader == 1) break;
    if (nHeader != 0) {
      ReportError(kStatusPrintPhase, nullptr);
      break;
    }
    ++nPages;
    // Collation and the pass count come from the first page and hold for the job: nCopies 3 with
    // nCollate 0 sends each page 3 times, nCollate 1 once.
    if (nPages == 1) {
      state.nCollate = pJob->nCollate;
      g_nCopies = (pJob->nCollate == 1 || pJob->nCopies <= 1) ? 1 : pJob->nCopies;
    }

    for (g_nCopyIndex = 0; g_nCopyIndex < g_nCopies; ++g_nCopyIndex) {
      if (UsesSpoolFile(pJob)) {
        if (g_nCopyIndex == 0) {
          CreateSpoolFile();
        } else {
          RewindSpoolFile();
        }
      }
      // The copy number counts across the job: the second page of a 3-pass job on its first pass
      // is 0 + 1 × 3 + 1 = 4; only number 1 starts the job.
      if (BeginPageCopy(pJob, g_nCopyIndex + (nPages - 1) * g_nCopies + 1, &state) != 0) {
        bGoOn = false;
        break;
      }
      const int nCopyStatus = SendPageCopy(pJob, &state);
      // Runs even when sending failed, so the page end is written before the loop stops.
      FinishPageCopy(pJob, &state);
      if (UsesSpoolFile(pJob) && g_nCopyIndex == g_nCopies - 1) ReleaseSpoolFile();
      if (nCopyStatus != 0) {
        bGoOn = false;
        break;
      }
    }
  }

  // The trailer is written only when at least one page header was read, the same test that gives
  // exit status 0 below.
  if (nPages != 0) {
    g_DeviceCallbacks.pfnEndJob();
    fflush(stdout);
  }
  FreeJobBuffers();
  ClearFunctionTable();
  if (nPages != 0) {
    fprintf(stderr, "%s%s", "INFO: ", "The printer is ready to print.\n");
    return 0;
  }
  fprintf(stderr, "%s%s", "ERROR: ", "No pages found!\n");
  return 1;
}

static int ReturnZero() {
  return 0;
}

// g_nModel is fixed at 5, so the shared callbacks are installed and pfnReserved stays null.
int SetFunctionTable() {
  switch (g_nModel) {
    case 3:
    case 4:
    case 5:
      g_DeviceCallbacks.pfnStartJob = StartJob;
      g_DeviceCallbacks.pfnEndJob = EndJob;
      g_DeviceCallbacks.pfnStartPage = StartPage;
      g_DeviceCallbacks.pfnEndPage = EndPage;
      g_DeviceCallbacks.pfnWriteBand = WriteBand;
      g_DeviceCallbacks.pfnReserved = g_nModel == 3 ? ReturnZero : nullptr;
      return 0;
    default:
      return 1;
  }
}

void ClearFunctionTable() {
  g_DeviceCallbacks = DeviceCallbacks{};
}

// Records are zero-filled by calloc; on a failure those already allocated stay in the globals for
// FreeJobBuffers to free.
int AllocJobBuffers(JobState* pState) {
  g_pOptionsMem = static_cast<PrintOptions*>(calloc(1, sizeof(PrintOptions)));
  pState->pOptions = g_pOptionsMem;
  if (g_pOptionsMem == nullptr) return 1;
  g_pDeviceMem = static_cast<DeviceContext*>(calloc(1, sizeof(DeviceContext)));
  pState->pDevice = g_pDeviceMem;
  if (g_pDeviceMem == nullptr) return 1;
  g_pBandDescMem = static_cast<BandDesc*>(calloc(1, sizeof(BandDesc)));
  pState->pBandDesc = g_pBandDescMem;
  if (g_pBandDescMem == nullptr) return 1;
  return 0;
}

void FreeJobBuffers() {
  ReleaseBandBuffer();
  FreeDeviceBuffers();
  free(g_pOptionsMem);
  g_pOptionsMem = nullptr;
  free(g_pDeviceMem);
  // Resetting the pointers makes a second call free null, which does nothing.
  g_pDeviceMem = nullptr;
  free(g_pBandDescMem);
  g_pBandDescMem = nullptr;
}

int BeginPageCopy(FilterJob* pJob, int nCopyNumber, JobState* pState) {
  ArmTermination();
  pState->nBandIndex = 0;
  if (nCopyNumber == 1) {
    // Only the low 16 bits of a callback's status count, here and below.
    const int nStatus = g_DeviceCallbacks.pfnStartJob(pJob, pState) & 0xFFFF;
    if (nStatus != 0) {
      fprintf(stderr, "%s%s", "ERROR: ", "Initializing printer for new job failed.\n");
      return nStatus;
    }
    EndJobIfTerminated();
  }
  return 0;
}

int SendPageCopy(FilterJob* pJob, JobState* pState) {
  // Each loop pass is one band: fill the band buffer, then StartPage and WriteBand for it; with
  // bands as tall as the page, one pass covers the page.
  if (pJob->nImageHeight == 0) return 0;
  int nLinesDone = 0;
  int nResult = 0;
  while (nLinesDone < pJob->nImageHeight) {
    int nStatus = AllocBandBuffer(pJob->nRowBytes, pState->nBandLines);
    if (nStatus != 0) return nStatus;

    // The first pass reads the input and spools each band; later passes read it back, and a spool
    // descriptor of -1 fails the copy with 1.
    if (g_nCopyIndex == 0) {
      const size_t nGot = ReadInterruptible(g_pBandBuffer, g_nBandBufferSize, pJob->pInput);
      EndJobIfTerminated();
      // An empty read ends the copy with the previous band's status, 0 on the first band.
      if (nGot == 0) {
        fputs("ERROR:   Reading pixels failed\n", stderr);
        FreeBandBuffer();
        return nResult;
      }
      // The reused memory holds an earlier band's bytes past a short read, so the tail is zeroed
      // before use and spooling.
      ClearBandTail(nGot);
      AppendSpoolBand(g_pBandBuffer, g_nBandBufferSize);
    } else {
      if (g_fdSpool == -1) {
        FreeBandBuffer();
        return 1;
      }
      const int nRead = ReadSpoolBand(g_pBandBuffer, g_nBandBufferSize);
      EndJobIfTerminated();
      if (nRead != 0) {
        FreeBandBuffer();
        return 1;
      }
    }

    nStatus = g_DeviceCallbacks.pfnStartPage(pJob, pState) & 0xFFFF;
    if (nStatus != 0) {
      fprintf(stderr, "%s%s", "ERROR: ", "Initializing the printer for new page failed.\n");
      FreeBandBuffer();
      return nStatus;
    }
    EndJobIfTerminated();
    nResult = g_DeviceCallbacks.pfnWriteBand(pJob, pState) & 0xFFFF;
    EndJobIfTerminated();

    FreeBandBuffer();
    ++pState->nBandIndex;
    // A band of no lines would never finish the page.
    if (pState->nBandLines <= 0) break;
    nLinesDone += pState->nBandLines;
  }
  return nResult;
}

int FinishPageCopy(FilterJob* pJob, JobState* pState) {
  // A failing page end returns at once, with no flush and termination handling still armed.
  const int nStatus = g_DeviceCallbacks.pfnEndPage(pJob, pState) & 0xFFFF;
  if (nStatus != 0) return nStatus;
  fflush(stdout);
  EndJobIfTerminated();
  IgnoreTermination();
  return 0;
}

void PadOutput() {
  static const std::array<uint8_t, kTerminationPadBytes> s_abyZeros{};
  fwrite(s_abyZeros.data(), 1, s_abyZeros.size(), stdout);
}

void EndJobIfTerminated() {
  if (!IsTerminationRequested()) return;
  // Ignored first, so that no second signal interrupts the writes below.
  IgnoreTermination();
  PadOutput();
  if (g_DeviceCallbacks.pfnEndJob != nullptr) g_DeviceCallbacks.pfnEndJob();
  fflush(stdout);
  FreeJobBuffers();
  // A terminated job exits with status 0 after the trailer is written and the buffers are freed.
  exit(0);
}
