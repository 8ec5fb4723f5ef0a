// The job loop. Each page the source offers starts one page; each page is
// sent once, or nCopies times for copies, the later passes packing the page
// from the coded lines the spool file kept of it. A page whose lines go to
// the printer top to bottom is streamed: read, coded and sent a group of
// lines at a time, never held whole. A page whose lines go bottom to top is
// coded as it is read, each line at the line number it has when sent, and
// sent from its coded lines once it is complete. No page is held as raster.
// Everything the printer receives is written by the device layer into the
// sink.
#include "pipeline/print_job.h"

#include <array>
#include <cstring>

#include "device/job_steps.h"
#include "device/job_state.h"
#include "pclxl/pclxl_sink.h"
#include "pipeline/blank_page.h"
#include "pipeline/job_messages.h"
#include "pipeline/spool_file.h"
#include "pipeline/thread_count.h"
#include "raster/image_stream.h"
#include "raster/line_coding.h"

namespace {

// White in every RGB sample.
constexpr uint8_t kWhiteSample = 0xFF;

// A status that unwinds a cancelled job to its end.
constexpr int kStatusCancelled = -2;
// A page copy that could not be read back from the spool file: its copies
// are lost, the job goes on.
constexpr int kStatusCopyLost = -3;
// A coder refused a line of the page copy (said once the copy has ended).
constexpr int kStatusCodingFailed = -4;
// The sink refused a write: the job stops where it is.
constexpr int kStatusOutputFailed = -5;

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
  JobMessageOut Messages;    // the job's message lines
  JobState State;
  // The coded lines of the current page, for each direction (kSpoolTopDown,
  // kSpoolBottomUp): the page sent bottom to top, the page as kept for its
  // copies, or a copy read back from the spool file.
  CodedImage aCoded[kSpoolDirections];
  SpoolFile Spool;
  CopyMode eMode = CopyMode::Single;
  int nCopies = 1;
  int nPage = 0;             // pages read from the source
  int nSpooledPages = 0;     // pages kept in the spool file
  int nPagesSent = 0;
  bool bCopiesLost = false;  // the spool file failed: later pages go once
  bool bCancelled = false;
};

// strerror's text for nError, without strerror's buffer that every thread
// shares: strerror_r returns the text (GNU) or fills the buffer (POSIX).
const char* ErrorTextOf(const char* pszText, const char* /*pszBuffer*/) { return pszText; }
[[maybe_unused]] const char* ErrorTextOf(int nResult, const char* pszBuffer) {
  return nResult == 0 ? pszBuffer : "Unknown error";
}
const char* ErrorText(int nError, char* pszBuffer, size_t nSize) {
  return ErrorTextOf(strerror_r(nError, pszBuffer, nSize), pszBuffer);
}

// A notice of the dither-cache files, as one of the job's "INFO: " lines.
void SendDitherNotice(void* pContext, const char* pszText) {
  SendJobMessage(static_cast<const JobMessageOut*>(pContext), JobMessageLevel::Info, pszText);
}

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

// The sink has refused a write: nothing more is read, coded or sent.
bool OutputFailed(const JobRun* pRun) {
  return SinkError(pRun->pSink) != 0;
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
  if (bFirstOfJob) {
    const int nStatus = StartJob(&pRun->State);
    if (nStatus != 0) {
      ReportJobMessage(&pRun->Messages, JobMessage::JobStartFailed);
      return nStatus;
    }
    if (EndIfCancelled(pRun)) return kStatusCancelled;
  }
  if (OutputFailed(pRun)) return kStatusOutputFailed;
  return 0;
}

// Where a page copy's lines come from, and how much of the page came.
struct PageRead {
  bool bFromSource = true;
  bool bEnded = false;        // the source has no more of the page
  size_t nGot = 0;            // bytes of the page that came
  bool bSkipped = false;      // skipped as blank
  // The page's lines kept for its copies, for each direction.
  bool abKept[kSpoolDirections] = {};
};

// The copies of the page cannot be made: said once, and the job goes on
// with every page once.
void LoseCopies(JobRun* pRun) {
  ReportJobMessage(&pRun->Messages, JobMessage::SpoolWriteFailed);
  ReleaseSpoolFile(&pRun->Spool);
  pRun->bCopiesLost = true;
}

