// CUPS raster streams decoded into their place on the printer's raster,
// against libcups on the same bytes: libcups reads each line whole
// (cupsRasterReadPixels) and PlaceRasterLine places it. Every kind of
// stream libcups writes, streams written by hand with broken runs, cut at
// every length, each read at placements that crop, offset and miss.
#include "cups/raster_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cups/raster_input.h"
#include "tests/common/libcups_page.h"
#include "raster_page/page_header.h"

namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kStridePad = 4;

struct MemoryInput {
  const std::string* pBytes;
  size_t nPos;
};

ssize_t ReadMemory(void* pContext, uint8_t* pBuffer, size_t nBytes) {
  MemoryInput* pInput = static_cast<MemoryInput*>(pContext);
  // Small reads, so that headers and runs are split across reads.
  const size_t nCopy = std::min({nBytes, pInput->pBytes->size() - pInput->nPos, size_t{97}});
  memcpy(pBuffer, pInput->pBytes->data() + pInput->nPos, nCopy);
  pInput->nPos += nCopy;
  return static_cast<ssize_t>(nCopy);
}

// The same reads spread over the vectors, so that a line read in place is
// cut within its pixels and within its margins.
ssize_t ReadvMemory(void* pContext, const iovec* pVectors, int nVectors) {
  ssize_t nTotal = 0;
  for (int i = 0; i < nVectors; ++i) {
    const ssize_t nRead = ReadMemory(pContext, static_cast<uint8_t*>(pVectors[i].iov_base), pVectors[i].iov_len);
    nTotal += nRead;
    if (static_cast<size_t>(nRead) < pVectors[i].iov_len) break;
  }
  return nTotal;
}

ssize_t AppendMemory(void* pContext, unsigned char* pBuffer, size_t nBytes) {
  static_cast<std::string*>(pContext)->append(reinterpret_cast<const char*>(pBuffer), nBytes);
  return static_cast<ssize_t>(nBytes);
}

cups_page_header2_t SmallHeader(bool bGrey, unsigned nWidth, unsigned nHeight) {
  cups_page_header2_t header;
  memset(&header, 0, sizeof header);
  header.cupsColorSpace = bGrey ? CUPS_CSPACE_SW : CUPS_CSPACE_SRGB;
  header.cupsBitsPerColor = 8;
  header.cupsBitsPerPixel = bGrey ? 8 : 24;
  header.cupsColorOrder = CUPS_ORDER_CHUNKED;
  header.cupsNumColors = bGrey ? 1 : 3;
  header.HWResolution[0] = header.HWResolution[1] = 600;
  header.cupsWidth = nWidth;
  header.cupsHeight = nHeight;
  header.cupsBytesPerLine = nWidth * (bGrey ? 1 : 3);
  header.cupsInteger[0] = 2;  // pages, for Apple raster
  return header;
}

// A page with every shape of line: runs of one pixel, stretches of
// different pixels, grey runs in RGB, pixels whose red is their blue,
// white lines, and lines repeated.
std::vector<uint8_t> PageLines(const cups_page_header2_t& header, unsigned nSeed) {
  const unsigned nBytes = header.cupsBytesPerLine;
  const unsigned nBpp = header.cupsBitsPerPixel / 8;
  std::vector<uint8_t> vPage(static_cast<size_t>(nBytes) * header.cupsHeight, 0xFF);
  for (unsigned y = 0; y < header.cupsHeight; ++y) {
    uint8_t* pLine = vPage.data() + static_cast<size_t>(y) * nBytes;
    const unsigned nKind = (y / 3 + nSeed) % 5;  // lines come in threes: repeats
    if (nKind == 0) continue;                    // white
    for (unsigned x = 0; x < header.cupsWidth; ++x) {
      for (unsigned c = 0; c < nBpp; ++c) {
        const unsigned nRun = nKind == 1 ? x / 7 : nKind == 2 ? x : x / 2;
        uint8_t byValue = static_cast<uint8_t>(nRun * 37 + c * 11 + nSeed * 5 + y / 3);
        if (nKind == 4 && x % 9 < 4) byValue = static_cast<uint8_t>(x * 3);  // grey run
        if (nKind == 3 && c == 2) byValue = pLine[x * nBpp];                  // red = blue
        pLine[x * nBpp + c] = byValue;
      }
    }
  }
  return vPage;
}

