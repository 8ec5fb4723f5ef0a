// Paper files: the input, cut at each "%%%\n", is a scratch printer's paper
// list, ImagingArea and PaperDimension (a missing part leaves that file
// absent), loaded with an rc file for a few page sizes. Every load ends with
// a status of the settings steps; a load that succeeds gives a raster that
// the image stream takes and that the image the device layer announces, on
// the sheet, can hold.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "device/job_settings.h"
#include "device/job_state.h"
#include "device/print_settings.h"
#include "fuzz/fuzz_support.h"
#include "printer_data/rc_job_settings.h"

namespace {

constexpr std::string_view kSeparator = "%%%\n";
constexpr const char* kPrinter = "QX7E";
constexpr const char* kPageSizes[] = {"A4", "Letter", "A6", "EnvDL"};
constexpr const char* kFileNames[] = {"paperlist", "ImagingArea", "PaperDimension"};

// The printer's inf directory under the scratch directory, made once, with
// QX_PRINTERS_DIR pointing at its root.
const std::string& InfDir() {
  static const std::string s_sInf = [] {
    const std::string sRoot = FuzzScratchDir() + "/printers";
    const std::string sInf = sRoot + "/" + kPrinter + "/inf";
    mkdir(sRoot.c_str(), 0700);
    mkdir((sRoot + "/" + kPrinter).c_str(), 0700);
    mkdir(sInf.c_str(), 0700);
    setenv("QX_PRINTERS_DIR", sRoot.c_str(), 1);
    return sInf;
  }();
  return s_sInf;
}

// The image height the device layer tells the printer.
int DeviceImageHeight(const JobSettings& settings) {
  JobState state{};
  DeriveJobState(settings, &state);
  return state.Device.Image.nSourceLines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const std::string& sInf = InfDir();
  std::string_view sRest(reinterpret_cast<const char*>(pData), nSize);
  for (int i = 0; i < 3; ++i) {
    const std::string sPath = sInf + "/" + kFileNames[i];
    remove(sPath.c_str());
    if (sRest.data() == nullptr) continue;
    const size_t nEnd = i < 2 ? sRest.find(kSeparator) : std::string_view::npos;
    const std::string_view sPart = sRest.substr(0, nEnd);
    const std::string sName = std::string("printers/") + kPrinter + "/inf/" + kFileNames[i];
    QX_FUZZ_CHECK(!WriteScratchFile(sName, reinterpret_cast<const uint8_t*>(sPart.data()),
                                    sPart.size())
                       .empty());
    sRest = nEnd == std::string_view::npos ? std::string_view()
                                           : sRest.substr(nEnd + kSeparator.size());
  }

  const std::string sPaperList = sInf + "/paperlist";
  for (const char* pszPageSize : kPageSizes) {
    const std::string sRcText = std::string("[") + kPrinter + "]\nPageSize=" + pszPageSize + "\n";
    const std::string sRc = WriteScratchFile(
        "rc", reinterpret_cast<const uint8_t*>(sRcText.data()), sRcText.size());
    QX_FUZZ_CHECK(!sRc.empty());
    JobSettings settings;
    const int nStatus = LoadJobSettings(sRc.c_str(), sPaperList.c_str(), &settings);
    QX_FUZZ_CHECK(nStatus == 0 || nStatus == 1 || nStatus == 6 || nStatus == 7 ||
                  nStatus == 13 || nStatus == 14);
    if (nStatus != 0) continue;

    const PageGeometry& geometry = settings.Geometry;
    QX_FUZZ_CHECK(geometry.nImageWidth >= 1 && geometry.nImageWidth <= kMaxRasterWidth);
    QX_FUZZ_CHECK(geometry.nImageHeight >= 0);
    QX_FUZZ_CHECK(geometry.nImageWidth <= geometry.nPaperWidth * 600 / 72);
    const int nImageHeight = DeviceImageHeight(settings);
    QX_FUZZ_CHECK(nImageHeight > 0);
    QX_FUZZ_CHECK(nImageHeight >= geometry.nImageHeight);
    QX_FUZZ_CHECK(nImageHeight <= geometry.nPaperLength * 600 / 72);
    QX_FUZZ_CHECK(!settings.sLutDir.empty());
  }
  return 0;
}