// The directions the page's lines are kept in for its copies, the
// direction of this pass first: none without copies; both when a later
// copy can be sent the other way (the two sides of a long-edge sheet run
// opposite ways, and a copy can land on either). The images are reset for
// the page; when the memory cannot be had the copies are lost (said).
void PlanKeeping(JobRun* pRun, PageRead* pRead, int nDirection) {
  if (!pRead->bFromSource || !Spools(pRun)) return;
  const int32_t nHeight = pRun->pSettings->Geometry.nImageHeight;
  pRead->abKept[nDirection] = true;
  pRead->abKept[1 - nDirection] = pRun->pSettings->eDuplex == DuplexMode::LongEdge;
  for (int d = 0; d < kSpoolDirections; ++d) {
    if (pRead->abKept[d] && !ResetCodedImage(&pRun->aCoded[d], nHeight)) {
      pRead->abKept[0] = pRead->abKept[1] = false;
      LoseCopies(pRun);
      return;
    }
  }
}

// Reads the next lines of the page (page lines nFirstLine onward) from the
// source into pLines, nStride bytes apart, and completes what the page
// lacks with white. 0 or kStatusCancelled. A page whose first lines bring
// no byte at all is left alone.
int ReadPageLines(JobRun* pRun, PageRead* pRead, uint8_t* pLines, size_t nStride,
                  int32_t nFirstLine, int32_t nLines) {
  const PageGeometry& geometry = pRun->pSettings->Geometry;
  const size_t nBytes = nStride * static_cast<size_t>(nLines);
  size_t nGot = 0;
  if (!pRead->bEnded) {
    PageBuffer lines;
    lines.pData = pLines;
    lines.nWidth = geometry.nImageWidth;
    lines.nLines = nLines;
    lines.nStride = nStride;
    lines.nFirstLine = nFirstLine;
    lines.nPageLines = geometry.nImageHeight;
    nGot = pRun->pSource->pfnReadLines(pRun->pSource->pContext, &lines, &pRun->Cancel);
    if (nGot > nBytes) nGot = nBytes;
    if (EndIfCancelled(pRun)) return kStatusCancelled;
    pRead->nGot += nGot;
    if (nGot < nBytes) pRead->bEnded = true;
    // A page without a byte is neither printed nor kept.
    if (pRead->nGot == 0) return 0;
  }
  // Zero bytes would be black: the rest of the sheet prints white.
  if (nGot < nBytes) memset(pLines + nGot, kWhiteSample, nBytes - nGot);
  return 0;
}

// Says that the page ended early, when it did.
void ReportShortPage(const JobRun* pRun, const PageRead& read, size_t nStride) {
  const size_t nPageBytes =
      nStride * static_cast<size_t>(pRun->pSettings->Geometry.nImageHeight);
  if (read.nGot >= nPageBytes) return;
  const size_t nMissing = (nPageBytes - read.nGot + nStride - 1) / nStride;
  ReportPageEndedEarly(&pRun->Messages, pRun->nPage, nMissing,
                       static_cast<size_t>(pRun->pSettings->Geometry.nImageHeight));
}

// Page begin for the page copy: 0, a status (reported), or kStatusCancelled.
int BeginPage(JobRun* pRun) {
  const int nStatus = StartPage(&pRun->State);
  if (nStatus != 0) {
    ReportJobMessage(&pRun->Messages, JobMessage::PageStartFailed);
    return nStatus;
  }
  if (EndIfCancelled(pRun)) return kStatusCancelled;
  if (OutputFailed(pRun)) return kStatusOutputFailed;
  return 0;
}