// A stream of the pages written by libcups.
std::string WriteWithLibcups(cups_mode_t eMode, const std::vector<cups_page_header2_t>& vHeaders) {
  std::string sBytes;
  cups_raster_t* pRaster = cupsRasterOpenIO(AppendMemory, &sBytes, eMode);
  EXPECT_NE(pRaster, nullptr);
  for (size_t nPage = 0; nPage < vHeaders.size(); ++nPage) {
    cups_page_header2_t header = vHeaders[nPage];
    EXPECT_NE(cupsRasterWriteHeader2(pRaster, &header), 0u);
    std::vector<uint8_t> vPage = PageLines(header, static_cast<unsigned>(nPage));
    EXPECT_EQ(cupsRasterWritePixels(pRaster, vPage.data(), static_cast<unsigned>(vPage.size())),
              vPage.size());
  }
  cupsRasterClose(pRaster);
  return sBytes;
}

struct Placement {
  const char* pszName;
  int32_t nLeft, nTop, nWidth, nHeight;
};

// Placements on a stream page of 29 x 14 pixels.
const Placement kPlacements[] = {
    {"the whole page", 0, 0, 29, 14},
    {"cropped on every side", 3, 2, 21, 9},
    {"inside the printer's raster", -5, -3, 40, 20},
    {"past the right and bottom", 20, 10, 30, 12},
    {"missing the page", 40, 30, 8, 5},
};

// Reads every page of the stream both ways at the placement, and checks
// they agree on the headers, the lines read and every byte of the band
// (guard bytes between its lines included). Returns the pages read.
// bInPlace: uncompressed lines go through the scatter read.
int ReadBothWays(const std::string& sBytes, const Placement& where, bool bInPlace) {
  SCOPED_TRACE(std::string(where.pszName) + (bInPlace ? ", read in place" : ""));
  MemoryInput input{&sBytes, 0};
  CupsRasterStream stream;
  const int nOpen = OpenRasterStreamIO(&stream, ReadMemory, &input, bInPlace ? ReadvMemory : nullptr);
  MemoryInput referenceInput{&sBytes, 0};
  cups_raster_t* pReference = cupsRasterOpenIO(ReadMemory, &referenceInput, CUPS_RASTER_READ);
  EXPECT_EQ(nOpen == 0, pReference != nullptr);
  int nPages = 0;
  while (nOpen == 0 && pReference != nullptr) {
    cups_page_header2_t header;
    cups_page_header2_t referenceHeader;
    const bool bHeader = ReadRasterHeader(&stream, &header);
    EXPECT_EQ(bHeader, cupsRasterReadHeader2(pReference, &referenceHeader) != 0);
    if (!bHeader) break;
    EXPECT_EQ(memcmp(&header, &referenceHeader, sizeof header), 0);
    const PagePlacement placement{where.nLeft, where.nTop, where.nWidth, where.nHeight};
    PageBuffer page;
    page.nWidth = where.nWidth;
    page.nLines = where.nHeight;
    page.nStride = static_cast<size_t>(where.nWidth) * 3 + kStridePad;
    std::vector<uint8_t> vBand(page.nStride * static_cast<size_t>(page.nLines), kGuard);
    std::vector<uint8_t> vReference = vBand;
    page.pData = vBand.data();
    std::string sError;
    const uint32_t nLines = ReadRasterPage(&stream, header, placement, page, nullptr, &sError);
    page.pData = vReference.data();
    EXPECT_EQ(nLines, qxtest::ReadPageWithLibcups(pReference, header, placement, page)) << "page " << nPages;
    EXPECT_EQ(sError.empty(), nLines == header.cupsHeight);
    EXPECT_TRUE(vBand == vReference) << "page " << nPages;
    ++nPages;
    if (nLines != header.cupsHeight) break;  // the filter stops at a short page
  }
  if (pReference != nullptr) cupsRasterClose(pReference);
  return nPages;
}

TEST(CupsRasterStream, EveryKindOfStreamAsLibcupsReadsIt) {
  struct Kind {
    const char* pszName;
    cups_mode_t eMode;
  };
  const Kind aKinds[] = {
      {"CUPS raster 2, compressed", CUPS_RASTER_WRITE_COMPRESSED},
      {"CUPS raster 3, uncompressed", CUPS_RASTER_WRITE},
      {"PWG raster (big-endian)", CUPS_RASTER_WRITE_PWG},
      {"Apple raster", CUPS_RASTER_WRITE_APPLE},
  };
  for (const Kind& kind : aKinds) {
    for (bool bGrey : {false, true}) {
      SCOPED_TRACE(std::string(kind.pszName) + (bGrey ? ", grey" : ", RGB"));
      const std::string sBytes =
          WriteWithLibcups(kind.eMode, {SmallHeader(bGrey, 29, 14), SmallHeader(bGrey, 29, 14)});
      for (const Placement& where : kPlacements) {
        for (bool bInPlace : {false, true}) EXPECT_EQ(ReadBothWays(sBytes, where, bInPlace), 2);
      }
    }
  }
}

