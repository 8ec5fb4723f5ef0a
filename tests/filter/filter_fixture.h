// Fixture of the rasterfilter end-to-end tests: a scratch printer "QX7E"
// whose page sizes have a 64 x 100 pixel imaging area (the paper list's
// raster height equals the image height the device layer announces), rc
// files per test, small PPM pages, and runs of the real binary.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/temp_dir.h"
#include "tests/filter/filter_runner.h"

namespace qxtest {

// Raster size of every page size of the scratch printer.
constexpr int kPageWidth = 64;
constexpr int kPageHeight = 100;
constexpr int kPageBytes = kPageWidth * kPageHeight * 3;

// A P6 page of the scratch size: white, with black raster lines at anInkRows.
std::string MakePage(const std::vector<int>& anInkRows = {});

// Replaces the 14 digits of the JOBTIME line with 'X'.
std::string MaskJobTime(const std::string& sOut);

// Standard error without the dither-cache notices of the halftone code.
std::string DropDitherNotices(const std::string& sErr);

class FilterFixture : public ::testing::Test {
 public:
  FilterFixture();

  // Writes an rc file with section [QX7E] and the given lines; returns its path.
  std::string WriteRc(const std::vector<std::string>& asLines, const std::string& sName = "rc");
  // Writes the input file; returns its path.
  std::string WriteInput(const std::string& sPages);
  // Options for a run with the scratch paper list, the rc lines and the
  // pages as the input file.
  FilterRunOptions Options(const std::vector<std::string>& asRcLines, const std::string& sPages);
  FilterRunResult Run(const FilterRunOptions& options);
  FilterRunResult Run(const std::vector<std::string>& asRcLines, const std::string& sPages);

  TempDir m_dir;
  std::string m_sPrintersDir;
  std::string m_sPaperList;
  std::string m_sSpoolDir;   // TMPDIR of the runs
};

}  // namespace qxtest
