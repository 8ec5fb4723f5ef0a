// PDF and PostScript: Ghostscript renders the pages as PPM into a pipe; each
// page goes through the raster callbacks as a PAPPL page would.
#include "printer_app/document_filter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "printer_app/callback_guard.h"
#include "printer_app/raster_job.h"

namespace {

// Longest side of a rendered page in pixels: far above any page size at 600 dpi.
constexpr uint32_t kMaxPageSide = 20000;

// How long a renderer asked to end may take before it is killed.
constexpr int kStopGraceMs = 500;
// How often a blocked read of the renderer's pages looks at the job.
constexpr int kReadPollMs = 100;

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
  // The exit status once the renderer ends by itself; stopped (-1) when
  // the job is cancelled meanwhile.
  int WaitUnlessCancelled(pappl_job_t* pJob) {
    while (pid >= 0) {
      int nStatus = 0;
      const pid_t nDone = waitpid(pid, &nStatus, WNOHANG);
      if (nDone == pid) {
        pid = -1;
        return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
      }
      if (nDone < 0 && errno != EINTR) return Wait();
      if (papplJobIsCanceled(pJob)) {
        Stop();
        return -1;
      }
      usleep(20000);
    }
    return -1;
  }
  // SIGTERM, then SIGKILL when it has not ended within the grace time.
  // The caller closes its end of the pipe first: a renderer blocked
  // writing its pages sees the pipe break instead of waiting for a reader.
  void Stop() {
    if (pid < 0) return;
    kill(pid, SIGTERM);
    for (int nWaited = 0; nWaited < kStopGraceMs; nWaited += 10) {
      int nStatus = 0;
      const pid_t nDone = waitpid(pid, &nStatus, WNOHANG);
      if (nDone == pid || (nDone < 0 && errno != EINTR)) {
        pid = -1;
        return;
      }
      usleep(10000);
    }
    kill(pid, SIGKILL);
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

struct SpawnAttrs {
  posix_spawnattr_t Attrs;
  posix_spawn_file_actions_t Actions;
  SpawnAttrs() {
    posix_spawnattr_init(&Attrs);
    posix_spawn_file_actions_init(&Actions);
  }
  SpawnAttrs(const SpawnAttrs&) = delete;
  SpawnAttrs& operator=(const SpawnAttrs&) = delete;
  ~SpawnAttrs() {
    posix_spawn_file_actions_destroy(&Actions);
    posix_spawnattr_destroy(&Attrs);
  }
};

// The read end of the renderer's pipe as a stream whose reads give up once
// the job is cancelled: a renderer that is slow or silent cannot hold a
// cancelled job.
struct PipeCookie {
  int fd = -1;
  pappl_job_t* pJob = nullptr;
};

ssize_t ReadPipeCookie(void* pContext, char* pBuffer, size_t nSize) {
  PipeCookie* pCookie = static_cast<PipeCookie*>(pContext);
  for (;;) {
    if (papplJobIsCanceled(pCookie->pJob)) {
      errno = ECANCELED;
      return -1;
    }
    struct pollfd pfd {};
    pfd.fd = pCookie->fd;
    pfd.events = POLLIN;
    const int nReady = poll(&pfd, 1, kReadPollMs);
    if (nReady < 0 && errno != EINTR) return -1;
    if (nReady <= 0) continue;
    const ssize_t nGot = read(pCookie->fd, pBuffer, nSize);
    if (nGot >= 0 || errno != EINTR) return nGot;
  }
}

int ClosePipeCookie(void* pContext) {
  PipeCookie* pCookie = static_cast<PipeCookie*>(pContext);
  const int nResult = close(pCookie->fd);
  delete pCookie;
  return nResult;
}

// Starts the renderer with its standard output on a pipe and its standard
// input on /dev/null, with no signal blocked and every signal's action the
// default (the server's handlers are not the renderer's): the read end, or
// null with errno set.
FILE* StartRenderer(const std::vector<std::string>& vArgs, pappl_job_t* pJob, ChildProcess* pChild) {
  int afd[2];
  if (pipe2(afd, O_CLOEXEC) != 0) return nullptr;
  std::vector<char*> vArgv;
  for (const std::string& sArg : vArgs) vArgv.push_back(const_cast<char*>(sArg.c_str()));
  vArgv.push_back(nullptr);
  SpawnAttrs spawn;
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&spawn.Attrs, &none);
  posix_spawnattr_setsigdefault(&spawn.Attrs, &all);
  posix_spawnattr_setflags(&spawn.Attrs, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawn_file_actions_addopen(&spawn.Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&spawn.Actions, afd[1], STDOUT_FILENO);
  pid_t pid = -1;
  const int nError = posix_spawnp(&pid, vArgv[0], &spawn.Actions, &spawn.Attrs, vArgv.data(), environ);
  close(afd[1]);
  if (nError != 0) {
    close(afd[0]);
    errno = nError;
    return nullptr;
  }
  pChild->pid = pid;
  PipeCookie* pCookie = new PipeCookie;
  pCookie->fd = afd[0];
  pCookie->pJob = pJob;
  cookie_io_functions_t functions{};
  functions.read = ReadPipeCookie;
  functions.close = ClosePipeCookie;
  FILE* pFile = fopencookie(pCookie, "rb", functions);
  if (pFile == nullptr) {
    const int nSaved = errno;
    ClosePipeCookie(pCookie);
    errno = nSaved;
  }
  return pFile;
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

namespace {

// The end of a job that failed or was cancelled: the pipe closed first, so a
// renderer blocked writing to it is not waited for, then the renderer ended.
void StopRenderer(std::unique_ptr<FILE, FileCloser>* ppPages, ChildProcess* pChild) {
  ppPages->reset();
  pChild->Stop();
}

bool PrintDocumentBody(pappl_job_t* pJob, pappl_device_t* pDevice) {
  if (papplJobIsCanceled(pJob)) return false;
  const char* pszFile = JobDocumentOrCancel(pJob);
  if (pszFile == nullptr) return false;
  std::unique_ptr<pappl_pr_options_t, OptionsDeleter> pOptions(
      papplJobCreatePrintOptions(pJob, INT_MAX, true));
  if (!pOptions) {
    papplJobSetMessage(pJob, "Cannot set up the job's options");
    return false;
  }
  cups_page_header2_t& header = pOptions->header;
  const bool bGrey = header.cupsBitsPerPixel == 8;
  const std::vector<std::string> vArgs =
      GhostscriptArgs(pszFile, bGrey, static_cast<int>(header.PageSize[0]),
                      static_cast<int>(header.PageSize[1]), pOptions->first_page,
                      pOptions->last_page);
  ChildProcess child;
  std::unique_ptr<FILE, FileCloser> pPages(StartRenderer(vArgs, pJob, &child));
  if (!pPages) {
    const int nError = errno;
    papplLogJob(pJob, PAPPL_LOGLEVEL_ERROR, "Cannot start Ghostscript: %s", strerror(nError));
    papplJobSetMessage(pJob, "Cannot start Ghostscript: %s", strerror(nError));
    return false;
  }
  if (!BeginRasterJob(pJob, pOptions.get(), pDevice, pOptions->copies, true)) {
    StopRenderer(&pPages, &child);
    return false;
  }

  bool bOk = true;
  unsigned nPage = 0;
  std::vector<uint8_t> vLine;
  while (bOk && !papplJobIsCanceled(pJob)) {
    PnmHeader pnm;
    std::string sError;
    const int nResult = ReadPnmHeader(pPages.get(), kMaxPageSide, &pnm, &sError);
    if (nResult == 0 || papplJobIsCanceled(pJob)) break;
    if (nResult < 0) {
      AbortRasterJob(pJob, "Page " + std::to_string(nPage + 1) + ": " + sError);
      bOk = false;
      break;
    }
    ++nPage;
    papplLogJob(pJob, PAPPL_LOGLEVEL_INFO, "Page %u rendered: %ux%u pixels", nPage, pnm.nWidth, pnm.nHeight);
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
        if (papplJobIsCanceled(pJob)) break;
        AbortRasterJob(pJob, "Page " + std::to_string(nPage) + " ends after " + std::to_string(y) +
                                 " of its " + std::to_string(pnm.nHeight) + " lines");
        bOk = false;
        break;
      }
      if ((y & 63) == 0 && papplJobIsCanceled(pJob)) break;
      if (!WriteRasterLine(pJob, pOptions.get(), pDevice, y, vLine.data())) {
        bOk = false;
        break;
      }
    }
    if (bOk && !papplJobIsCanceled(pJob)) bOk = EndRasterPage(pJob, pOptions.get(), pDevice, nPage);
  }
  if (!bOk || papplJobIsCanceled(pJob)) {
    StopRenderer(&pPages, &child);
    DiscardRasterJob(pJob);
    return false;
  }
  pPages.reset();
  const int nExit = child.WaitUnlessCancelled(pJob);
  if (papplJobIsCanceled(pJob)) {
    DiscardRasterJob(pJob);
    return false;
  }
  if (nExit != 0) papplLogJob(pJob, PAPPL_LOGLEVEL_ERROR, "Ghostscript ended with status %d", nExit);
  // Ghostscript may end well on a document it could not read, with no page.
  if (nPage == 0) {
    papplLogJob(pJob, PAPPL_LOGLEVEL_ERROR, "The document cannot be read: no page rendered");
    papplJobSetMessage(pJob, "The document cannot be read (no page; Ghostscript status %d)", nExit);
    DiscardRasterJob(pJob);
    return false;
  }
  return FinishRasterJob(pJob);
}

}  // namespace

bool PrintDocumentWithGhostscript(pappl_job_t* pJob, pappl_device_t* pDevice, void* /*pData*/) {
  return GuardJobCallback(pJob, "document filter", [&] { return PrintDocumentBody(pJob, pDevice); });
}
