// The raster callbacks: each line placed on the printer's raster and passed
// to the job's pipeline thread as it comes, so the printer gets the first
// page while the document is still being read.
#include "printer_app/raster_job.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "pclxl/pclxl_sink.h"
#include "printer_app/callback_guard.h"
#include "printer_app/device_use.h"
#include "printer_app/job_cancel.h"
#include "printer_app/line_queue.h"
#include "pipeline/print_job.h"
#include "raster_page/page_header.h"

namespace {

// Most copies a job may ask for (the function list's range of Copies).
constexpr int kMaxCopies = 999;
// The lines between the job's thread and its pipeline: groups of lines, a
// few of them (an A4 line is some 15 kB).
constexpr int kQueueGroupLines = 64;
constexpr int kQueueGroups = 4;

// What a job keeps between PAPPL's callbacks (the job's data). The pipeline
// thread reads the settings, the queue and the device, and writes the run's
// result and first error, which the job's thread reads once it has joined.
struct RasterJob {
  explicit RasterJob(pappl_device_t* pJobDevice) : pDevice(pJobDevice), Device(pJobDevice) {}
  ~RasterJob();
  RasterJob(const RasterJob&) = delete;
  RasterJob& operator=(const RasterJob&) = delete;
  const PrinterModel* pModel = nullptr;
  pappl_job_t* pJob = nullptr;
  pappl_device_t* pDevice = nullptr;
  DeviceUse Device;                      // the device, this job's alone while it lives
  JobSettings Settings;
  bool bCountImpressions = false;        // each page sent counts as an impression
  const CatalogPaper* pPaper = nullptr;  // page size of the job, from its first page
  PagePlacement Placement;               // of the page at hand
  bool bGrey = false;
  uint32_t nSourceWidth = 0;
  uint32_t nSourceLines = 0;             // lines of the page at hand
  uint32_t nLinesSeen = 0;               // and how many of them came
  int64_t nNextRow = 0;                  // the page's next raster line to queue
  int nPagesStarted = 0;
  bool bFailed = false;
  std::unique_ptr<LineQueue> pQueue;     // from the first page on
  std::thread Pipeline;                  // RunPrintJob over the queue's pages
  bool bPipelineEnded = false;
  JobResult Result;                      // of the pipeline, once joined
  std::string sPipelineFailure;          // an exception that ended the pipeline
  std::string sFirstError;               // the pipeline's first ERROR line of the job
};

// The raster job a PAPPL job carries as its data, or nullptr.
RasterJob* RasterJobOf(pappl_job_t* pJob) {
  return static_cast<RasterJob*>(papplJobGetData(pJob));
}

// The pipeline ends: the queue has no more pages (with bAbort the page at
// hand is cut off as a cancel cuts it: padding, trailer), the thread is
// joined, the device flushed. Done once; every path of the job comes here.
void EndPipeline(RasterJob* pState, bool bAbort) {
  if (pState->bPipelineEnded || !pState->pQueue) return;
  pState->bPipelineEnded = true;
  pState->pQueue->Finish(bAbort);
  if (pState->Pipeline.joinable()) pState->Pipeline.join();
  papplDeviceFlush(pState->pDevice);
}

RasterJob::~RasterJob() {
  EndPipeline(this, true);
}

void FailJob(RasterJob* pState, const std::string& sMessage) {
  pState->bFailed = true;
  papplJobSetMessage(pState->pJob, "%s", sMessage.c_str());
  papplLogJob(pState->pJob, PAPPL_LOGLEVEL_ERROR, "%s", sMessage.c_str());
}

// A pipeline run that failed: its first ERROR line, already in the job's
// log, is the job's message; else sFallback is logged and shown.
void FailJobAfterRun(RasterJob* pState, const std::string& sFallback) {
  if (pState->sFirstError.empty()) {
    FailJob(pState, sFallback);
    return;
  }
  pState->bFailed = true;
  papplJobSetMessage(pState->pJob, "%s", pState->sFirstError.c_str());
}

// The pipeline's cancellation check: the job was cancelled, or its document
// failed within the page at hand, which is cut off. (papplJobIsCanceled is
// true for a job PAPPL aborted as well: its raster stream failed after the
// pages that came, which are printed whole; the queue tells what to cut.)
bool IsJobCancelled(void* pContext) {
  RasterJob* pState = static_cast<RasterJob*>(pContext);
  if (pState->pQueue && pState->pQueue->IsAborted()) return true;
  return papplJobIsCanceled(pState->pJob) && papplJobGetState(pState->pJob) != IPP_JSTATE_ABORTED;
}

// The job's own cancellation check, for the waits of its thread.
bool IsPapplJobCancelled(void* pContext) {
  return papplJobIsCanceled(static_cast<pappl_job_t*>(pContext));
}

int WriteToDevice(void* pContext, const uint8_t* pBytes, size_t nLength) {
  RasterJob* pState = static_cast<RasterJob*>(pContext);
  while (nLength > 0) {
    errno = 0;
    const ssize_t nWritten = papplDeviceWrite(pState->pDevice, pBytes, nLength);
    if (nWritten <= 0) return errno != 0 ? errno : EIO;
    pBytes += nWritten;
    nLength -= static_cast<size_t>(nWritten);
  }
  return 0;
}

int NextQueuedPage(void* pContext) {
  RasterJob* pState = static_cast<RasterJob*>(pContext);
  CancelCheck cancel;
  cancel.pfnIsCancelled = IsJobCancelled;
  cancel.pContext = pState;
  return pState->pQueue->NextPage(&cancel);
}

size_t ReadQueuedLines(void* pContext, const PageBuffer* pLines, const CancelCheck* pCancel) {
  RasterJob* pState = static_cast<RasterJob*>(pContext);
  const size_t nLineBytes = pState->pQueue->LineBytes();
  if (pLines->pData == nullptr || pLines->nLines <= 0 || pLines->nFirstLine < 0 ||
      static_cast<size_t>(pLines->nWidth) * 3 != nLineBytes || pLines->nStride < nLineBytes) {
    return 0;
  }
  const int nRead = pState->pQueue->ReadLines(pLines->pData, pLines->nStride, pLines->nLines, pCancel);
  return nRead == 0 ? 0 : static_cast<size_t>(nRead - 1) * pLines->nStride + nLineBytes;
}

// The job's message lines go to the job's log, each job to its own.
void LogJobMessage(void* pContext, JobMessageLevel eLevel, const char* pszText) {
  const pappl_loglevel_t eLogLevel = eLevel == JobMessageLevel::Error     ? PAPPL_LOGLEVEL_ERROR
                                     : eLevel == JobMessageLevel::Warning ? PAPPL_LOGLEVEL_WARN
                                                                          : PAPPL_LOGLEVEL_INFO;
  RasterJob* pState = static_cast<RasterJob*>(pContext);
  papplLogJob(pState->pJob, eLogLevel, "%s", pszText);
  // Errors and warnings are the job's state message as well; the first
  // error is the cause the job ends with.
  if (eLevel != JobMessageLevel::Info) papplJobSetMessage(pState->pJob, "%s", pszText);
  if (eLevel == JobMessageLevel::Error && pState->sFirstError.empty()) pState->sFirstError = pszText;
}

void CountImpression(void* pContext, int /*nSent*/) {
  papplJobSetImpressionsCompleted(static_cast<RasterJob*>(pContext)->pJob, 1);
}

// Whether the job's request names a media source (media-col's media-source).
bool JobNamesSource(pappl_job_t* pJob) {
  ipp_attribute_t* pMediaCol = papplJobGetAttribute(pJob, "media-col");
  if (pMediaCol == nullptr) return false;
  ipp_t* pCol = ippGetCollection(pMediaCol, 0);
  return pCol != nullptr && ippFindAttribute(pCol, "media-source", IPP_TAG_ZERO) != nullptr;
}

// Ends a job that failed: its state goes at once (the pipeline ended
// first), whether or not the end-job callback follows; false for the caller.
bool DropRasterJob(pappl_job_t* pJob) {
  delete RasterJobOf(pJob);
  papplJobSetData(pJob, nullptr);
  return false;
}

// The job's pipeline thread: RunPrintJob over the queued pages. Nothing
// leaves it by exception; the queue is closed as it ends, so that the job's
// thread never waits on a pipeline that stopped.
void RunPipeline(RasterJob* pState) noexcept {
  try {
    PclSink sink;
    InitCallbackSink(&sink, WriteToDevice, pState);
    PageSource source;
    source.pContext = pState;
    source.pfnNextPage = NextQueuedPage;
    source.pfnReadLines = ReadQueuedLines;
    CancelCheck cancel;
    cancel.pfnIsCancelled = IsJobCancelled;
    cancel.pContext = pState;
    JobEvents events;
    events.pContext = pState;
    if (pState->bCountImpressions) events.pfnPageSent = CountImpression;
    events.pfnMessage = LogJobMessage;
    RunPrintJob(pState->Settings, source, &sink, cancel, &events, &pState->Result);
  } catch (const std::exception& e) {
    pState->sPipelineFailure = e.what();
  } catch (...) {
    pState->sPipelineFailure = "unknown exception";
  }
  pState->pQueue->Close();
}

// How many pages reached the printer, for the message of a job that ended
// early ("" when none did).
std::string PagesSentNote(const RasterJob* pState) {
  const int nSent = pState->Result.nPagesSent;
  if (nSent <= 0) return "";
  return nSent == 1 ? "; 1 page was printed before" : "; " + std::to_string(nSent) + " pages were printed before";
}

// The end of a job whose document failed after its pages began to print:
// the page at hand is cut off as a cancel cuts it, the stream ends, and the
// job's message is the cause with the pages printed before it.
bool AbortStreamingJob(RasterJob* pState, const std::string& sCause) {
  EndPipeline(pState, true);
  FailJob(pState, sCause + PagesSentNote(pState));
  return DropRasterJob(pState->pJob);
}

// The pipeline has ended (joined): the job's message from its result.
// False when the job failed.
bool ReportPipelineRun(RasterJob* pState) {
  pappl_job_t* pJob = pState->pJob;
  const JobResult& result = pState->Result;
  if (!pState->sPipelineFailure.empty()) {
    FailJob(pState, "Internal error in the print pipeline: " + pState->sPipelineFailure);
    papplJobSetReasons(pJob, PAPPL_JREASON_ABORTED_BY_SYSTEM, PAPPL_JREASON_NONE);
    return false;
  }
  if (result.nOutputError != 0) {
    FailJobAfterRun(pState, std::string("Cannot write to the printer: ") + strerror(result.nOutputError));
    return false;
  }
  if (result.bCancelled || papplJobIsCanceled(pJob)) {
    papplJobSetMessage(pJob, "Cancelled after %d of %d pages", result.nPagesSent, pState->nPagesStarted);
    return false;
  }
  if (result.nStatus != 0) {
    FailJobAfterRun(pState, "The job could not be printed");
    return false;
  }
  papplJobSetMessage(pJob, "%d page(s) printed", result.nPagesSent);
  return true;
}

// The queue refused a line: the job was cancelled, or the pipeline stopped
// (a failed write, a failed step), which its result tells. The job ends.
bool EndAfterQueueStop(RasterJob* pState, int nStatus) {
  EndPipeline(pState, true);
  if (nStatus == kQueueClosed) ReportPipelineRun(pState);
  return DropRasterJob(pState->pJob);
}

// Queues the page's raster lines up to (not including) nRow as white.
int QueueWhiteLines(RasterJob* pState, int64_t nRow, const CancelCheck* pCancel) {
  const size_t nLineBytes = pState->pQueue->LineBytes();
  while (pState->nNextRow < nRow) {
    int nStatus = kQueueOk;
    uint8_t* pOut = pState->pQueue->NextLine(pCancel, &nStatus);
    if (pOut == nullptr) return nStatus;
    memset(pOut, 0xFF, nLineBytes);
    pState->pQueue->CommitLine();
    ++pState->nNextRow;
  }
  return kQueueOk;
}

}  // namespace

