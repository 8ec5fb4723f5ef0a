// qxprintconf's flow: printer from the program name, function list, rc file,
// usage text or command-line settings, then the rc file is replaced whole
// (its old version kept as "<rc>.old" until the new one is in place) and,
// only then, the record file is written. A record file that cannot be
// written costs a warning, not the run. A run that changes settings holds a
// lock on the rc file from before it reads the file until the new one has
// replaced it, so that two runs at once change the file one after the other
// and neither loses the other's settings.
#include "printconf/print_conf.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "printconf/cups_queues.h"
#include "printconf/file_replace.h"
#include "settings_store/func_list.h"
#include "printconf/rc_writer.h"
#include "settings_store/printer_paths.h"

namespace {

constexpr const char* kProgramPrefix = "qxprintconf_";
constexpr const char* kRcFileOption = "-rcfile";
constexpr const char* kRecordPathStart = "/var/tmp/lprng_";  // + printer +
constexpr const char* kRecordPathEnd = "_rcname";
constexpr const char* kRecordWarning = "Warning: %s :cannot write the record file\n";
constexpr mode_t kRecordFileMode = 0644;  // the owner writes, everyone reads
constexpr size_t kMaxRcPathLength = kPathBufferSize - 1;

void PrintHelp(FILE* pOut) {
  fputs("usage: qxprintconf_<printer> [-rcfile PATH] [OPTION VALUE]...\n"
        "Changes the settings in the rc file of the printer the program is named after.\n"
        "  (no arguments)  list the printer's options and their values\n"
        "  -rcfile PATH    change the rc file PATH instead of the printer's own\n"
        "  --help          show this text (as the only argument)\n"
        "  --version       show the version (as the only argument)\n",
        pOut);
}

// Maps the result of a setter to the exit status.
unsigned StatusOfSetterResult(int nResult) {
  switch (nResult) {
    case -2:
      return 11;
    case -3:
      return 12;
    default:
      return 2;
  }
}

// An exclusive lock on the file an rc path names, released when the run ends.
struct RcLock {
  int fd = -1;
  RcLock() = default;
  RcLock(const RcLock&) = delete;
  RcLock& operator=(const RcLock&) = delete;
  ~RcLock() {
    if (fd >= 0) close(fd);
  }
};

constexpr int kLockAttempts = 1000;

// Locks the file at pszPath (the file a symbolic link leads to), waiting for
// the run that holds it. The lock belongs to the file, and a run replaces the
// file by another: a lock won on a file that no longer stands at the path is
// let go and taken again on the one that does. 0, or -1 when there is no
// regular file to lock (the loader reports a file it cannot read) or the
// file system takes no locks; the run then goes on unlocked.
int LockRcFile(const char* pszPath, RcLock* pLock) {
  for (int nAttempt = 0; nAttempt < kLockAttempts; ++nAttempt) {
    // O_NONBLOCK: a FIFO at the path must not hold the run up.
    int fd = open(pszPath, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat stLocked;
    if (fstat(fd, &stLocked) != 0 || !S_ISREG(stLocked.st_mode)) {
      close(fd);
      return -1;
    }
    int nResult;
    do {
      nResult = flock(fd, LOCK_EX);
    } while (nResult != 0 && errno == EINTR);
    struct stat stNow;
    if (nResult != 0) {
      close(fd);
      return -1;
    }
    if (stat(pszPath, &stNow) == 0 && stNow.st_dev == stLocked.st_dev &&
        stNow.st_ino == stLocked.st_ino) {
      pLock->fd = fd;
      return 0;
    }
    close(fd);
  }
  return -1;
}

// With the lock held: the temporary files of runs that were killed outright
// beside the rc file (or the file its link leads to) and its backup.
void RemoveLeftovers(const char* pszRcPath) {
  char szReal[PATH_MAX];
  if (realpath(pszRcPath, szReal) == nullptr) return;
  const std::string sReal = szReal;
  RemoveStaleTempFiles(sReal);
  RemoveStaleTempFiles(sReal + ".old");
}

// After a change: the CUPS queues of the printer that set one of the changed
// settings themselves, so that the change does not show there, are named on
// standard output. Without a CUPS server there are none to name.
void NoteQueueOverrides(int argc, char** argv, const RcInfo& rcInfo) {
  std::vector<int> vIds;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], kRcFileOption) == 0) continue;
    const int nId = FindParamByOption(argv[i], &rcInfo);
    if (nId >= 0) vIds.push_back(nId);
  }
  std::vector<QueueOverride> vFound;
  if (vIds.empty() || FindQueueOverrides(rcInfo.szPrinterName, vIds, &vFound) != 0) return;
  fputs(QueueOverrideNote(vFound).c_str(), stdout);
}

}  // namespace

