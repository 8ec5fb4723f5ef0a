// PDF and PostScript: Ghostscript renders the pages as PPM into a pipe; each
// page goes through the raster callbacks as a PAPPL page would.
#include "printer_app/document_filter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "printer_app/raster_job.h"

namespace {

// Longest side of a rendered page in pixels: far above any page size at 600 dpi.
constexpr uint32_t kMaxPageSide = 20000;

// The renderer's process: killed and reaped when the job ends early.
struct ChildProcess {
  pid_t pid = -1;
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // The exit status, or -1 when it did not exit normally.
  int Wait() {
    if (pid < 0) return -1;
    int nStatus = 0;
    while (waitpid(pid, &nStatus, 0) < 0 && errno == EINTR) {
    }
    pid = -1;
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
  }
  void Stop() {
    if (pid < 0) return;
    kill(pid, SIGTERM);
    Wait();
  }
  ~ChildProcess() { Stop(); }
};

struct FileCloser {
  void operator()(FILE* pFile) const { fclose(pFile); }
};

struct OptionsDeleter {
  void operator()(pappl_pr_options_t* pOptions) const { papplJobDeletePrintOptions(pOptions); }
};

// Starts the renderer with its standard output on a pipe: the read end, or
// null with errno set.
FILE* StartRenderer(const std::vector<std::string>& vArgs, ChildProcess* pChild) {
  int afd[2];
  if (pipe2(afd, O_CLOEXEC) != 0) return nullptr;
  std::vector<char*> vArgv;
  for (const std::string& sArg : vArgs) vArgv.push_back(const_cast<char*>(sArg.c_str()));
  vArgv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(afd[0]);
    close(afd[1]);
    return nullptr;
  }
  if (pid == 0) {
    const int fdNull = open("/dev/null", O_RDONLY);
    if (fdNull >= 0) dup2(fdNull, STDIN_FILENO);
    dup2(afd[1], STDOUT_FILENO);
    execvp(vArgv[0], vArgv.data());
    _exit(127);
  }
  close(afd[1]);
  pChild->pid = pid;
  return fdopen(afd[0], "rb");
}

// Skips blanks and comments, then reads a decimal number.
bool ReadPnmNumber(FILE* pFile, uint32_t nMax, uint32_t* pnValue) {
  int ch = fgetc(pFile);
  while (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '#') {
    if (ch == '#') {
      while (ch != EOF && ch != '\n') ch = fgetc(pFile);
    }
    ch = fgetc(pFile);
  }
  if (ch < '0' || ch > '9') return false;
  uint64_t nValue = 0;
  while (ch >= '0' && ch <= '9') {
    nValue = nValue * 10 + static_cast<uint64_t>(ch - '0');
    if (nValue > nMax) return false;
    ch = fgetc(pFile);
  }
  // One blank ends the number (and, after the maximum value, the header).
  if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r') return false;
  *pnValue = static_cast<uint32_t>(nValue);
  return true;
}

}  // namespace

std::vector<std::string> GhostscriptArgs(const char* pszFile, bool bGrey, int nWidthPoints,
                                         int nLengthPoints, unsigned nFirstPage,
                                         unsigned nLastPage) {
  std::vector<std::string> vArgs = {"gs",
          "-q",
          "-dSAFER",
          "-dBATCH",
          "-dNOPAUSE",
          "-dNOINTERPOLATE",
          bGrey ? "-sDEVICE=pgmraw" : "-sDEVICE=ppmraw",
          "-r600",
          "-dDEVICEWIDTHPOINTS=" + std::to_string(nWidthPoints),
          "-dDEVICEHEIGHTPOINTS=" + std::to_string(nLengthPoints),
          "-dFIXEDMEDIA",
          "-dPDFFitPage",
          "-sOutputFile=-",
          "-sstdout=%stderr"};
  // The job's page-ranges: PAPPL gives 1 to INT_MAX for a job without.
  if (nFirstPage > 1) vArgs.push_back("-dFirstPage=" + std::to_string(nFirstPage));
  if (nLastPage >= std::max(nFirstPage, 1u) && nLastPage < static_cast<unsigned>(INT_MAX)) {
    vArgs.push_back("-dLastPage=" + std::to_string(nLastPage));
  }
  vArgs.push_back("-f");
  vArgs.push_back(pszFile);
  return vArgs;
}