void DiscardRasterJob(pappl_job_t* pJob) {
  DropRasterJob(pJob);
}

void AbortRasterJob(pappl_job_t* pJob, const std::string& sCause) {
  RasterJob* pState = RasterJobOf(pJob);
  if (pState == nullptr) {
    papplLogJob(pJob, PAPPL_LOGLEVEL_ERROR, "%s", sCause.c_str());
    papplJobSetMessage(pJob, "%s", sCause.c_str());
    return;
  }
  AbortStreamingJob(pState, sCause);
}

const char* JobDocumentOrCancel(pappl_job_t* pJob) {
  if (ApplyDeferredCancel(pJob)) return nullptr;
  const char* pszFile = papplJobGetFilename(pJob);
  if (pszFile != nullptr && pszFile[0] != '\0') return pszFile;
  papplLogJob(pJob, PAPPL_LOGLEVEL_INFO, "The job was cancelled as it started: no document to print");
  papplJobSetMessage(pJob, "Cancelled before it started");
  papplJobCancel(pJob);
  return nullptr;
}

const PrinterModel* ModelOfJob(pappl_job_t* pJob) {
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(papplJobGetPrinter(pJob), &data);
  return static_cast<const PrinterModel*>(data.extension);
}

static bool StartRasterJobBody(pappl_job_t* pJob, pappl_pr_options_t* pOptions,
                               pappl_device_t* pDevice) {
  // PAPPL repeats the pages of a JPEG or PNG for each copy; the copies of a
  // raster document are the printer's to make.
  const char* pszFormat = papplJobGetFormat(pJob);
  const bool bRaster = pszFormat != nullptr && (strcmp(pszFormat, "image/pwg-raster") == 0 ||
                                                strcmp(pszFormat, "image/urf") == 0);
  return BeginRasterJob(pJob, pOptions, pDevice, bRaster ? pOptions->copies : 1, false);
}