// A page copy whose lines go to the printer top to bottom: read, coded and
// sent a group of lines at a time, and kept for the copies when they are
// made. With blank pages skipped, the page is begun at its first line that
// is not white (the white lines above it code to nothing); a page that
// never has one is skipped. 0, kStatusCodingFailed, a status,
// kStatusOutputFailed or kStatusCancelled.
int StreamPageCopy(JobRun* pRun, PageRead& read) {
  JobState& state = pRun->State;
  const int32_t nHeight = pRun->pSettings->Geometry.nImageHeight;
  const bool bSkipBlank = pRun->pSettings->bSkipBlank;
  PlanKeeping(pRun, &read, kSpoolTopDown);
  bool bBegun = false;
  int nResult = 0;
  size_t nStride = 0;
  for (int32_t nLine = 0; nLine < nHeight;) {
    const int32_t nLines = nHeight - nLine < kStreamGroupLines ? nHeight - nLine : kStreamGroupLines;
    uint8_t* pLines = nullptr;
    NextPageLines(&state, &pLines, &nStride);
    int nStatus = ReadPageLines(pRun, &read, pLines, nStride, nLine, nLines);
    if (nStatus != 0) return nStatus;
    if (nLine == 0 && read.nGot == 0) {
      ReportJobMessage(&pRun->Messages, JobMessage::ReadingPixelsFailed);
      return 0;
    }
    const int32_t nFirst = nLine;
    nLine += nLines;
    if (!bBegun) {
      if (bSkipBlank && IsBlankRaster(pLines, nStride * static_cast<size_t>(nLines))) continue;
      nStatus = BeginPage(pRun);
      if (nStatus != 0) return nStatus;
      BeginPageLines(&state, nFirst);
      if (read.abKept[kSpoolTopDown]) {
        KeepPageLines(&state, &pRun->aCoded[kSpoolTopDown],
                      read.abKept[kSpoolBottomUp] ? &pRun->aCoded[kSpoolBottomUp] : nullptr);
      }
      bBegun = true;
    }
    if (SendPageLines(&state, nLines) != 0) nResult = kStatusCodingFailed;
    if (EndIfCancelled(pRun)) return kStatusCancelled;
    if (OutputFailed(pRun)) return kStatusOutputFailed;
  }
  ReportShortPage(pRun, read, nStride);
  if (!bBegun) {
    state.nPageFlags = static_cast<int16_t>(state.nPageFlags | kPageSkipped);
    read.bSkipped = true;
    return 0;
  }
  if (EndPageLines(&state) != 0) nResult = kStatusCodingFailed;
  if (EndIfCancelled(pRun)) return kStatusCancelled;
  if (OutputFailed(pRun)) return kStatusOutputFailed;
  if (read.abKept[kSpoolTopDown] && PageKeepFailed(&state) && Spools(pRun)) LoseCopies(pRun);
  return nResult;
}

// Sends the page copy from its coded lines in pRun->aCoded[nDirection],
// begun here. 0, kStatusCodingFailed, a status, kStatusOutputFailed or
// kStatusCancelled.
int SendCodedPage(JobRun* pRun, int nDirection) {
  int nStatus = BeginPage(pRun);
  if (nStatus != 0) return nStatus;
  const int nResult =
      SendKeptPage(&pRun->State, pRun->aCoded[nDirection]) != 0 ? kStatusCodingFailed : 0;
  if (EndIfCancelled(pRun)) return kStatusCancelled;
  if (OutputFailed(pRun)) return kStatusOutputFailed;
  return nResult;
}

