// The job loop. Each page the source offers starts one page; each page is
// sent once, or nCopies times for uncollated copies, the later passes reading
// the raster back from the spool file. Everything the printer receives is
// written by the device layer into the sink.
#include "pipeline/print_job.h"

#include <array>
#include <cstring>

#include "device/device_callbacks.h"
#include "device/job_state.h"
#include "pclxl/pclxl_sink.h"
#include "pipeline/blank_page.h"
#include "pipeline/job_messages.h"
#include "pipeline/page_memory.h"
#include "pipeline/spool_file.h"

namespace {

// A status that unwinds a cancelled job to its end.
constexpr int kStatusCancelled = -2;

struct JobRun {
  const JobSettings* pSettings = nullptr;
  const PageSource* pSource = nullptr;
  PclSink* pSink = nullptr;
  CancelCheck Cancel;
  const JobEvents* pEvents = nullptr;
  JobState State;
  PageMemory Memory;
  SpoolFile Spool;
  int nCopies = 1;
  int nCopyIndex = 0;
  int nPagesSent = 0;
  bool bCancelled = false;
};

void NotifyCopyStarted(const JobRun* pRun) {
  const JobEvents* pEvents = pRun->pEvents;
  if (pEvents != nullptr && pEvents->pfnCopyStarted != nullptr) {
    pEvents->pfnCopyStarted(pEvents->pContext);
  }
}

void NotifyCopyEnded(const JobRun* pRun) {
  const JobEvents* pEvents = pRun->pEvents;
  if (pEvents != nullptr && pEvents->pfnCopyEnded != nullptr) {
    pEvents->pfnCopyEnded(pEvents->pContext);
  }
}

bool UsesSpoolFile(const JobRun* pRun) {
  return !pRun->pSettings->bCollate && pRun->nCopies > 1;
}

void PadOutput(PclSink* pSink) {
  static const std::array<uint8_t, kTerminationPadBytes> s_abyZeros{};
  SinkWrite(pSink, s_abyZeros.data(), s_abyZeros.size());
}

// Looked at between complete writes only. Once the job is cancelled it is
// ended here: padding, trailer, flush; true then.
bool EndIfCancelled(JobRun* pRun) {
  if (!IsCancelled(&pRun->Cancel)) return false;
  // The front end hears first, so that nothing interrupts the writes below.
  NotifyCopyEnded(pRun);
  PadOutput(pRun->pSink);
  EndJob(&pRun->State);  // the trailer flushes the sink
  pRun->bCancelled = true;
  return true;
}

int BeginPageCopy(JobRun* pRun, bool bFirstOfJob) {
  NotifyCopyStarted(pRun);
  pRun->State.nBandIndex = 0;
  if (bFirstOfJob) {
    const int nStatus = StartJob(&pRun->State) & 0xFFFF;
    if (nStatus != 0) {
      ReportJobMessage(JobMessage::JobStartFailed);
      return nStatus;
    }
    if (EndIfCancelled(pRun)) return kStatusCancelled;
  }
  return 0;
}

// Fills the page memory for this pass: from the source on the first pass,
// from the spool file on the later ones. 0, a status, or kStatusCancelled;
// *pbRead is false when the source had no byte of the page.
int FillPage(JobRun* pRun, bool* pbRead) {
  JobState& state = pRun->State;
  PageMemory& memory = pRun->Memory;
  *pbRead = true;
  if (pRun->nCopyIndex == 0) {
    const PageGeometry& geometry = pRun->pSettings->Geometry;
    PageBuffer page;
    page.pData = memory.pData;
    page.nWidth = geometry.nImageWidth;
    page.nLines = state.nBandLines;
    page.nStride = static_cast<size_t>(RasterRowBytes(geometry));
    const size_t nGot = pRun->pSource->pfnReadPage(pRun->pSource->pContext, &page, &pRun->Cancel);
    if (EndIfCancelled(pRun)) return kStatusCancelled;
    if (nGot == 0) {
      ReportJobMessage(JobMessage::ReadingPixelsFailed);
      *pbRead = false;
      return 0;
    }
    if (nGot < memory.nSize) memset(memory.pData + nGot, 0, memory.nSize - nGot);
    AppendSpoolPage(&pRun->Spool, memory.pData, memory.nSize);
    return 0;
  }
  if (pRun->Spool.fd == -1) return 1;
  const int nRead = ReadSpoolPage(&pRun->Spool, memory.pData, memory.nSize, &pRun->Cancel);
  if (EndIfCancelled(pRun)) return kStatusCancelled;
  return nRead != 0 ? 1 : 0;
}

int SendPageCopy(JobRun* pRun) {
  JobState& state = pRun->State;
  const PageGeometry& geometry = pRun->pSettings->Geometry;
  if (geometry.nImageHeight == 0) return 0;
  int nLinesDone = 0;
  int nResult = 0;
  while (nLinesDone < geometry.nImageHeight) {
    int nStatus = AllocPageMemory(&pRun->Memory, RasterRowBytes(geometry), state.nBandLines);
    if (nStatus != 0) return nStatus;
    bool bRead = true;
    nStatus = FillPage(pRun, &bRead);
    if (nStatus != 0 || !bRead) return nStatus != 0 ? nStatus : nResult;

    state.nPageFlags = static_cast<int16_t>(state.nPageFlags & ~kPageSkipped);
    if (pRun->pSettings->bSkipBlank && IsBlankRaster(pRun->Memory.pData, pRun->Memory.nSize)) {
      state.nPageFlags = static_cast<int16_t>(state.nPageFlags | kPageSkipped);
    }
    state.pBandData = pRun->Memory.pData;
    nStatus = StartPage(&state) & 0xFFFF;
    if (nStatus != 0) {
      ReportJobMessage(JobMessage::PageStartFailed);
      return nStatus;
    }
    if (EndIfCancelled(pRun)) return kStatusCancelled;
    if (WriteBand(&state) != 0) {
      ReportJobMessage(JobMessage::CodingFailed);
      nResult = 1;
    }
    if (EndIfCancelled(pRun)) return kStatusCancelled;

    ++state.nBandIndex;
    // A band of no lines would never finish the page.
    if (state.nBandLines <= 0) break;
    nLinesDone += state.nBandLines;
  }
  return nResult;
}

int FinishPageCopy(JobRun* pRun) {
  JobState& state = pRun->State;
  const bool bSent = (state.nPageFlags & kPageBegun) != 0 && (state.nPageFlags & kPageSkipped) == 0;
  EndPage(&state);  // flushes the sink
  if (EndIfCancelled(pRun)) return kStatusCancelled;
  NotifyCopyEnded(pRun);
  if (bSent) {
    ++pRun->nPagesSent;
    const JobEvents* pEvents = pRun->pEvents;
    if (pEvents != nullptr && pEvents->pfnPageSent != nullptr) {
      pEvents->pfnPageSent(pEvents->pContext, pRun->nPagesSent);
    }
  }
  return 0;
}

// Sends every pass of the current page: 0, a status that ends the job, or
// kStatusCancelled.
int SendPage(JobRun* pRun, int nPage) {
  for (pRun->nCopyIndex = 0; pRun->nCopyIndex < pRun->nCopies; ++pRun->nCopyIndex) {
    const bool bSpool = UsesSpoolFile(pRun);
    if (bSpool) {
      if (pRun->nCopyIndex == 0) {
        CreateSpoolFile(&pRun->Spool);
      } else {
        RewindSpoolFile(&pRun->Spool);
      }
    }
    int nStatus = BeginPageCopy(pRun, nPage == 1 && pRun->nCopyIndex == 0);
    if (nStatus != 0) return nStatus;
    const int nCopyStatus = SendPageCopy(pRun);
    if (nCopyStatus == kStatusCancelled) return kStatusCancelled;
    nStatus = FinishPageCopy(pRun);
    if (nStatus != 0) return nStatus;
    if (bSpool && pRun->nCopyIndex == pRun->nCopies - 1) ReleaseSpoolFile(&pRun->Spool);
    if (nCopyStatus != 0) return nCopyStatus;
  }
  return 0;
}

}  // namespace