bool BeginRasterJob(pappl_job_t* pJob, pappl_pr_options_t* pOptions, pappl_device_t* pDevice,
                    int nCopies, bool bCountImpressions) {
  if (ApplyDeferredCancel(pJob)) return false;
  RasterJob* pState = new RasterJob(pDevice);
  papplJobSetData(pJob, pState);
  pState->pJob = pJob;
  pState->pDevice = pDevice;
  pState->bCountImpressions = bCountImpressions;
  pState->pModel = ModelOfJob(pJob);
  if (pState->pModel == nullptr) {
    FailJob(pState, "The printer has no driver data");
    return DropRasterJob(pJob);
  }
  const CatalogPaper* pPaper = PaperForMedia(*pState->pModel, pOptions->media);
  if (pPaper == nullptr) {
    FailJob(pState, std::string("The printer has no paper like the media ") +
                        pOptions->media.size_name);
    return DropRasterJob(pJob);
  }
  // PAPPL fills in the source of the ready media of the job's size; a job
  // that names no source leaves the choice to the printer's default.
  pappl_pr_options_t options = *pOptions;
  if (!JobNamesSource(pJob)) options.media.source[0] = '\0';
  // A vendor value the printer does not take was answered as ignored when
  // the job came: the printer's default stands for it.
  VendorOptions vendor;
  std::vector<std::string> vIgnored;
  ipp_t* pPrinterAttrs = papplPrinterGetDriverAttributes(papplJobGetPrinter(pJob));
  VendorOptionsForJob(*pState->pModel, options, pPrinterAttrs, &vendor, &vIgnored);
  ippDelete(pPrinterAttrs);
  for (const std::string& sIgnored : vIgnored) {
    papplLogJob(pJob, PAPPL_LOGLEVEL_WARN, "Ignored, not supported: %s", sIgnored.c_str());
  }
  options.num_vendor = vendor.nCount;
  options.vendor = vendor.pOptions;
  std::vector<std::string> vWarnings;
  JobSettingsFromOptions(*pState->pModel, options, *pPaper, &pState->Settings, &vWarnings);
  for (const std::string& sWarning : vWarnings) {
    papplLogJob(pJob, PAPPL_LOGLEVEL_WARN, "%s", sWarning.c_str());
  }
  pState->Settings.nCopies = static_cast<int16_t>(std::clamp(nCopies, 1, kMaxCopies));
  pState->Settings.bCollate = true;
  return true;
}