int RunPrintConf(int argc, char** argv) {
  // Alone, these two never were a working command line (one argument is no pair).
  if (argc == 2 && strcmp(argv[1], "--help") == 0) {
    PrintHelp(stdout);
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "--version") == 0) {
    printf("qxprintconf %s\n", QX_VERSION);
    return 0;
  }
  const char* pszProgram = (argc > 0 && argv[0] != nullptr) ? argv[0] : "";
  char szPrinter[kNameSize];
  if (!GetPrinterFromProgram(pszProgram, szPrinter)) {
    fputs("No printer!\n", stdout);
    return 1;
  }
  // The run's settings table: the built-in defaults, the function list, the rc file.
  RcParam aParams[kParamCount];
  RcInfo rcInfo;
  InitRcInfo(&rcInfo, aParams);
  memcpy(rcInfo.szInvokedPrinter, szPrinter, sizeof szPrinter);
  memcpy(rcInfo.szPrinterName, szPrinter, sizeof szPrinter);

  // A printers root too long for the paths fails like a file that is not there.
  char szFuncPath[kPathBufferSize];
  if (BuildPrinterPath(szFuncPath, sizeof szFuncPath, szPrinter, kPrinterFuncList) != 0) {
    return ReportError(1, GetPrintersRoot());
  }
  int nStatus = LoadFuncFile(szFuncPath, &rcInfo);
  if (nStatus != 0) return nStatus;

  char szRcPath[kPathBufferSize];
  bool bRcPathBuilt =
      BuildPrinterPath(szRcPath, sizeof szRcPath, szPrinter, kPrinterRcFile) == 0;
  bool bRcFileGiven = false;
  for (int i = 1; i < argc - 1; i += 2) {
    if (strcmp(argv[i], kRcFileOption) != 0) continue;
    size_t nLength = strlen(argv[i + 1]);
    if (nLength > kMaxRcPathLength) return ReportError(2, argv[i + 1]);
    memcpy(szRcPath, argv[i + 1], nLength + 1);
    bRcPathBuilt = true;  // a given path, even an empty one, is opened as given
    bRcFileGiven = true;
  }
  if (!bRcPathBuilt) return ReportError(1, GetPrintersRoot());
  // Settings to change: the file read must be the file replaced.
  RcLock lock;
  if (argc > 1 && LockRcFile(szRcPath, &lock) == 0) RemoveLeftovers(szRcPath);
  nStatus = LoadRcFile(szRcPath, &rcInfo);
  if (nStatus != 0) return nStatus;

  if (argc <= 1) {
    PrintUsage(pszProgram, stdout, rcInfo.szPrinterName, rcInfo);
    return 0;
  }
  int nArgs = argc - 1;
  if (nArgs < 2 || nArgs % 2 != 0) return ReportError(2, nullptr);

  nStatus = ApplyCommandParameters(argc, argv, &rcInfo);
  if (nStatus != 0) return nStatus;
  nStatus = WriteRcFile(szRcPath, &rcInfo);
  if (nStatus != 0) return nStatus;
  WriteRecordFile(rcInfo.szInvokedPrinter, szRcPath);
  if (lock.fd >= 0) {
    close(lock.fd);  // the file is replaced: the next run may go on
    lock.fd = -1;
  }
  // The printer's own rc file is what its CUPS queues read.
  if (!bRcFileGiven) NoteQueueOverrides(argc, argv, rcInfo);
  return 0;
}

