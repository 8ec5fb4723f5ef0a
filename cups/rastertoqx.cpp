// rastertoqx: the CUPS filter. CUPS raster in (8-bit RGB or grey, 600 dpi),
// the printer's PJL + PCL XL job out, through the print pipeline in this
// process:
//   rastertoqx job user title copies options [file]
// The queue's PPD names the printer (*QXPrinter); its files give the page
// geometry, the function list and the defaults. A CUPS page may cover the
// whole sheet, the imageable area, or only an image's box on the sheet; its
// header says where it lies, and it is placed there on the printer's
// imaging area (raster_page/page_placement.h). Each page is printed once:
// CUPS makes the copies. A page of another page size than the one before
// starts a new printer job in the same stream, since a job has one geometry.
// A cancelled job (SIGTERM from cupsd) is ended properly and is no failure:
// "INFO: Job cancelled", status 0.
#include <cups/cups.h>
#include <cups/raster.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cups/job_options.h"
#include "cups/raster_input.h"
#include "pclxl/pclxl_sink.h"
#include "pipeline/input_pipe.h"
#include "pipeline/print_job.h"
#include "printer_data/printer_catalog.h"
#include "printer_data/rc_job_settings.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;

volatile sig_atomic_t g_bCancelRequested = 0;

void OnSigterm(int /*nSignal*/) {
  g_bCancelRequested = 1;
}

bool IsCancelRequested(void* /*pContext*/) {
  return g_bCancelRequested != 0;
}

// cupsd cancels a job by sending SIGTERM to all its filters at once: the
// filter before this one may be gone, and the raster cut short, before this
// process has seen its own signal. Raster that ends early is therefore given
// this long for the signal to come before it counts as bad input.
constexpr int kCancelWaitMs = 1000;
constexpr int kCancelPollMs = 10;

int64_t MonotonicMs() {
  struct timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / (1000 * 1000);
}

// True when the job is cancelled now or within kCancelWaitMs.
bool AwaitCancel() {
  const int64_t nDeadline = MonotonicMs() + kCancelWaitMs;
  while (g_bCancelRequested == 0 && MonotonicMs() < nDeadline) {
    struct timespec pause = {0, kCancelPollMs * 1000L * 1000L};
    nanosleep(&pause, nullptr);  // the signal ends the pause early
  }
  return g_bCancelRequested != 0;
}

// The job's message lines to cupsd. Once the job is cancelled, a failure is
// a consequence of the cancellation (the backend gone, say), not an error
// of the job: it goes to the debug log only.
void OnJobMessage(void* /*pContext*/, JobMessageLevel eLevel, const char* pszText) {
  const char* pszPrefix = "INFO: ";
  if (eLevel == JobMessageLevel::Error) {
    pszPrefix = g_bCancelRequested != 0 ? "DEBUG: " : "ERROR: ";
  } else if (eLevel == JobMessageLevel::Warning) {
    pszPrefix = "WARNING: ";
  }
  fprintf(stderr, "%s%s\n", pszPrefix, pszText);
}

void PrintUsage(FILE* pOut) {
  fprintf(pOut,
          "Usage: rastertoqx job user title copies options [file]\n"
          "CUPS filter: CUPS raster (8-bit RGB or grey, 600 dpi) on standard input or\n"
          "from file, the printer's job on standard output. The queue's PPD (PPD in\n"
          "the environment) names the printer; its files are read under\n"
          "QX_PRINTERS_DIR or /opt/quentax/Printers.\n"
          "  --help, --version\n");
}

// The pages of the CUPS raster stream, one geometry at a time.
struct CupsSource {
  CupsRasterStream Stream;          // the input
  const PrinterCatalog* pCatalog = nullptr;
  cups_page_header2_t header;       // the page at hand
  PagePlacement Placement;          // its place on the printer's raster
  RasterPageReader Reader;          // its lines
  bool bPending = false;            // header holds a checked page not yet handed on
  const CatalogPaper* pPaper = nullptr;    // its page size
  const CatalogPaper* pJobPaper = nullptr; // the page size of the running job
  bool bFailed = false;             // bad input met: the job ends, the status is 1
  int nPagesRead = 0;
  int nPagesSent = 0;               // over all the stream's jobs
};

