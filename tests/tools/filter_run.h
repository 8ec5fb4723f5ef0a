// Runs the real rasterfilter on small pages for the tools tests: a printer
// directory QX7E of its own in a scratch folder (a small page size, so that
// the raster height equals the image height the printer is told), an
// rc file with chosen settings, and pages drawn by the test-chart code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/temp_dir.h"
#include "tools/testchart/test_chart.h"

namespace qxtest {

// Page size of the scratch printer: 100 lines (the image height follows
// from ImagingArea and PaperDimension) of kSmallPageWidth pixels.
constexpr int kSmallPageWidth = 160;
constexpr int kSmallPageHeight = 100;

// One rc setting, e.g. {"QXResolution", "Fine"}.
struct RcSetting {
  const char* pszName;
  const char* pszValue;
};

struct FilterRun {
  int nExit = -1;
  std::string sJob;      // standard output
  std::string sErrors;   // standard error
};

class ScratchPrinter {
 public:
  // Writes the printer files and the paper list for a page of nWidth x
  // nHeight pixels (nHeight a multiple of 100) into the scratch folder.
  explicit ScratchPrinter(int nWidth = kSmallPageWidth, int nHeight = kSmallPageHeight);

  const TempDir& Dir() const { return m_Dir; }
  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }

  // Writes the rc file: the sample defaults (A4, normal class) with the
  // settings replaced; returns its path.
  std::string WriteRc(const std::vector<RcSetting>& aSettings) const;

  // Draws the pages (kinds cycled, seeds 1, 2, ...) into pages.ppm; returns
  // the pages' RGB rasters.
  std::vector<std::vector<uint8_t>> WritePages(const std::vector<ChartKind>& aKinds,
                                               int nPages) const;

  // Runs rasterfilter on pages.ppm with the rc file.
  FilterRun RunFilter(const std::string& sRcPath) const;

  std::string PaperListPath() const { return m_Dir.File("paperlist"); }
  std::string PagesPath() const { return m_Dir.File("pages.ppm"); }

 private:
  TempDir m_Dir;
  int m_nWidth;
  int m_nHeight;
};

// Runs a shell command line; returns its exit status (-1 if it did not exit).
int RunCommand(const std::string& sCommand);

// Quotes a path for the shell.
std::string ShellQuote(const std::string& s);

}  // namespace qxtest
