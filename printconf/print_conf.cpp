// qxprintconf's flow: printer from the program name, function list, rc file,
// usage text or record file, command-line settings, then the rc file is
// written anew while its old version waits as "<rc>.old". From the moment the
// old file is moved aside until the end, either the rc file or its backup
// holds a complete settings file.
#include "printconf/print_conf.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "printconf/func_list.h"
#include "printconf/rc_writer.h"
#include "src_header/printer_paths.h"

namespace {

constexpr const char* kProgramPrefix = "qxprintconf_";
constexpr const char* kRcFileOption = "-rcfile";
constexpr const char* kRecordPathFormat = "/var/tmp/lprng_%s_rcname";
constexpr mode_t kRecordFileMode = 0644;  // the owner writes, everyone reads
constexpr size_t kMaxRcPathLength = kPathBufferSize - 1;

// Writes the whole text to the descriptor: false when any byte is refused.
bool WriteAll(int fd, const char* pszText) {
  size_t nLeft = strlen(pszText);
  while (nLeft > 0) {
    ssize_t nDone = write(fd, pszText, nLeft);
    if (nDone < 0 && errno == EINTR) continue;
    if (nDone <= 0) return false;
    pszText += nDone;
    nLeft -= static_cast<size_t>(nDone);
  }
  return true;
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

}  // namespace

int RunPrintConf(int argc, char** argv) {
  const char* pszProgram = (argc > 0 && argv[0] != nullptr) ? argv[0] : "";
  char szPrinter[kNameSize];
  if (!GetPrinterFromProgram(pszProgram, szPrinter)) {
    fputs("No printer!\n", stdout);
    return 1;
  }
  memcpy(g_RcInfo.szInvokedPrinter, szPrinter, sizeof szPrinter);
  memcpy(g_RcInfo.szPrinterName, szPrinter, sizeof szPrinter);

  // A printers root too long for the paths fails like a file that is not there.
  char szFuncPath[kPathBufferSize];
  if (BuildPrinterPath(szFuncPath, sizeof szFuncPath, szPrinter, kPrinterFuncList) != 0) {
    return ReportError(1, GetPrintersRoot());
  }
  int nStatus = LoadFuncFile(szFuncPath, &g_RcInfo);
  if (nStatus != 0) return nStatus;

  char szRcPath[kPathBufferSize];
  bool bRcPathBuilt =
      BuildPrinterPath(szRcPath, sizeof szRcPath, szPrinter, kPrinterRcFile) == 0;
  for (int i = 1; i < argc - 1; i += 2) {
    if (strcmp(argv[i], kRcFileOption) != 0) continue;
    size_t nLength = strlen(argv[i + 1]);
    if (nLength > kMaxRcPathLength) return ReportError(2, argv[i + 1]);
    memcpy(szRcPath, argv[i + 1], nLength + 1);
    bRcPathBuilt = true;  // a given path, even an empty one, is opened as given
  }
  if (!bRcPathBuilt) return ReportError(1, GetPrintersRoot());
  nStatus = LoadRcFile(szRcPath, &g_RcInfo);
  if (nStatus != 0) return nStatus;

  if (argc <= 1) {
    PrintUsage(pszProgram, stdout, g_RcInfo.szPrinterName);
    return 0;
  }
  int nArgs = argc - 1;
  if (nArgs < 2 || nArgs % 2 != 0) return ReportError(2, nullptr);

  nStatus = WriteRecordFile(g_RcInfo.szInvokedPrinter, szRcPath);
  if (nStatus != 0) return nStatus;
  nStatus = ApplyCommandParameters(argc, argv, &g_RcInfo);
  if (nStatus != 0) return nStatus;

  std::string sBackupPath = std::string(szRcPath) + ".old";
  if (rename(szRcPath, sBackupPath.c_str()) != 0) return ReportError(1, sBackupPath.c_str());
  nStatus = WriteRcFile(szRcPath, &g_RcInfo);
  if (nStatus != 0) {
    rename(sBackupPath.c_str(), szRcPath);
    return nStatus;
  }
  remove(sBackupPath.c_str());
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

int PrintUsage(const char* pszProgram, FILE* pOut, const char* pszPrinter) {
  // Shown, never opened: the section name of the rc file is taken as it is.
  fprintf(pOut, "function list : %s\n", PrinterPathText(pszPrinter, kPrinterFuncList).c_str());
  fprintf(pOut, "resource file : %s\n", PrinterPathText(pszPrinter, kPrinterRcFile).c_str());
  fputs("\n", pOut);
  fprintf(pOut, "Usage on %s:\n", pszPrinter);
  fprintf(pOut, "%s <[option command] [setting]>...\n", pszProgram);
  for (int nId = 0; nId < g_RcInfo.nParamCount; ++nId) {
    const RcParam* pParam = &g_RcInfo.pParams[nId];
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
  char szRecordPath[kPathBufferSize];
  int nLength = snprintf(szRecordPath, sizeof szRecordPath, kRecordPathFormat, pszPrinter);
  if (nLength < 0 || static_cast<size_t>(nLength) >= sizeof szRecordPath) {
    return ReportError(1, pszPrinter);
  }
  // A file that cannot be removed (another user's, in the sticky /var/tmp)
  // makes the exclusive create fail; nothing is written through it.
  remove(szRecordPath);
  return CreateRecordFile(szRecordPath, pszRcPath);
}

int CreateRecordFile(const char* pszRecordPath, const char* pszRcPath) {
  int fd = open(pszRecordPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                kRecordFileMode);
  if (fd < 0) return ReportError(1, pszRecordPath);
  bool bWritten = WriteAll(fd, pszRcPath);
  fchmod(fd, kRecordFileMode);  // whatever the umask left
  if (close(fd) != 0) bWritten = false;
  return bWritten ? 0 : ReportError(1, pszRecordPath);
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
    int nId = FindParamByOption(pszOption);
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