int ReadPnmHeader(FILE* pFile, uint32_t nMaxSide, PnmHeader* pHeader, std::string* psError) {
  const int ch = fgetc(pFile);
  if (ch == EOF) return 0;
  const int chKind = fgetc(pFile);
  if (ch != 'P' || (chKind != '5' && chKind != '6')) {
    *psError = "the renderer's output is not a PPM or PGM page";
    return -1;
  }
  uint32_t nMaxValue = 0;
  if (!ReadPnmNumber(pFile, nMaxSide, &pHeader->nWidth) ||
      !ReadPnmNumber(pFile, nMaxSide, &pHeader->nHeight) ||
      !ReadPnmNumber(pFile, 65535, &nMaxValue)) {
    *psError = "a page header of the renderer is malformed or larger than " +
               std::to_string(nMaxSide) + " pixels";
    return -1;
  }
  if (nMaxValue != 255 || pHeader->nWidth == 0 || pHeader->nHeight == 0) {
    *psError = "a page of the renderer is not 8 bits deep or has no pixel";
    return -1;
  }
  pHeader->bGrey = chKind == '5';
  return 1;
}

bool PrintDocumentWithGhostscript(pappl_job_t* pJob, pappl_device_t* pDevice, void* /*pData*/) {
  std::unique_ptr<pappl_pr_options_t, OptionsDeleter> pOptions(
      papplJobCreatePrintOptions(pJob, INT_MAX, true));
  if (!pOptions) {
    papplJobSetMessage(pJob, "Cannot set up the job's options");
    return false;
  }
  cups_page_header2_t& header = pOptions->header;
  const bool bGrey = header.cupsBitsPerPixel == 8;
  const std::vector<std::string> vArgs =
      GhostscriptArgs(papplJobGetFilename(pJob), bGrey, static_cast<int>(header.PageSize[0]),
                      static_cast<int>(header.PageSize[1]), pOptions->first_page,
                      pOptions->last_page);
  ChildProcess child;
  std::unique_ptr<FILE, FileCloser> pPages(StartRenderer(vArgs, &child));
  if (!pPages) {
    papplJobSetMessage(pJob, "Cannot start Ghostscript: %s", strerror(errno));
    return false;
  }
  if (!BeginRasterJob(pJob, pOptions.get(), pDevice, pOptions->copies)) return false;

  bool bOk = true;
  unsigned nPage = 0;
  std::vector<uint8_t> vLine;
  while (bOk && !papplJobIsCanceled(pJob)) {
    PnmHeader pnm;
    std::string sError;
    const int nResult = ReadPnmHeader(pPages.get(), kMaxPageSide, &pnm, &sError);
    if (nResult == 0) break;
    if (nResult < 0) {
      papplLogJob(pJob, PAPPL_LOGLEVEL_ERROR, "Page %u: %s", nPage + 1, sError.c_str());
      papplJobSetMessage(pJob, "Page %u: %s", nPage + 1, sError.c_str());
      bOk = false;
      break;
    }
    ++nPage;
    header.cupsWidth = pnm.nWidth;
    header.cupsHeight = pnm.nHeight;
    header.cupsBitsPerColor = 8;
    header.cupsBitsPerPixel = pnm.bGrey ? 8 : 24;
    header.cupsBytesPerLine = pnm.nWidth * (pnm.bGrey ? 1 : 3);
    header.cupsColorSpace = pnm.bGrey ? CUPS_CSPACE_SW : CUPS_CSPACE_SRGB;
    header.cupsColorOrder = CUPS_ORDER_CHUNKED;
    header.cupsNumColors = pnm.bGrey ? 1 : 3;
    header.HWResolution[0] = header.HWResolution[1] = 600;
    if (!StartRasterPage(pJob, pOptions.get(), pDevice, nPage)) {
      bOk = false;
      break;
    }
    vLine.resize(header.cupsBytesPerLine);
    for (uint32_t y = 0; y < pnm.nHeight; ++y) {
      if (fread(vLine.data(), 1, vLine.size(), pPages.get()) != vLine.size()) {
        papplJobSetMessage(pJob, "Page %u ends after %u of its %u lines", nPage, y, pnm.nHeight);
        bOk = false;
        break;
      }
      if ((y & 63) == 0 && papplJobIsCanceled(pJob)) break;
      WriteRasterLine(pJob, pOptions.get(), pDevice, y, vLine.data());
    }
    if (bOk && !papplJobIsCanceled(pJob)) bOk = EndRasterPage(pJob, pOptions.get(), pDevice, nPage);
  }
  if (!bOk || papplJobIsCanceled(pJob)) child.Stop();
  pPages.reset();
  const int nExit = child.Wait();
  if (bOk && !papplJobIsCanceled(pJob)) {
    if (nExit != 0) papplLogJob(pJob, PAPPL_LOGLEVEL_ERROR, "Ghostscript ended with status %d", nExit);
    // Ghostscript may end well on a document it could not read, with no page.
    if (nPage == 0) {
      papplLogJob(pJob, PAPPL_LOGLEVEL_ERROR, "The document cannot be read: no page rendered");
      papplJobSetMessage(pJob, "The document cannot be read (no page; Ghostscript status %d)", nExit);
      bOk = false;
    }
  }
  // A document that failed prints nothing.
  if (!bOk) {
    DiscardRasterJob(pJob);
    return false;
  }
  return FinishRasterJob(pJob, true);
}