// A page copy whose lines go to the printer bottom to top: each line is
// coded as it is read, at the page line it has when sent, and the page is
// sent from its coded lines once the last line is in. A page is blank when
// every line of it is white. 0, kStatusCodingFailed, a status,
// kStatusOutputFailed or kStatusCancelled.
int CodeReversedPage(JobRun* pRun, PageRead& read) {
  JobState& state = pRun->State;
  const PageGeometry& geometry = pRun->pSettings->Geometry;
  const int32_t nHeight = geometry.nImageHeight;
  const size_t nRowBytes = static_cast<size_t>(RasterRowBytes(geometry));
  if (nRowBytes == 0) {
    ReportJobMessage(&pRun->Messages, JobMessage::PageMemoryRefused);
    return 1;
  }
  CodedImage& image = pRun->aCoded[kSpoolBottomUp];
  if (!ResetCodedImage(&image, nHeight)) {
    ReportJobMessage(&pRun->Messages, JobMessage::PageMemoryFailed);
    return 1;
  }
  PlanKeeping(pRun, &read, kSpoolBottomUp);
  CodedImage* pOther = read.abKept[kSpoolTopDown] ? &pRun->aCoded[kSpoolTopDown] : nullptr;
  BeginPageKeep(&state, true, &image, pOther);
  bool bWhite = true;
  size_t nStride = 0;
  for (int32_t nLine = 0; nLine < nHeight;) {
    const int32_t nLines = nHeight - nLine < kStreamGroupLines ? nHeight - nLine : kStreamGroupLines;
    uint8_t* pLines = nullptr;
    NextPageLines(&state, &pLines, &nStride);
    const int nStatus = ReadPageLines(pRun, &read, pLines, nStride, nLine, nLines);
    if (nStatus != 0) return nStatus;
    if (nLine == 0 && read.nGot == 0) {
      EndPageKeep(&state);
      ReportJobMessage(&pRun->Messages, JobMessage::ReadingPixelsFailed);
      return 0;
    }
    for (int32_t i = 0; i < nLines && bWhite; ++i) {
      bWhite = IsWhiteLine(pLines + nStride * static_cast<size_t>(i), nRowBytes);
    }
    SendPageLines(&state, nLines);
    nLine += nLines;
  }
  if (EndPageKeep(&state) != 0) {
    ReportJobMessage(&pRun->Messages, JobMessage::PageMemoryFailed);
    return 1;
  }
  ReportShortPage(pRun, read, nStride);
  if (pRun->pSettings->bSkipBlank && bWhite) {
    state.nPageFlags = static_cast<int16_t>(state.nPageFlags | kPageSkipped);
    read.bSkipped = true;
    return 0;
  }
  return SendCodedPage(pRun, kSpoolBottomUp);
}

// A later copy of a page: its coded lines for the direction of this copy
// read back from the spool file, then sent. 0, kStatusCodingFailed, a
// status, kStatusCopyLost (the spool file failed, said), kStatusOutputFailed
// or kStatusCancelled.
int SendSpooledCopy(JobRun* pRun) {
  JobState& state = pRun->State;
  if (pRun->Spool.fd == -1) {
    pRun->bCopiesLost = true;
    return kStatusCopyLost;
  }
  const int nDirection = NextPageRunsBottomUp(&state) ? kSpoolBottomUp : kSpoolTopDown;
  bool bSkipped = false;
  const int nRead = ReadSpoolPage(&pRun->Spool, nDirection, pRun->pSettings->Geometry.nImageHeight,
                                  &bSkipped, &pRun->aCoded[nDirection], &pRun->Cancel);
  if (EndIfCancelled(pRun)) return kStatusCancelled;
  if (nRead != 0) {
    ReleaseSpoolFile(&pRun->Spool);
    pRun->bCopiesLost = true;
    return kStatusCopyLost;
  }
  if (bSkipped) {
    state.nPageFlags = static_cast<int16_t>(state.nPageFlags | kPageSkipped);
    return 0;
  }
  return SendCodedPage(pRun, nDirection);
}

// Keeps the page just sent in the spool file for its copies.
void SpoolPage(JobRun* pRun, const PageRead& read) {
  const CodedImage* apImages[kSpoolDirections] = {};
  for (int d = 0; d < kSpoolDirections; ++d) {
    if (read.abKept[d]) apImages[d] = &pRun->aCoded[d];
  }
  AppendSpoolPage(&pRun->Spool, pRun->pSettings->Geometry.nImageHeight, read.bSkipped, apImages);
  if (pRun->Spool.fd == -1) pRun->bCopiesLost = true;
}