// Reads and checks the next header into the source: 1 a page, 0 the end
// of the stream, -1 a page the printer cannot take (reported).
int ReadNextHeader(CupsSource* pSource) {
  if (!ReadRasterHeader(&pSource->Stream, &pSource->header)) return 0;
  std::string sError;
  const CatalogPaper* pPaper = nullptr;
  if (CheckPageHeader(pSource->header, *pSource->pCatalog, &pPaper, &sError) != 0) {
    fprintf(stderr, "ERROR: Page %d: %s\n", pSource->nPagesRead + 1, sError.c_str());
    return -1;
  }
  if (pPaper->nRasterWidth > kMaxRasterWidth) {
    fprintf(stderr, "ERROR: Page %d: the paper list gives %s a raster width of %d; the printer "
            "takes at most %d\n", pSource->nPagesRead + 1, pPaper->pszKey,
            static_cast<int>(pPaper->nRasterWidth), kMaxRasterWidth);
    return -1;
  }
  // Where the page lies: a header whose geometry does not fit the sheet is
  // placed by its size, and the log says which value was not used.
  std::string sWarning;
  RasterCover eCover = RasterCover::Sheet;
  pSource->Placement = PlacePage(*pPaper, pSource->header, &sWarning, &eCover);
  if (!sWarning.empty()) {
    fprintf(stderr, "WARNING: Page %d: %s\n", pSource->nPagesRead + 1, sWarning.c_str());
  }
  fprintf(stderr, "DEBUG: Page %d: raster %ux%u taken as %s; the printer's raster starts at "
          "its pixel %d,%d\n", pSource->nPagesRead + 1, pSource->header.cupsWidth,
          pSource->header.cupsHeight, RasterCoverName(eCover),
          static_cast<int>(pSource->Placement.nLeft), static_cast<int>(pSource->Placement.nTop));
  pSource->pPaper = pPaper;
  pSource->bPending = true;
  return 1;
}

int NextPage(void* pContext) {
  CupsSource* pSource = static_cast<CupsSource*>(pContext);
  if (pSource->bFailed || g_bCancelRequested) return pSource->bFailed ? -1 : 0;
  if (!pSource->bPending) {
    const int nResult = ReadNextHeader(pSource);
    if (nResult < 0) pSource->bFailed = true;
    if (nResult <= 0) return nResult;
  }
  // A new page size ends this job; the caller starts the next one.
  if (pSource->pPaper != pSource->pJobPaper) return 0;
  pSource->bPending = false;
  ++pSource->nPagesRead;
  fprintf(stderr, "INFO: Printing page %d (%s)\n", pSource->nPagesRead, pSource->pPaper->pszKey);
  return 1;
}

size_t ReadLines(void* pContext, const PageBuffer* pLines, const CancelCheck* pCancel) {
  CupsSource* pSource = static_cast<CupsSource*>(pContext);
  RasterPageReader& reader = pSource->Reader;
  if (pLines->nFirstLine == 0) {
    fprintf(stderr, "ATTR: job-media-progress=0\n");
    StartRasterPage(&reader, &pSource->Stream, pSource->header, pSource->Placement);
  }
  std::string sError;
  // The reader stops before the next CUPS line once SIGTERM has come.
  ReadRasterLines(&reader, *pLines, pCancel, &sError);
  if (!sError.empty()) {
    fprintf(stderr, "DEBUG: Page %d: %s; waiting for a cancellation\n", pSource->nPagesRead,
            sError.c_str());
    if (!AwaitCancel()) {
      fprintf(stderr, "ERROR: Page %d: %s\n", pSource->nPagesRead, sError.c_str());
      pSource->bFailed = true;
      if (reader.nLinesRead == 0) return 0;
    }
    // Cancelled: the lines not read stay white, and the job ends at the
    // next cancellation check.
  }
  if (pLines->nFirstLine + pLines->nLines >= pLines->nPageLines) {
    fprintf(stderr, "ATTR: job-media-progress=100\n");
  }
  return pLines->nStride * static_cast<size_t>(pLines->nLines);
}

void OnPageSent(void* pContext, int /*nSent*/) {
  CupsSource* pSource = static_cast<CupsSource*>(pContext);
  ++pSource->nPagesSent;
  fprintf(stderr, "PAGE: %d 1\n", pSource->nPagesSent);
}

// The printer's name from the queue's PPD, and the PPD's defaults.
int ReadQueuePpd(PpdFacts* pFacts) {
  const char* pszPpd = getenv("PPD");
  if (pszPpd == nullptr || pszPpd[0] == '\0') {
    fprintf(stderr, "ERROR: No PPD: PPD is not set in the environment; the queue needs the "
                    "PPD that qxppdgen writes\n");
    return kExitFailed;
  }
  std::string sError;
  if (ReadPpdFacts(pszPpd, pFacts, &sError) != 0) {
    fprintf(stderr, "ERROR: %s\n", sError.c_str());
    return kExitFailed;
  }
  if (pFacts->sPrinter.empty()) {
    fprintf(stderr, "ERROR: The PPD %s names no printer (*QXPrinter); use the PPD that "
                    "qxppdgen writes\n", pszPpd);
    return kExitFailed;
  }
  return kExitOk;
}