int RunPrintJob(const JobSettings& settings, const PageSource& source, PclSink* pSink,
                const CancelCheck& cancel, const JobEvents* pEvents, JobResult* pResult) {
  JobRun run;
  run.pSettings = &settings;
  run.pSource = &source;
  run.pSink = pSink;
  run.Cancel = cancel;
  run.pEvents = pEvents;
  run.State.pSettings = &settings;
  run.State.pSink = pSink;
  run.State.Cancel = cancel;

  JobResult result;
  for (;;) {
    const int nNext = source.pfnNextPage(source.pContext);
    if (nNext <= 0) break;
    ++result.nPages;
    if (result.nPages == 1) {
      run.nCopies = (settings.bCollate || settings.nCopies <= 1) ? 1 : settings.nCopies;
    }
    if (SendPage(&run, result.nPages) != 0) break;
  }

  if (result.nPages != 0 && !run.bCancelled) EndJob(&run.State);  // the trailer flushes
  result.bCancelled = run.bCancelled;
  result.nPagesSent = run.nPagesSent;
  result.nOutputError = SinkError(pSink);
  if (result.nOutputError != 0) {
    ReportJobMessage(JobMessage::OutputFailed, strerror(result.nOutputError));
    result.nStatus = 1;
  } else if (run.bCancelled) {
    result.nStatus = 0;
  } else if (result.nPages != 0) {
    ReportJobMessage(JobMessage::ReadyToPrint);
    result.nStatus = 0;
  } else {
    ReportJobMessage(JobMessage::NoPages);
    result.nStatus = 1;
  }
  if (pResult != nullptr) *pResult = result;
  return result.nStatus;
}