// Sends one page copy, its raster from the source or from the spool file:
// 0, a status, kStatusCopyLost, kStatusOutputFailed or kStatusCancelled.
int SendPageCopy(JobRun* pRun, bool bFromSource) {
  JobState& state = pRun->State;
  if (pRun->pSettings->Geometry.nImageHeight == 0) return 0;
  state.nPageFlags = static_cast<int16_t>(state.nPageFlags & ~kPageSkipped);
  const bool bSpools = bFromSource && Spools(pRun);
  PageRead read;
  read.bFromSource = bFromSource;
  int nResult = 0;
  if (!bFromSource) {
    nResult = SendSpooledCopy(pRun);
  } else if (NextPageRunsBottomUp(&state)) {
    nResult = CodeReversedPage(pRun, read);
  } else {
    nResult = StreamPageCopy(pRun, read);
  }
  if (nResult == kStatusCancelled || nResult == kStatusOutputFailed) return nResult;
  // The page is kept for its copies once every line of it is coded.
  if (bSpools && Spools(pRun) && read.nGot != 0 && nResult == 0) {
    SpoolPage(pRun, read);
    if (Spools(pRun)) ++pRun->nSpooledPages;
  }
  if (nResult == kStatusCodingFailed) {
    ReportJobMessage(&pRun->Messages, JobMessage::CodingFailed);
    return 1;
  }
  return nResult;
}

int FinishPageCopy(JobRun* pRun, bool bCounts) {
  JobState& state = pRun->State;
  const bool bSent = (state.nPageFlags & kPageBegun) != 0 && (state.nPageFlags & kPageSkipped) == 0;
  EndPage(&state);  // flushes the sink
  if (EndIfCancelled(pRun)) return kStatusCancelled;
  NotifyCopyEnded(pRun);
  // A copy whose bytes did not all go out was not sent.
  if (OutputFailed(pRun)) return kStatusOutputFailed;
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
// kStatusCopyLost, kStatusOutputFailed or kStatusCancelled.
int RunPageCopy(JobRun* pRun, bool bFromSource, bool bFirstOfJob) {
  int nStatus = BeginPageCopy(pRun, bFirstOfJob);
  if (nStatus == kStatusOutputFailed) NotifyCopyEnded(pRun);
  if (nStatus != 0) return nStatus;
  const int nCopyStatus = SendPageCopy(pRun, bFromSource);
  if (nCopyStatus == kStatusCancelled) return kStatusCancelled;
  if (nCopyStatus == kStatusOutputFailed) {
    NotifyCopyEnded(pRun);
    return kStatusOutputFailed;
  }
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
  state.nPageFlags = static_cast<int16_t>(state.nPageFlags & ~kPageSkipped);
  const int nStatus = StartPage(&state);
  if (nStatus != 0) {
    ReportJobMessage(&pRun->Messages, JobMessage::PageStartFailed);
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
  if (pEvents != nullptr) {
    run.Messages.pContext = pEvents->pContext;
    run.Messages.pfnMessage = pEvents->pfnMessage;
  }
  run.Spool.pMessages = &run.Messages;
  run.State.pSettings = &settings;
  run.State.pSink = pSink;
  run.State.Cancel = cancel;
  run.State.Notices.pContext = &run.Messages;
  run.State.Notices.pfnNotice = SendDitherNotice;
  run.State.nThreads = ResolveThreadCount(settings.nThreads, &run.Messages);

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
  // Cancelled while waiting for the first page: there is no job to end.
  if (result.nPages == 0 && IsCancelled(&run.Cancel)) run.bCancelled = true;

  // The trailer flushes; after a failed write it is tried all the same, once.
  if (result.nPages != 0 && !run.bCancelled) EndJob(&run.State);
  result.bCancelled = run.bCancelled;
  result.nPagesSent = run.nPagesSent;
  result.nOutputError = SinkError(pSink);
  if (result.nOutputError != 0) {
    char szCause[256];
    ReportJobMessage(&run.Messages, JobMessage::OutputFailed,
                     ErrorText(result.nOutputError, szCause, sizeof szCause));
    result.nStatus = 1;
  } else if (run.bCancelled) {
    result.nStatus = 0;
  } else if (run.bCopiesLost) {
    // Said when the spool file failed; every page went at least once.
    result.nStatus = 1;
  } else if (nStatus > 0) {
    // A step of the job failed and said so (the job start, a page start,
    // the memory of a reversed page, a coder): the pages after it were not sent.
    result.nStatus = 1;
  } else if (result.nPages != 0) {
    ReportJobMessage(&run.Messages, JobMessage::ReadyToPrint);
    result.nStatus = 0;
  } else {
    ReportJobMessage(&run.Messages, JobMessage::NoPages);
    result.nStatus = 1;
  }
  if (pResult != nullptr) *pResult = result;
  return result.nStatus;
}