// Everything before the first page: settings from the printer's files,
// the PPD and the job's options.
int PrepareJob(const char* pszOptions, PrinterCatalog* pCatalog, JobSettings* pSettings) {
  PpdFacts facts;
  int nStatus = ReadQueuePpd(&facts);
  if (nStatus != kExitOk) return nStatus;
  std::string sError;
  if (LoadPrinterCatalog(facts.sPrinter.c_str(), pCatalog, &sError) != 0) {
    fprintf(stderr, "ERROR: Printer data of %s: %s\n", facts.sPrinter.c_str(), sError.c_str());
    return kExitFailed;
  }
  for (const std::string& sNote : pCatalog->vNotes) {
    fprintf(stderr, "DEBUG: Printer %s: %s\n", facts.sPrinter.c_str(), sNote.c_str());
  }
  RcInfo rcInfo;
  RcParam aParams[kParamCount];
  CatalogRcInfo(*pCatalog, &rcInfo, aParams);
  cups_option_t* pOptions = nullptr;
  const int nOptions = cupsParseOptions(pszOptions, 0, &pOptions);
  std::vector<std::string> vWarnings;
  ApplyJobOptions(facts, nOptions, pOptions, &rcInfo, &vWarnings);
  cupsFreeOptions(nOptions, pOptions);
  for (const std::string& sWarning : vWarnings) {
    fprintf(stderr, "WARNING: %s\n", sWarning.c_str());
  }
  ApplyRcValues(&rcInfo, pSettings);
  // CUPS makes the copies (the PPD says so): every page received is printed once.
  pSettings->nCopies = 1;
  pSettings->bCollate = false;
  if (SetLutDirectory(pCatalog->sPrinter.c_str(), &pSettings->sLutDir) != 0) {
    pSettings->sLutDir.clear();
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  setvbuf(stderr, nullptr, _IONBF, 0);
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    PrintUsage(stdout);
    return kExitOk;
  }
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    printf("rastertoqx %s\n", QX_VERSION);
    return kExitOk;
  }
  if (argc < 6 || argc > 7) {
    PrintUsage(stderr);
    return kExitFailed;
  }

  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &action, nullptr);
  action.sa_handler = OnSigterm;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);

  PrinterCatalog catalog;
  JobSettings baseSettings;
  int nStatus = PrepareJob(argv[5], &catalog, &baseSettings);
  if (nStatus != kExitOk) return nStatus;

  int fdInput = STDIN_FILENO;
  if (argc == 7) {
    fdInput = open(argv[6], O_RDONLY);
    if (fdInput < 0) {
      fprintf(stderr, "ERROR: Cannot open %s: %s\n", argv[6], strerror(errno));
      return kExitFailed;
    }
  }
  // A page is about 100 MB: through a pipe of the default size the filter
  // before this one and this one take turns every 64 KB.
  EnlargeInputPipe(fdInput);
  CupsSource source;
  source.pCatalog = &catalog;
  int nFirst = OpenRasterStream(&source.Stream, fdInput) == 0 ? ReadNextHeader(&source) : 0;
  if (nFirst == 0 && AwaitCancel()) {
    fprintf(stderr, "INFO: Job cancelled\n");  // before its first page: nothing to end
  } else if (nFirst == 0) {
    fprintf(stderr, "ERROR: The input is not CUPS raster, or holds no page\n");
    nStatus = kExitFailed;
  } else if (nFirst < 0) {
    nStatus = kExitFailed;
  }

  PclSink sink;
  InitDescriptorSink(&sink, STDOUT_FILENO);
  PageSource pages;
  pages.pContext = &source;
  pages.pfnNextPage = NextPage;
  pages.pfnReadLines = ReadLines;
  CancelCheck cancel;
  cancel.pfnIsCancelled = IsCancelRequested;
  JobEvents events;
  events.pContext = &source;
  events.pfnPageSent = OnPageSent;
  events.pfnMessage = OnJobMessage;
  // One printer job per run of pages of one page size.
  while (nStatus == kExitOk && source.bPending && !g_bCancelRequested) {
    JobSettings settings = baseSettings;
    GeometryFromPaper(*source.pPaper, &settings.Geometry);
    source.pJobPaper = source.pPaper;
    JobResult result;
    RunPrintJob(settings, pages, &sink, cancel, &events, &result);
    // A step of the job that failed (and said so) fails the filter, unless
    // the job was being cancelled anyway.
    const bool bCancelled = result.bCancelled || g_bCancelRequested;
    const bool bFailed = result.nOutputError != 0 || result.nStatus != 0 || source.bFailed;
    if (bFailed && !bCancelled) nStatus = kExitFailed;
    if (bCancelled) fprintf(stderr, "INFO: Job cancelled\n");
  }
  if (fdInput != STDIN_FILENO) close(fdInput);
  return nStatus;
}