static bool StartRasterPageBody(pappl_job_t* pJob, pappl_pr_options_t* pOptions,
                                pappl_device_t* /*pDevice*/, unsigned nPage) {
  RasterJob* pState = RasterJobOf(pJob);
  if (pState == nullptr || pState->bFailed) return false;
  const cups_page_header2_t& header = pOptions->header;
  const CatalogPaper* pPaper = nullptr;
  std::string sError;
  if (CheckPageHeader(header, pState->pModel->Catalog, &pPaper, &sError) != 0) {
    return AbortStreamingJob(pState, "Page " + std::to_string(nPage) + ": " + sError);
  }
  if (pState->pPaper == nullptr) {
    // The first page sets the job's page size; the pipeline starts with it.
    pState->pPaper = pPaper;
    GeometryFromPaper(*pPaper, &pState->Settings.Geometry);
    pState->pQueue = std::make_unique<LineQueue>(static_cast<size_t>(pPaper->nRasterWidth) * 3,
                                                 kQueueGroupLines, kQueueGroups);
    pState->Pipeline = std::thread(RunPipeline, pState);
  } else if (pPaper != pState->pPaper) {
    return AbortStreamingJob(pState, "Page " + std::to_string(nPage) + " is " + pPaper->pszKey +
                                         "; the job's pages are " + pState->pPaper->pszKey);
  }
  std::string sWarning;
  pState->Placement = PlacePage(*pPaper, header, &sWarning);
  if (!sWarning.empty()) {
    papplLogJob(pJob, PAPPL_LOGLEVEL_WARN, "Page %u: %s", nPage, sWarning.c_str());
  }
  pState->bGrey = IsGreyHeader(header);
  pState->nSourceWidth = header.cupsWidth;
  pState->nSourceLines = header.cupsHeight;
  pState->nLinesSeen = 0;
  pState->nNextRow = 0;
  ++pState->nPagesStarted;
  return true;
}

