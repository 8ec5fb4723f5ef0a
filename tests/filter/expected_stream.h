// Expected pieces of rasterfilter's output for the scratch printer's
// 64 x 100 pages: job header and trailer, page begin, the image header of a
// white page, page end.
#pragma once

#include <cstring>
#include <string>

#include "tests/common/capture_output.h"

namespace qxtest {

inline const std::string kUel = "\x1B%-12345X";

inline std::string JobHeader(const char* pszPjlLines) {
  return kUel + "@PJL \n@PJL SET JOBTIME = \"XXXXXXXXXXXXXX\"\n" + pszPjlLines +
         ") QUENTAX XL2HB;1;0\n" +
         Bytes("C0 00 F8 86 D1 58 02 58 02 F8 89 41  C0 00 F8 88 C0 01 F8 82 48");
}

inline std::string JobTrailer() {
  return Bytes("49 42") + kUel + kUel;
}

// ubyte_array name as MediaSize or MediaType value.
inline std::string Name(const char* pszName) {
  return Bytes("C8 C0") + static_cast<char>(strlen(pszName)) + pszName;
}

struct PageBegin {
  bool bTurned;
  const char* pszSource;   // hex of the MediaSource value
  std::string sSize;       // bytes of the MediaSize (or custom size) attribute
  const char* pszType;
  const char* pszDuplex;   // hex of the duplex attribute
};

inline std::string BeginBytes(const PageBegin& page) {
  return (page.bTurned ? Bytes("C0 10 F8 81") : std::string()) + Bytes("C0 00 F8 28") +
         Bytes(page.pszSource) + Bytes("F8 26") + page.sSize + Name(page.pszType) +
         Bytes("F8 27") + Bytes(page.pszDuplex) + Bytes("43 D3 64 00 64 00 F8 2A 75");
}

inline const std::string kA4 = Bytes("C0 02 F8 25");
inline const char* const kAuto = "C0 01";
inline const char* const kSimplex = "C0 00 F8 34";

// Image header of a 64 x 100 page: attributes, PlaneDescriptors, PageCopies 1, BeginImage.
inline std::string ImageHeader(const char* pszDepth, const char* pszDescriptors) {
  return Bytes("C0 00 F8 64 C0") + Bytes(pszDepth) +
         Bytes("F8 62 C1 40 00 F8 6C C1 64 00 F8 6B D1 40 00 64 00 F8 67 C9 C1 17 00") +
         Bytes(pszDescriptors) + Bytes("F8 81 C1 01 00 F8 31 B0");
}

inline const std::string kImageFineColour = ImageHeader(
    "01", "00 00 03 00 01 00  01 00 05 00 00 00 0C 00 00 00  01 00 05 00 01 00 0C 00 00 00"
          "01 00 05 00 02 00 0C 00 00 00  01 00 05 00 03 00 0C 00 00 00");
inline const std::string kImageNormalColour = ImageHeader(
    "00", "00 00 03 00 01 00  01 00 05 00 00 00 04 00 08 04  01 00 05 00 01 00 04 00 11 04"
          "01 00 05 00 02 00 04 00 11 04  01 00 05 00 03 00 04 00 0A 04");
inline const std::string kImageNormalMono = ImageHeader(
    "00", "00 00 03 00 00 00  01 00 05 00 00 00 04 00 08 04  01 00 05 00 01 00 04 00 11 04"
          "01 00 05 00 02 00 04 00 11 04  01 00 05 00 03 00 04 00 0A 04");

inline const std::string kPageEnd = Bytes("B2 C1 01 00 F8 31 44");

inline constexpr const char* kPjlAutoFine =
    "@PJL SET ECONOPRINT=OFF\n@PJL SET ECONOMODE=OFF\n@PJL SET RENDERMODE=COLOR\n"
    "@PJL SET COLORADAPT=ON\n@PJL SET LESSPAPERCURL=OFF\n@PJL SET FIXINTENSITYUP=OFF\n"
    "@PJL SET APTMODE=ON4\n@PJL SET IMPROVEGRAY=OFF\n@PJL SET UCRGCRFORIMAGE=OFF\n"
    "@PJL SET RESOLUTION=600\n@PJL ENTER LANGUAGE=XL2HB\n";

inline const PageBegin kPlainA4 = {false, kAuto, kA4, "dRegular", kSimplex};

}  // namespace qxtest
