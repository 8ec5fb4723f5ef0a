// qxppdgen: writes the PPD of every printer under the printers root (or of
// the printers named) from the printer's own files.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cups/ppd_writer.h"
#include "printer_data/printer_catalog.h"
#include "settings_store/printer_paths.h"

namespace {

// Exit codes: 0 all written, 1 a printer failed or the root could not be listed, 2 a bad command
// line.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void PrintUsage(FILE* pOut) {
  fprintf(pOut,
          "Usage: qxppdgen [--printers-dir DIR] [-o DIR] [PRINTER ...]\n"
          "Writes DIR/<printer>.ppd for each printer named, or for every printer\n"
          "under the printers root (a folder with an inf/ folder).\n"
          "  --printers-dir DIR  printers root (default: %s)\n"
          "  -o DIR              output folder (default: the current folder)\n"
          "  --help, --version\n",
          GetPrintersRoot());
}

struct DirCloser {
  void operator()(DIR* pDir) const { closedir(pDir); }
};

// Every printer folder under the root, sorted: names with an inf/ folder.
int ListPrinters(std::vector<std::string>* pvPrinters) {
  const char* pszRoot = GetPrintersRoot();
  std::unique_ptr<DIR, DirCloser> pDir(opendir(pszRoot));
  if (!pDir) {
    fprintf(stderr, "qxppdgen: cannot read the printers root %s: %s\n", pszRoot,
            strerror(errno));
    return kExitFailed;
  }
  while (const dirent* pEntry = readdir(pDir.get())) {
    const char* pszName = pEntry->d_name;
    if (!IsValidPrinterName(pszName) || pszName[0] == '.') continue;
    std::string sInf = std::string(pszRoot) + "/" + pszName + "/inf";
    struct stat st;
    if (stat(sInf.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) pvPrinters->push_back(pszName);
  }
  std::sort(pvPrinters->begin(), pvPrinters->end());
  return kExitOk;
}

// Writes the file through a temporary name, so a reader never sees half a PPD.
bool WriteWhole(const std::string& sPath, const std::string& sText) {
  const std::string sTemp = sPath + ".tmp";
  // The temporary file sits in the same folder as the target, so the rename below replaces the
  // target in a single step.
  FILE* pFile = fopen(sTemp.c_str(), "wb");
  if (pFile == nullptr) return false;
  bool bOk = fwrite(sText.data(), 1, sText.size(), pFile) == sText.size();
  // fclose always runs, even after a short write, and its result counts because buffered write
  // errors may surface only there.
  bOk = fclose(pFile) == 0 && bOk;
  if (bOk) bOk = rename(sTemp.c_str(), sPath.c_str()) == 0;
  // On any failure the temporary file is removed and any existing PPD at sPath is left as it was.
  if (!bOk) remove(sTemp.c_str());
  return bOk;
}

int GeneratePpd(const std::string& sPrinter, const std::string& sOutDir) {
  PrinterCatalog catalog;
  std::string sError;
  if (LoadPrinterCatalog(sPrinter.c_str(), &catalog, &sError) != 0) {
    fprintf(stderr, "qxppdgen: %s: %s\n", sPrinter.c_str(), sError.c_str());
    return kExitFailed;
  }
  // Catalogue notes are printed but do not fail the printer.
  for (const std::string& sNote : catalog.vNotes) {
    fprintf(stderr, "qxppdgen: %s: %s\n", sPrinter.c_str(), sNote.c_str());
  }
  const std::string sPath = sOutDir + "/" + PpdFileName(catalog);
  if (!WriteWhole(sPath, BuildPpd(catalog, QX_VERSION))) {
    fprintf(stderr, "qxppdgen: cannot write %s: %s\n", sPath.c_str(), strerror(errno));
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

// Arguments are read left to right: --help and --version print and exit at once, so options after
// them are never checked.
int main(int argc, char** argv) {
  std::string sOutDir = ".";
  std::vector<std::string> vPrinters;
  for (int i = 1; i < argc; ++i) {
    const char* pszArg = argv[i];
    if (strcmp(pszArg, "--help") == 0) {
      PrintUsage(stdout);
      return kExitOk;
    }
    if (strcmp(pszArg, "--version") == 0) {
      printf("qxppdgen %s\n", QX_VERSION);
      return kExitOk;
    }
    if (strcmp(pszArg, "-o") == 0 || strcmp(pszArg, "--printers-dir") == 0) {
      // A missing or empty folder after -o or --printers-dir is a usage error.
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        fprintf(stderr, "qxppdgen: %s needs a folder\n", pszArg);
        PrintUsage(stderr);
        return kExitUsage;
      }
      // Only "-o" and "--printers-dir" reach here, and their second characters differ.
      if (pszArg[1] == 'o') {
        sOutDir = argv[++i];
      } else {
        // The root is passed on through QX_PRINTERS_DIR, not as an argument, so it holds for the
        // listing and catalogue loading that follow.
        setenv("QX_PRINTERS_DIR", argv[++i], 1);
      }
      continue;
    }
    // Any other argument starting with '-', a lone "-" included, is rejected.
    if (pszArg[0] == '-') {
      fprintf(stderr, "qxppdgen: unknown option %s\n", pszArg);
      PrintUsage(stderr);
      return kExitUsage;
    }
    vPrinters.push_back(pszArg);
  }
  // With no printers named, every printer under the root is used; finding none there is a failure.
  if (vPrinters.empty()) {
    int nStatus = ListPrinters(&vPrinters);
    if (nStatus != kExitOk) return nStatus;
    if (vPrinters.empty()) {
      fprintf(stderr, "qxppdgen: no printer under %s\n", GetPrintersRoot());
      return kExitFailed;
    }
  }
  int nStatus = kExitOk;
  // Each printer is tried even after one fails, and the exit status becomes 1 if any failed.
  for (const std::string& sPrinter : vPrinters) {
    if (GeneratePpd(sPrinter, sOutDir) != kExitOk) nStatus = kExitFailed;
  }
  return nStatus;
}
