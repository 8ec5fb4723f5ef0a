// The raster callbacks: pages placed on the printer's raster and spooled,
// then one pipeline run over the spooled pages at the end of the job.
#include "printer_app/raster_job.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "cups/raster_input.h"
#include "pclxl/pclxl_sink.h"
#include "printer_app/callback_guard.h"
#include "printer_app/device_use.h"
#include "printer_app/job_recovery.h"
#include "pipeline/print_job.h"
#include "pipeline/spool_file.h"

namespace {

// Most copies a job may ask for (the function list's range of Copies).
constexpr int kMaxCopies = 999;
// Bytes of a page filled or written to the page spool at once.
constexpr size_t kSpoolWritePart = size_t{8} << 20;

// Leaves new elements uninitialised: a page buffer is filled (white) in
// parts, with a look at the job between them.
template <typename T>
struct UninitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitAllocator<U>;
  };
  UninitAllocator() = default;
  template <typename U>
  UninitAllocator(const UninitAllocator<U>&) {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// What a job keeps between PAPPL's callbacks (the job's data).
struct RasterJob {
  explicit RasterJob(pappl_device_t* pJobDevice) : pDevice(pJobDevice), Device(pJobDevice) {}
  const PrinterModel* pModel = nullptr;
  pappl_job_t* pJob = nullptr;
  pappl_device_t* pDevice = nullptr;
  DeviceUse Device;                      // the device, this job's alone while it lives
  JobSettings Settings;
  const CatalogPaper* pPaper = nullptr;  // page size of the job, from its first page
  PagePlacement Placement{0, 0, 0, 0};   // of the page at hand
  bool bGrey = false;
  uint32_t nSourceWidth = 0;
  uint32_t nSourceBytesPerLine = 0;
  uint32_t nSourceLines = 0;             // lines of the page at hand
  uint32_t nLinesSeen = 0;               // and how many of them came
  std::vector<uint8_t, UninitAllocator<uint8_t>> vPage;  // the page at hand, on the printer's raster
  size_t nRowBytes = 0;
  SpoolFile Spool;
  int nPagesSpooled = 0;
  int nPagesRead = 0;
  bool bFailed = false;
  std::string sFirstError;               // the pipeline's first ERROR line of the job
};

RasterJob* JobState(pappl_job_t* pJob) {
  return static_cast<RasterJob*>(papplJobGetData(pJob));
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

bool IsJobCancelled(void* pContext) {
  return papplJobIsCanceled(static_cast<RasterJob*>(pContext)->pJob);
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

int NextSpooledPage(void* pContext) {
  RasterJob* pState = static_cast<RasterJob*>(pContext);
  if (pState->nPagesRead >= pState->nPagesSpooled) return 0;
  ++pState->nPagesRead;
  return 1;
}

size_t ReadSpooledLines(void* pContext, const PageBuffer* pLines, const CancelCheck* pCancel) {
  RasterJob* pState = static_cast<RasterJob*>(pContext);
  const size_t nRowBytes = pState->nRowBytes;
  if (pLines->nWidth * 3 != static_cast<int32_t>(nRowBytes) || pLines->nFirstLine < 0 ||
      static_cast<size_t>(pLines->nPageLines) * nRowBytes != pState->vPage.size()) {
    return 0;
  }
  const off_t nStart = static_cast<off_t>(pState->nPagesRead - 1) *
                       static_cast<off_t>(pState->vPage.size());
  size_t nFilled = 0;
  for (int32_t i = 0; i < pLines->nLines; ++i) {
    const int32_t y = pLines->nFirstLine + i;
    if ((y & 255) == 0 && IsCancelled(pCancel)) break;
    uint8_t* pRow = pLines->pData + static_cast<size_t>(i) * pLines->nStride;
    const off_t nOffset = nStart + static_cast<off_t>(y) * static_cast<off_t>(nRowBytes);
    if (pread(pState->Spool.fd, pRow, nRowBytes, nOffset) != static_cast<ssize_t>(nRowBytes)) {
      break;
    }
    nFilled = static_cast<size_t>(i) * pLines->nStride + nRowBytes;
  }
  return nFilled;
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

// Ends a job that failed: its state (page buffer, spool file) goes at once,
// whether or not the end-job callback follows; false for the caller.
bool DropJobState(pappl_job_t* pJob) {
  delete JobState(pJob);
  papplJobSetData(pJob, nullptr);
  return false;
}

}  // namespace

void DiscardRasterJob(pappl_job_t* pJob) {
  DropJobState(pJob);
}

const char* JobDocumentOrCancel(pappl_job_t* pJob) {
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
  return BeginRasterJob(pJob, pOptions, pDevice, bRaster ? pOptions->copies : 1);
}

bool BeginRasterJob(pappl_job_t* pJob, pappl_pr_options_t* pOptions, pappl_device_t* pDevice,
                    int nCopies) {
  RasterJob* pState = new RasterJob(pDevice);
  papplJobSetData(pJob, pState);
  pState->pJob = pJob;
  pState->pDevice = pDevice;
  pState->pModel = ModelOfJob(pJob);
  if (pState->pModel == nullptr) {
    FailJob(pState, "The printer has no driver data");
    return DropJobState(pJob);
  }
  const CatalogPaper* pPaper = PaperForMedia(*pState->pModel, pOptions->media);
  if (pPaper == nullptr) {
    FailJob(pState, std::string("The printer has no paper like the media ") +
                        pOptions->media.size_name);
    return DropJobState(pJob);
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
  pState->Spool.fd = MakeRasterSpoolFile(pState->Spool.szPath, kSpoolPathSize);
  if (pState->Spool.fd < 0) {
    FailJob(pState, std::string("Cannot create the page spool: ") + strerror(errno));
    return DropJobState(pJob);
  }
  return true;
}

static bool StartRasterPageBody(pappl_job_t* pJob, pappl_pr_options_t* pOptions,
                                pappl_device_t* /*pDevice*/, unsigned nPage) {
  RasterJob* pState = JobState(pJob);
  if (pState == nullptr || pState->bFailed) return false;
  const cups_page_header2_t& header = pOptions->header;
  const CatalogPaper* pPaper = nullptr;
  std::string sError;
  if (CheckPageHeader(header, pState->pModel->Catalog, &pPaper, &sError) != 0) {
    FailJob(pState, "Page " + std::to_string(nPage) + ": " + sError);
    return DropJobState(pJob);
  }
  if (pState->pPaper == nullptr) {
    pState->pPaper = pPaper;
    GeometryFromPaper(*pPaper, &pState->Settings.Geometry);
    pState->nRowBytes = static_cast<size_t>(pPaper->nRasterWidth) * 3;
    pState->vPage.resize(pState->nRowBytes * static_cast<size_t>(pPaper->nRasterHeight));
  } else if (pPaper != pState->pPaper) {
    FailJob(pState, "Page " + std::to_string(nPage) + " is " + pPaper->pszKey +
                        "; the job's pages are " + pState->pPaper->pszKey);
    return DropJobState(pJob);
  }
  pState->Placement = PlacePage(*pPaper, header);
  pState->bGrey = header.cupsBitsPerPixel == 8;
  pState->nSourceWidth = header.cupsWidth;
  pState->nSourceBytesPerLine = header.cupsBytesPerLine;
  pState->nSourceLines = header.cupsHeight;
  pState->nLinesSeen = 0;
  // White, in parts: a page is some 100 MB, slow to touch on a busy machine.
  for (size_t nDone = 0; nDone < pState->vPage.size(); nDone += kSpoolWritePart) {
    if (papplJobIsCanceled(pJob)) return DropJobState(pJob);
    memset(pState->vPage.data() + nDone, 0xFF, std::min(kSpoolWritePart, pState->vPage.size() - nDone));
  }
  return true;
}

static bool WriteRasterLineBody(pappl_job_t* pJob, pappl_pr_options_t* /*pOptions*/,
                                pappl_device_t* /*pDevice*/, unsigned nY, const unsigned char* pLine) {
  RasterJob* pState = JobState(pJob);
  if (pState == nullptr || pState->bFailed || pState->pPaper == nullptr) return false;
  pState->nLinesSeen = std::max(pState->nLinesSeen, nY + 1);
  const PagePlacement& placement = pState->Placement;
  const int64_t nRow = static_cast<int64_t>(nY) - placement.nTop;
  if (nRow < 0 || nRow >= pState->pPaper->nRasterHeight) return true;
  const int64_t nWidth = pState->pPaper->nRasterWidth;
  const int64_t nFirst = std::max<int64_t>(0, -static_cast<int64_t>(placement.nLeft));
  const int64_t nEnd = std::min<int64_t>(nWidth, static_cast<int64_t>(pState->nSourceWidth) -
                                                     placement.nLeft);
  uint8_t* pOut = pState->vPage.data() + static_cast<size_t>(nRow) * pState->nRowBytes;
  for (int64_t x = nFirst; x < nEnd; ++x) {
    const size_t nSource = static_cast<size_t>(x + placement.nLeft);
    uint8_t* pPixel = pOut + static_cast<size_t>(x) * 3;
    if (pState->bGrey) {
      pPixel[0] = pPixel[1] = pPixel[2] = pLine[nSource];
    } else {
      memcpy(pPixel, pLine + nSource * 3, 3);
    }
  }
  return true;
}

static bool EndRasterPageBody(pappl_job_t* pJob, pappl_pr_options_t* /*pOptions*/,
                              pappl_device_t* /*pDevice*/, unsigned nPage) {
  RasterJob* pState = JobState(pJob);
  if (pState == nullptr || pState->bFailed || pState->pPaper == nullptr) return false;
  // A document that ends within a page is broken: the job prints nothing.
  if (pState->nLinesSeen < pState->nSourceLines && !papplJobIsCanceled(pJob)) {
    FailJob(pState, "Page " + std::to_string(nPage) + " ends after " +
                        std::to_string(pState->nLinesSeen) + " of its " +
                        std::to_string(pState->nSourceLines) + " lines");
    return DropJobState(pJob);
  }
  const off_t nOffset = static_cast<off_t>(pState->nPagesSpooled) *
                        static_cast<off_t>(pState->vPage.size());
  size_t nDone = 0;
  while (nDone < pState->vPage.size()) {
    // A page is some 100 MB: a cancel is looked at between parts of it.
    if (papplJobIsCanceled(pJob)) return DropJobState(pJob);
    const size_t nPart = std::min(kSpoolWritePart, pState->vPage.size() - nDone);
    const ssize_t nWritten = pwrite(pState->Spool.fd, pState->vPage.data() + nDone, nPart,
                                    nOffset + static_cast<off_t>(nDone));
    if (nWritten <= 0) {
      // A write that stores nothing and names no error means a full disk.
      const int nError = nWritten == 0 ? ENOSPC : errno;
      FailJob(pState, "Page " + std::to_string(nPage) + ": cannot write the page spool: " +
                          strerror(nError));
      return DropJobState(pJob);
    }
    nDone += static_cast<size_t>(nWritten);
  }
  ++pState->nPagesSpooled;
  return true;
}

static bool EndRasterJobBody(pappl_job_t* pJob, pappl_pr_options_t* /*pOptions*/,
                             pappl_device_t* /*pDevice*/) {
  RasterJob* pState = JobState(pJob);
  // PAPPL aborts a raster stream it cannot read (a bad page header, lines
  // missing) before it ends the job, and names no cause: the job's message
  // says what became of it. (A cancel leaves the state processing, while
  // papplJobIsCanceled is true for an aborted job too.)
  if (pState != nullptr && !pState->bFailed && papplJobGetState(pJob) == IPP_JSTATE_ABORTED) {
    const int nPage = pState->nPagesSpooled + 1;
    FailJob(pState, "The raster document is malformed: page " + std::to_string(nPage) +
                        " has a header the printer cannot use or ends early; nothing was printed");
    papplJobSetReasons(pJob, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    return DropJobState(pJob);
  }
  return FinishRasterJob(pJob, false);
}

bool FinishRasterJob(pappl_job_t* pJob, bool bCountImpressions) {
  RasterJob* pState = JobState(pJob);
  if (pState == nullptr) return false;
  bool bOk = !pState->bFailed;
  if (bOk && pState->nPagesSpooled == 0) {
    // A job cancelled before its first page has nothing to report.
    if (papplJobIsCanceled(pJob)) {
      papplJobSetMessage(pJob, "Cancelled before the first page");
    } else {
      FailJob(pState, "The document has no page");
    }
    bOk = false;
  }
  if (bOk && !papplJobIsCanceled(pJob)) {
    PclSink sink;
    InitCallbackSink(&sink, WriteToDevice, pState);
    PageSource source;
    source.pContext = pState;
    source.pfnNextPage = NextSpooledPage;
    source.pfnReadLines = ReadSpooledLines;
    CancelCheck cancel;
    cancel.pfnIsCancelled = IsJobCancelled;
    cancel.pContext = pState;
    JobEvents events;
    events.pContext = pState;
    if (bCountImpressions) events.pfnPageSent = CountImpression;
    events.pfnMessage = LogJobMessage;
    JobResult result;
    RunPrintJob(pState->Settings, source, &sink, cancel, &events, &result);
    papplDeviceFlush(pState->pDevice);
    if (result.nOutputError != 0) {
      FailJobAfterRun(pState, std::string("Cannot write to the printer: ") + strerror(result.nOutputError));
      bOk = false;
    } else if (result.bCancelled) {
      papplJobSetMessage(pJob, "Cancelled after %d of %d pages", result.nPagesSent,
                         pState->nPagesSpooled);
    } else if (result.nStatus != 0) {
      FailJobAfterRun(pState, "The job could not be printed");
      bOk = false;
    } else {
      papplJobSetMessage(pJob, "%d page(s) printed", result.nPagesSent);
    }
  }
  papplJobSetData(pJob, nullptr);
  delete pState;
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