static bool WriteRasterLineBody(pappl_job_t* pJob, pappl_pr_options_t* /*pOptions*/,
                                pappl_device_t* /*pDevice*/, unsigned nY, const unsigned char* pLine) {
  RasterJob* pState = RasterJobOf(pJob);
  if (pState == nullptr || pState->bFailed || pState->pPaper == nullptr) return false;
  pState->nLinesSeen = std::max(pState->nLinesSeen, nY + 1);
  const PagePlacement& placement = pState->Placement;
  const int64_t nRow = static_cast<int64_t>(nY) - placement.nTop;
  // Lines above or below the printer's raster, or a line given twice.
  if (nRow < pState->nNextRow || nRow >= pState->pPaper->nRasterHeight) return true;
  CancelCheck cancel;
  cancel.pfnIsCancelled = IsPapplJobCancelled;
  cancel.pContext = pJob;
  int nStatus = QueueWhiteLines(pState, nRow, &cancel);
  uint8_t* pOut = nStatus == kQueueOk ? pState->pQueue->NextLine(&cancel, &nStatus) : nullptr;
  if (pOut == nullptr) return EndAfterQueueStop(pState, nStatus);
  PlaceRasterLine(pLine, pState->nSourceWidth, pState->bGrey, placement, pOut,
                  pState->pPaper->nRasterWidth);
  pState->pQueue->CommitLine();
  ++pState->nNextRow;
  return true;
}

