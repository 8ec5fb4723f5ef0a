// Scratch printer and rasterfilter runs for the tools tests.
#include "tests/tools/filter_run.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace qxtest {

namespace {

// The sample printer's rc defaults, in file order.
const RcSetting kDefaults[] = {
    {"MediaType", "Plain"},      {"PageSize", "A4"},          {"InputSlot", "AutoSelect"},
    {"QXResolution", "Normal"},  {"Copies", "1"},             {"Collate", "OFF"},
    {"QXReverse", "OFF"},        {"QXMonoColor", "Auto"},     {"QXColorMatching", "Normal"},
    {"QXGray", "OFF"},           {"QXEnhanceBlkPrt", "OFF"},  {"TonerSaveMode", "OFF"},
    {"QXImproveOutput", "OFF"},  {"Brightness", "0"},         {"Contrast", "0"},
    {"RedKey", "0"},             {"GreenKey", "0"},           {"BlueKey", "0"},
    {"Saturation", "0"},         {"QXDuplex", "None"},        {"QXSkipBlank", "OFF"},
    {"Language", "us"},
};

}  // namespace

// The image height the filter derives from ImagingArea and PaperDimension is made equal to
// nHeight. nHeight / 100 truncates, so a height that is not a multiple of 100 gets a smaller image
// height than the paper list's raster height.
ScratchPrinter::ScratchPrinter(int nWidth, int nHeight) : m_nWidth(nWidth), m_nHeight(nHeight) {
  // The image height is (2 a - L) x 600 / 72 lines, a = L - (second
  // ImagingArea value): 12 points more of imaging area give 100 lines.
  const int nSteps = nHeight / 100;
  // Worked example: nHeight 100 gives nSteps 1 and nLength 36. The ImagingArea line ends in 24, so
  // a = 36 - 12 = 24, and (2 x 24 - 36) x 600 / 72 = 100 lines.
  const int nLength = 12 * nSteps + 24;
  const std::string sInf = m_Dir.Path() + "/QX7E/inf";
  // The printer folder is made before its inf subfolder because mkdir does not create parents. The
  // return values are not checked, so a folder that already exists does not stop construction.
  mkdir((m_Dir.Path() + "/QX7E").c_str(), 0700);
  mkdir(sInf.c_str(), 0700);
  m_Dir.Write("QX7E/inf/ImagingArea", "A4:\t12\t12\t583\t" + std::to_string(nLength - 12) + "\n");
  m_Dir.Write("QX7E/inf/PaperDimension", "A4:\t595\t" + std::to_string(nLength) + "\n");
  // The paper list gives the A4 raster size in pixels, which must match the pages that WritePages
  // draws.
  m_Dir.Write("paperlist", "QX7E PaperList 600dpi RGB\nA4: " + std::to_string(nWidth) + " " +
                               std::to_string(nHeight) + "\n");
}

// Lines always come out in kDefaults order. Because the inner loop does not stop at the first
// match, the last entry in aSettings with a given name wins. A setting whose name is not among the
// defaults is never written.
std::string ScratchPrinter::WriteRc(const std::vector<RcSetting>& aSettings) const {
  std::string sRc = "[QX7E]\n";
  for (const RcSetting& d : kDefaults) {
    const char* pszValue = d.pszValue;
    for (const RcSetting& s : aSettings) {
      if (std::string(s.pszName) == d.pszName) pszValue = s.pszValue;
    }
    sRc += std::string(d.pszName) + "=" + pszValue + "\n";
  }
  return m_Dir.Write("rc", sRc);
}

std::vector<std::vector<uint8_t>> ScratchPrinter::WritePages(const std::vector<ChartKind>& aKinds,
                                                             int nPages) const {
  std::vector<std::vector<uint8_t>> aPages(nPages);
  // If pages.ppm cannot be opened, the result is empty, and callers that compare its size with
  // nPages see the failure.
  FILE* pFile = fopen(PagesPath().c_str(), "wb");
  if (pFile == nullptr) return {};
  for (int n = 0; n < nPages; ++n) {
    // Kinds repeat in order, and seeds run 1, 2, 3 by page index. For example, with kinds {Chart,
    // Photo} and three pages, the pages are Chart seed 1, Photo seed 2 and Chart seed 3.
    DrawChartPage(aKinds[n % aKinds.size()], m_nWidth, m_nHeight, 1u + n, &aPages[n]);
    WritePpmPage(pFile, m_nWidth, m_nHeight, aPages[n]);
  }
  fclose(pFile);
  return aPages;
}

// QX_PRINTERS_DIR is set only for this one command, through the shell's assignment prefix. Both
// output files are read back whatever the exit status, so a test can show sErrors on failure.
FilterRun ScratchPrinter::RunFilter(const std::string& sRcPath) const {
  FilterRun run;
  const std::string sJob = m_Dir.File("job.bin");
  const std::string sErr = m_Dir.File("stderr.txt");
  run.nExit = RunCommand("QX_PRINTERS_DIR=" + ShellQuote(m_Dir.Path()) + " " +
                         ShellQuote(QX_RASTERFILTER) + " -pi " + ShellQuote(PaperListPath()) +
                         " -rc " + ShellQuote(sRcPath) + " " + ShellQuote(PagesPath()) + " > " +
                         ShellQuote(sJob) + " 2> " + ShellQuote(sErr));
  run.sJob = ReadFile(sJob);
  run.sErrors = ReadFile(sErr);
  return run;
}

int RunCommand(const std::string& sCommand) {
  const int nStatus = std::system(sCommand.c_str());
  // std::system returns -1 when no shell could be started. A command killed by a signal also maps
  // to -1 here, so it never looks like a normal exit.
  return nStatus != -1 && WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

std::string ShellQuote(const std::string& s) {
  std::string sOut = "'";
  // Each single quote becomes '\'' (close the quote, an escaped quote, reopen), so a'b becomes
  // 'a'\''b'.
  for (char ch : s) sOut += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return sOut + "'";
}

}  // namespace qxtest