bool GetPrinterFromProgram(const char* pszProgram, char (&szPrinter)[kNameSize]) {
  szPrinter[0] = '\0';
  const char* pszBase = strrchr(pszProgram, '/');
  pszBase = pszBase != nullptr ? pszBase + 1 : pszProgram;
  const char* pszFound = strstr(pszBase, kProgramPrefix);
  if (pszFound == nullptr) return false;
  const char* pszName = pszFound + strlen(kProgramPrefix);
  size_t nLength = strlen(pszName);
  if (nLength >= sizeof szPrinter || !IsValidPrinterName(pszName)) return false;
  memcpy(szPrinter, pszName, nLength + 1);
  return true;
}

int PrintUsage(const char* pszProgram, FILE* pOut, const char* pszPrinter, const RcInfo& rcInfo) {
  // Shown, never opened: the section name of the rc file is taken as it is.
  fprintf(pOut, "function list : %s\n", PrinterPathText(pszPrinter, kPrinterFuncList).c_str());
  fprintf(pOut, "resource file : %s\n", PrinterPathText(pszPrinter, kPrinterRcFile).c_str());
  fputs("\n", pOut);
  fprintf(pOut, "Usage on %s:\n", pszPrinter);
  fprintf(pOut, "%s <[option command] [setting]>...\n", pszProgram);
  for (int nId = 0; nId < rcInfo.nParamCount; ++nId) {
    const RcParam* pParam = &rcInfo.pParams[nId];
    if (pParam->pszOption == nullptr) continue;
    fprintf(pOut, " %-6s : %s\n", pParam->pszOption, pParam->pszName);
    if (IsNumericParam(nId)) {
      fputs("   numerical value\n", pOut);
      continue;
    }
    for (int i = 0; i < pParam->nItemCount; ++i) {
      fprintf(pOut, "   %-9s : %s\n", pParam->ppszItemKeys[i], pParam->ppszDisplayNames[i]);
    }
  }
  fprintf(pOut, " %-6s \n", kRcFileOption);
  fprintf(pOut, " %-9s\n", "The rc file full path");
  return 0;
}

int WriteRecordFile(const char* pszPrinter, const char* pszRcPath) {
  std::string sRecordPath = std::string(kRecordPathStart) + pszPrinter + kRecordPathEnd;
  return CreateRecordFile(sRecordPath.c_str(), pszRcPath);
}

int CreateRecordFile(const char* pszRecordPath, const char* pszRcPath) {
  // A new file renamed over the path: a link planted there is replaced, never
  // followed. Another user's file in the sticky /var/tmp cannot be replaced.
  TempFile temp;
  bool bWritten = CreateTempFile(pszRecordPath, &temp) == 0 &&
                  fchmod(fileno(temp.pFile), kRecordFileMode) == 0 &&  // whatever the umask
                  fputs(pszRcPath, temp.pFile) >= 0 &&
                  CommitTempFile(&temp, pszRecordPath) == 0;
  if (bWritten) return 0;
  fprintf(stderr, kRecordWarning, pszRecordPath);
  return -1;
}

int ApplyCommandParameters(int argc, char** argv, RcInfo* pRcInfo) {
  for (int i = 1; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], kRcFileOption) == 0) {
      if (i + 2 >= argc) return 0;  // the "-rcfile" pair was the last one
      i += 2;                       // the next pair's option takes its place
      if (i + 1 >= argc) return 0;
    }
    const char* pszOption = argv[i];
    const char* pszValue = argv[i + 1];
    int nId = FindParamByOption(pszOption, pRcInfo);
    int nResult;
    if (IsNumericParam(nId)) {
      nResult = SetNumericalParam(nId, pszValue, pRcInfo, 1);
    } else if (nId < 0 || nId == kParamLanguage) {
      nResult = -1;
    } else {
      nResult = SetSelectionParam(nId, pszValue, pRcInfo, 1);
    }
    DebugTrace("ApplyCommandParameters: index(%d) nRet(%d)\n", nId, nResult);
    if (nResult != 0) {
      std::string sText = std::string(pszOption) + " " + pszValue;
      return ReportError(StatusOfSetterResult(nResult), sText.c_str());
    }
  }
  return 0;
}