static bool EndRasterPageBody(pappl_job_t* pJob, pappl_pr_options_t* /*pOptions*/,
                              pappl_device_t* /*pDevice*/, unsigned nPage) {
  RasterJob* pState = RasterJobOf(pJob);
  if (pState == nullptr || pState->bFailed || pState->pPaper == nullptr) return false;
  // A document that ends within a page is broken: the pages before it are
  // printed, this one is cut off and the job ends.
  if (pState->nLinesSeen < pState->nSourceLines && !papplJobIsCanceled(pJob)) {
    return AbortStreamingJob(pState, "Page " + std::to_string(nPage) + " ends after " +
                                         std::to_string(pState->nLinesSeen) + " of its " +
                                         std::to_string(pState->nSourceLines) + " lines");
  }
  CancelCheck cancel;
  cancel.pfnIsCancelled = IsPapplJobCancelled;
  cancel.pContext = pJob;
  int nStatus = QueueWhiteLines(pState, pState->pPaper->nRasterHeight, &cancel);
  if (nStatus == kQueueOk) nStatus = pState->pQueue->EndPage(&cancel);
  if (nStatus != kQueueOk) return EndAfterQueueStop(pState, nStatus);
  return true;
}

static bool EndRasterJobBody(pappl_job_t* pJob, pappl_pr_options_t* /*pOptions*/,
                             pappl_device_t* /*pDevice*/) {
  RasterJob* pState = RasterJobOf(pJob);
  // PAPPL aborts a raster stream it cannot read (a bad page header, lines
  // missing) before it ends the job, and names no cause: the job's message
  // says what became of it. (A cancel leaves the state processing, while
  // papplJobIsCanceled is true for an aborted job too.)
  if (pState != nullptr && !pState->bFailed && papplJobGetState(pJob) == IPP_JSTATE_ABORTED) {
    const int nPage = pState->nPagesStarted + 1;
    papplJobSetReasons(pJob, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    return AbortStreamingJob(pState, "The raster document is malformed: page " + std::to_string(nPage) +
                                         " has a header the printer cannot use or ends early");
  }
  return FinishRasterJob(pJob);
}

bool FinishRasterJob(pappl_job_t* pJob) {
  RasterJob* pState = RasterJobOf(pJob);
  if (pState == nullptr) return false;
  bool bOk = !pState->bFailed;
  if (bOk && pState->nPagesStarted == 0) {
    // A job cancelled before its first page has nothing to report.
    if (papplJobIsCanceled(pJob)) {
      papplJobSetMessage(pJob, "Cancelled before the first page");
    } else {
      FailJob(pState, "The document has no page");
    }
    bOk = false;
  }
  if (bOk) {
    EndPipeline(pState, false);
    bOk = ReportPipelineRun(pState);
  }
  DropRasterJob(pJob);
  return bOk;
}

// The callbacks PAPPL calls: an exception fails the job.
bool StartRasterJob(pappl_job_t* pJob, pappl_pr_options_t* pOptions, pappl_device_t* pDevice) {
  return GuardJobCallback(pJob, "start of the job",
                          [&] { return StartRasterJobBody(pJob, pOptions, pDevice); });
}

bool StartRasterPage(pappl_job_t* pJob, pappl_pr_options_t* pOptions, pappl_device_t* pDevice,
                     unsigned nPage) {
  return GuardJobCallback(pJob, "start of a page",
                          [&] { return StartRasterPageBody(pJob, pOptions, pDevice, nPage); });
}

bool WriteRasterLine(pappl_job_t* pJob, pappl_pr_options_t* pOptions, pappl_device_t* pDevice,
                     unsigned nY, const unsigned char* pLine) {
  return GuardJobCallback(pJob, "raster line",
                          [&] { return WriteRasterLineBody(pJob, pOptions, pDevice, nY, pLine); });
}

bool EndRasterPage(pappl_job_t* pJob, pappl_pr_options_t* pOptions, pappl_device_t* pDevice,
                   unsigned nPage) {
  return GuardJobCallback(pJob, "end of a page",
                          [&] { return EndRasterPageBody(pJob, pOptions, pDevice, nPage); });
}

bool EndRasterJob(pappl_job_t* pJob, pappl_pr_options_t* pOptions, pappl_device_t* pDevice) {
  return GuardJobCallback(pJob, "end of the job",
                          [&] { return EndRasterJobBody(pJob, pOptions, pDevice); });
}