TEST(CupsRasterStream, UncompressedStreamsCutAnywhereAsLibcupsReadsThem) {
  // Two RGB pages; the second ends within a line at every cut, its margins
  // and pixels included, read ahead or in place.
  const cups_page_header2_t header = SmallHeader(false, 29, 14);
  const std::string sWhole = WriteWithLibcups(CUPS_RASTER_WRITE, {header, header});
  const size_t nSecondLines = sWhole.size() - size_t{header.cupsBytesPerLine} * header.cupsHeight;
  for (size_t nCut = sWhole.size(); nCut >= nSecondLines; nCut -= 7) {
    SCOPED_TRACE("cut to " + std::to_string(nCut) + " bytes");
    const std::string sBytes = sWhole.substr(0, nCut);
    for (const Placement& where : kPlacements) {
      for (bool bInPlace : {false, true}) EXPECT_EQ(ReadBothWays(sBytes, where, bInPlace), 2);
    }
  }
}

TEST(CupsRasterStream, VersionOneStream) {
  // CUPS raster 1: the short header, lines uncompressed.
  const cups_page_header2_t header = SmallHeader(false, 29, 14);
  std::string sBytes(4, '\0');
  const uint32_t nSync = CUPS_RASTER_SYNCv1;
  memcpy(&sBytes[0], &nSync, sizeof nSync);
  sBytes.append(reinterpret_cast<const char*>(&header), sizeof(cups_page_header_t));
  const std::vector<uint8_t> vPage = PageLines(header, 1);
  sBytes.append(vPage.begin(), vPage.end());
  for (const Placement& where : kPlacements) {
    for (bool bInPlace : {false, true}) EXPECT_EQ(ReadBothWays(sBytes, where, bInPlace), 1);
  }
}

// A compressed stream written by hand: its header by libcups, then the
// bytes of the lines as they are.
std::string HandWritten(bool bGrey, const std::vector<uint8_t>& vLines) {
  std::string sBytes;
  cups_raster_t* pRaster = cupsRasterOpenIO(AppendMemory, &sBytes, CUPS_RASTER_WRITE_COMPRESSED);
  cups_page_header2_t header = SmallHeader(bGrey, 29, 14);
  EXPECT_NE(cupsRasterWriteHeader2(pRaster, &header), 0u);
  sBytes.append(vLines.begin(), vLines.end());
  cupsRasterClose(pRaster);  // nothing written: no line went through libcups
  return sBytes;
}

TEST(CupsRasterStream, BrokenRunsAndCutStreamsAsLibcupsReadsThem) {
  for (bool bGrey : {false, true}) {
    SCOPED_TRACE(bGrey ? "grey" : "RGB");
    const size_t nBpp = bGrey ? 1 : 3;
    std::vector<uint8_t> vLines;
    auto fnPixel = [&](uint8_t byValue) {
      for (size_t c = 0; c < nBpp; ++c) vLines.push_back(static_cast<uint8_t>(byValue + c * 40));
    };
    // Line 0, given 3 times: a run of 5, 4 pixels as they are, white to the end.
    vLines.push_back(2);
    vLines.push_back(4);
    fnPixel(10);
    vLines.push_back(257 - 4);
    for (uint8_t n = 0; n < 4; ++n) fnPixel(static_cast<uint8_t>(60 + n));
    vLines.push_back(128);
    // Line 3: a run of 20, then a run of 128 that the line cuts to 9.
    vLines.push_back(0);
    vLines.push_back(19);
    fnPixel(90);
    vLines.push_back(127);
    fnPixel(120);
    // Line 4: 128 pixels as they are, cut to the line's 29; the bytes after
    // the 29th are read as the next line.
    vLines.push_back(0);
    vLines.push_back(257 - 128);
    for (uint8_t n = 0; n < 40; ++n) fnPixel(static_cast<uint8_t>(n * 5));
    // A line given 200 times: more than the page has left.
    vLines.push_back(199);
    vLines.push_back(28);
    fnPixel(200);
    const std::string sWhole = HandWritten(bGrey, vLines);
    const size_t nHeader = sWhole.size() - vLines.size();
    // The whole stream, then cut at every length within its lines.
    for (size_t nCut = sWhole.size(); nCut >= nHeader; --nCut) {
      SCOPED_TRACE("cut to " + std::to_string(nCut) + " bytes");
      const std::string sBytes = sWhole.substr(0, nCut);
      for (const Placement& where : kPlacements) EXPECT_EQ(ReadBothWays(sBytes, where, false), 1);
    }
  }
}

}  // namespace
