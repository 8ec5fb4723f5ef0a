// Scratch printer, rc files, pages and runs for the end-to-end tests.
#include "tests/filter/filter_fixture.h"

#include <sys/stat.h>

namespace qxtest {

namespace {

// Real paper sizes in points, and an imaging area 12 points high centred on
// the page: (12 x 600 / 72) = 100 lines.
constexpr const char* kImagingArea =
    "A4:\t12\t415\t583\t427\n"
    "Letter:\t12\t390\t600\t402\n"
    "A6:\t12\t204\t286\t216\n"
    "JISB6:\t12\t252\t351\t264\n";
// These are the page sizes in points. A4 is 595 × 842, which matches the point sizes that
// print_settings_test uses for its default job.
constexpr const char* kPaperDimension =
    "A4:\t595\t842\n"
    "Letter:\t612\t792\n"
    "A6:\t298\t420\n"
    "JISB6:\t363\t516\n";
// Each paper size lists the raster 64 × 100, which must match kPageWidth and kPageHeight in
// filter_fixture.h.
constexpr const char* kPaperList =
    "QX7E PaperList test 600dpi\n"
    "A4: 64 100\n"
    "Letter: 64 100\n"
    "A6: 64 100\n"
    "JISB6: 64 100\n";

}  // namespace

std::string MakePage(const std::vector<int>& anInkRows) {
  std::string sPage = "P6\n" + std::to_string(kPageWidth) + " " + std::to_string(kPageHeight) +
                      "\n255\n";
  // The raster starts all white at 0xFF. It holds kPageBytes bytes, 3 per pixel.
  std::string sRaster(kPageBytes, '\xFF');
  for (int nRow : anInkRows) {
    // Row n starts at n × 64 × 3 bytes, and its 192 bytes are set to zero (black). A row number
    // outside 0..99 makes replace throw.
    sRaster.replace(static_cast<size_t>(nRow) * kPageWidth * 3, kPageWidth * 3,
                    kPageWidth * 3, '\0');
  }
  return sPage + sRaster;
}

std::string MaskJobTime(const std::string& sOut) {
  static const std::string kTag = "@PJL SET JOBTIME = \"";
  std::string sMasked = sOut;
  const size_t nPos = sMasked.find(kTag);
  // The text is changed only when 14 characters follow the tag. A missing tag or a cut-off line
  // leaves the output unchanged.
  if (nPos != std::string::npos && nPos + kTag.size() + 14 <= sMasked.size()) {
    sMasked.replace(nPos + kTag.size(), 14, 14, 'X');
  }
  return sMasked;
}

FilterFixture::FilterFixture()
    : m_sPrintersDir(m_dir.File("printers")), m_sSpoolDir(m_dir.File("spool")) {
  // mkdir does not create parents, so each directory is made before its child. The inf files below
  // need the full path to exist.
  mkdir(m_sPrintersDir.c_str(), 0700);
  mkdir((m_sPrintersDir + "/QX7E").c_str(), 0700);
  mkdir((m_sPrintersDir + "/QX7E/inf").c_str(), 0700);
  mkdir(m_sSpoolDir.c_str(), 0700);
  m_dir.Write("printers/QX7E/inf/ImagingArea", kImagingArea);
  m_dir.Write("printers/QX7E/inf/PaperDimension", kPaperDimension);
  // The paper list lives outside the printers tree. Its path is kept for the -pi argument.
  m_sPaperList = m_dir.Write("paperlist", kPaperList);
}

std::string FilterFixture::WriteRc(const std::vector<std::string>& asLines,
                                   const std::string& sName) {
  // Every rc file has a single section, named after the scratch printer, followed by the given
  // lines.
  std::string sText = "[QX7E]\n";
  for (const auto& sLine : asLines) sText += sLine + "\n";
  return m_dir.Write(sName, sText);
}

std::string FilterFixture::WriteInput(const std::string& sPages) {
  return m_dir.Write("input.ppm", sPages);
}

FilterRunOptions FilterFixture::Options(const std::vector<std::string>& asRcLines,
                                        const std::string& sPages) {
  FilterRunOptions options;
  // The options are the paper list, then the rc file, then the input file, which comes last as the
  // positional argument. Each call rewrites the rc and input files in the scratch directory.
  options.asArgs = {"-pi", m_sPaperList, "-rc", WriteRc(asRcLines), WriteInput(sPages)};
  // The program finds the scratch printer through QX_PRINTERS_DIR, and its temporary files go
  // under the spool directory.
  options.aEnv = {{"QX_PRINTERS_DIR", m_sPrintersDir}, {"TMPDIR", m_sSpoolDir}};
  return options;
}

// The scratch printer has no dither-cache files; the halftone code says so
// on every job. Those notices are not the job loop's messages.
std::string DropDitherNotices(const std::string& sErr) {
  static const std::string kNotice = "INFO: Open LUT file ";
  std::string sKept;
  size_t nStart = 0;
  while (nStart < sErr.size()) {
    size_t nEnd = sErr.find('\n', nStart);
    // Each kept line keeps its newline. A last line without a newline is taken up to the end of
    // the text.
    nEnd = nEnd == std::string::npos ? sErr.size() : nEnd + 1;
    // Only lines that start with the notice are dropped. The same text in the middle of a line is
    // kept.
    if (sErr.compare(nStart, kNotice.size(), kNotice) != 0) sKept += sErr.substr(nStart, nEnd - nStart);
    nStart = nEnd;
  }
  return sKept;
}

FilterRunResult FilterFixture::Run(const FilterRunOptions& options) {
  FilterRunResult result = RunRasterFilter(options, m_dir.Path());
  // Every run through the fixture has its standard error filtered, so tests compare only the job
  // loop's own messages.
  result.sErr = DropDitherNotices(result.sErr);
  return result;
}

FilterRunResult FilterFixture::Run(const std::vector<std::string>& asRcLines,
                                   const std::string& sPages) {
  return Run(Options(asRcLines, sPages));
}

}  // namespace qxtest
