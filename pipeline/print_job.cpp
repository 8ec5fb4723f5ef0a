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

// White in every RGB sample.
constexpr uint8_t kWhiteSample = 0xFF;

// A status that unwinds a cancelled job to its end.
constexpr int kStatusCancelled = -2;
// A page copy that could not be read back from the spool file: its copies
// are lost, the job goes on.
constexpr int kStatusCopyLost = -3;

// How the copies of a job are made.
enum class CopyMode {
  Single,       // each page once
  Uncollated,   // each page n times before the next (spool file of one page)
  Collated,     // the whole sequence n times (spool file of every page)
};

struct JobRun {
  const JobSettings* pSettings = nullptr;
  const PageSource* pSource = nullptr;
  PclSink* pSink = nullptr;
  CancelCheck Cancel;
  const JobEvents* pEvents = nullptr;
  JobState State;
  PageMemory Memory;
  SpoolFile Spool;
  CopyMode eMode = CopyMode::Single;
  int nCopies = 1;
  int nPage = 0;             // pages read from the source
  int nSpooledPages = 0;     // pages kept in the spool file
  int nPagesSent = 0;
  bool bCopiesLost = false;  // the spool file failed: later pages go once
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

bool Spools(const JobRun* pRun) {
  return pRun->eMode != CopyMode::Single && !pRun->bCopiesLost;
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

// Fills the page memory from the source: 0 or kStatusCancelled; *pbRead is
// false when the source had no byte of the page. A page that ends early is
// completed with white. The page joins the spool file when copies are made.
int ReadSourcePage(JobRun* pRun, bool* pbRead) {
  PageMemory& memory = pRun->Memory;
  const PageGeometry& geometry = pRun->pSettings->Geometry;
  PageBuffer page;
  page.pData = memory.pData;
  page.nWidth = geometry.nImageWidth;
  page.nLines = pRun->State.nBandLines;
  page.nStride = static_cast<size_t>(RasterRowBytes(geometry));
  const size_t nGot = pRun->pSource->pfnReadPage(pRun->pSource->pContext, &page, &pRun->Cancel);
  if (EndIfCancelled(pRun)) return kStatusCancelled;
  *pbRead = nGot != 0;
  if (nGot == 0) {
    ReportJobMessage(JobMessage::ReadingPixelsFailed);
    return 0;
  }
  if (nGot < memory.nSize) {
    // Zero bytes would be black: the rest of the sheet prints white.
    memset(memory.pData + nGot, kWhiteSample, memory.nSize - nGot);
    const size_t nMissing = (memory.nSize - nGot + page.nStride - 1) / page.nStride;
    ReportPageEndedEarly(pRun->nPage, nMissing, static_cast<size_t>(page.nLines));
  }
  if (Spools(pRun)) {
    AppendSpoolPage(&pRun->Spool, memory.pData, memory.nSize);
    if (pRun->Spool.fd == -1) {
      pRun->bCopiesLost = true;
    } else {
      ++pRun->nSpooledPages;
    }
  }
  return 0;
}

// Fills the page memory from the spool file: 0, kStatusCopyLost (reported)
// or kStatusCancelled.
int ReadSpooledPage(JobRun* pRun) {
  if (pRun->Spool.fd == -1) {
    pRun->bCopiesLost = true;
    return kStatusCopyLost;
  }
  PageMemory& memory = pRun->Memory;
  const int nRead = ReadSpoolPage(&pRun->Spool, memory.pData, memory.nSize, &pRun->Cancel);
  if (EndIfCancelled(pRun)) return kStatusCancelled;
  if (nRead != 0) {
    ReleaseSpoolFile(&pRun->Spool);
    pRun->bCopiesLost = true;
    return kStatusCopyLost;
  }
  return 0;
}

// Sends one page copy, its raster from the source or from the spool file:
// 0, a status, kStatusCopyLost or kStatusCancelled.
int SendPageCopy(JobRun* pRun, bool bFromSource) {
  JobState& state = pRun->State;
  const PageGeometry& geometry = pRun->pSettings->Geometry;
  if (geometry.nImageHeight == 0) return 0;
  int nLinesDone = 0;
  int nResult = 0;
  while (nLinesDone < geometry.nImageHeight) {
    int nStatus = AllocPageMemory(&pRun->Memory, RasterRowBytes(geometry), state.nBandLines);
    if (nStatus != 0) return nStatus;
    bool bRead = true;
    nStatus = bFromSource ? ReadSourcePage(pRun, &bRead) : ReadSpooledPage(pRun);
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

int FinishPageCopy(JobRun* pRun, bool bCounts) {
  JobState& state = pRun->State;
  const bool bSent = (state.nPageFlags & kPageBegun) != 0 && (state.nPageFlags & kPageSkipped) == 0;
  EndPage(&state);  // flushes the sink
  if (EndIfCancelled(pRun)) return kStatusCancelled;
  NotifyCopyEnded(pRun);
  if (bSent && bCounts) {
    ++pRun->nPagesSent;
    const JobEvents* pEvents = pRun->pEvents;
    if (pEvents != nullptr && pEvents->pfnPageSent != nullptr) {
      pEvents->pfnPageSent(pEvents->pContext, pRun->nPagesSent);
    }
  }
  return 0;
}

// One page copy from begin to end: 0, a status that ends the job,
// kStatusCopyLost or kStatusCancelled.
int RunPageCopy(JobRun* pRun, bool bFromSource, bool bFirstOfJob) {
  int nStatus = BeginPageCopy(pRun, bFirstOfJob);
  if (nStatus != 0) return nStatus;
  const int nCopyStatus = SendPageCopy(pRun, bFromSource);
  if (nCopyStatus == kStatusCancelled) return kStatusCancelled;
  nStatus = FinishPageCopy(pRun, true);
  return nStatus != 0 ? nStatus : nCopyStatus;
}

// The page just offered by the source: once, or every uncollated copy of
// it; in collated jobs the first copy, kept for the later ones. 0, a status
// that ends the job, or kStatusCancelled.
int SendSourcePage(JobRun* pRun) {
  const bool bFirstOfJob = pRun->nPage == 1;
  if (pRun->eMode == CopyMode::Collated) {
    if (bFirstOfJob) {
      CreateSpoolFile(&pRun->Spool);
      if (pRun->Spool.fd == -1) pRun->bCopiesLost = true;
    }
    return RunPageCopy(pRun, true, bFirstOfJob);
  }
  const bool bUncollated = pRun->eMode == CopyMode::Uncollated && !pRun->bCopiesLost;
  pRun->nSpooledPages = 0;
  if (bUncollated) {
    CreateSpoolFile(&pRun->Spool);
    if (pRun->Spool.fd == -1) pRun->bCopiesLost = true;
  }
  const int nCopies = bUncollated ? pRun->nCopies : 1;
  for (int nCopy = 0; nCopy < nCopies; ++nCopy) {
    // The copies of a page whose spool file failed cannot be made; a page
    // the source had no byte of has none.
    if (nCopy > 0 && (pRun->bCopiesLost || pRun->nSpooledPages == 0)) break;
    if (nCopy > 0) RewindSpoolFile(&pRun->Spool);
    const int nStatus = RunPageCopy(pRun, nCopy == 0, bFirstOfJob && nCopy == 0);
    if (nStatus == kStatusCopyLost) break;
    if (nStatus != 0) return nStatus;
  }
  ReleaseSpoolFile(&pRun->Spool);
  return 0;
}

// A blank back side, so that the next copy of a two-sided job starts on a
// sheet of its own.
int SendBlankSide(JobRun* pRun) {
  JobState& state = pRun->State;
  NotifyCopyStarted(pRun);
  state.nBandIndex = 0;
  state.nPageFlags = static_cast<int16_t>(state.nPageFlags & ~kPageSkipped);
  state.pBandData = nullptr;
  const int nStatus = StartPage(&state) & 0xFFFF;
  if (nStatus != 0) {
    ReportJobMessage(JobMessage::PageStartFailed);
    return nStatus;
  }
  return FinishPageCopy(pRun, false);
}

// The later copies of a collated job: the kept sequence again, each copy
// starting on a new sheet. 0, a status that ends the job, or
// kStatusCancelled.
int SendCollatedCopies(JobRun* pRun) {
  const bool bTwoSided = pRun->pSettings->eDuplex != DuplexMode::Off;
  for (int nCopy = 1; nCopy < pRun->nCopies && !pRun->bCopiesLost; ++nCopy) {
    RewindSpoolFile(&pRun->Spool);
    if (bTwoSided && (pRun->State.Device.nPageCounter & 1) != 0) {
      const int nStatus = SendBlankSide(pRun);
      if (nStatus != 0) return nStatus;
    }
    for (int nPage = 0; nPage < pRun->nSpooledPages; ++nPage) {
      const int nStatus = RunPageCopy(pRun, false, false);
      if (nStatus == kStatusCopyLost) break;
      if (nStatus != 0) return nStatus;
    }
  }
  ReleaseSpoolFile(&pRun->Spool);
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

  if (settings.nCopies > 1) {
    run.eMode = settings.bCollate ? CopyMode::Collated : CopyMode::Uncollated;
    run.nCopies = settings.nCopies;
  }
  JobResult result;
  int nStatus = 0;
  while (nStatus == 0 && source.pfnNextPage(source.pContext) > 0) {
    run.nPage = ++result.nPages;
    nStatus = SendSourcePage(&run);
  }
  if (nStatus == 0 && run.eMode == CopyMode::Collated) nStatus = SendCollatedCopies(&run);

  if (result.nPages != 0 && !run.bCancelled) EndJob(&run.State);  // the trailer flushes
  result.bCancelled = run.bCancelled;
  result.nPagesSent = run.nPagesSent;
  result.nOutputError = SinkError(pSink);
  if (result.nOutputError != 0) {
    ReportJobMessage(JobMessage::OutputFailed, strerror(result.nOutputError));
    result.nStatus = 1;
  } else if (run.bCancelled) {
    result.nStatus = 0;
  } else if (run.bCopiesLost) {
    // Said when the spool file failed; every page went at least once.
    result.nStatus = 1;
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
