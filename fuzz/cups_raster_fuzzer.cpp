// CUPS raster streams as the CUPS filter reads them: every page header is
// checked against the sample printer's catalogue, and a page the printer
// takes is placed and read into a band of the page buffer. The band has
// guard bytes before and after it and between its lines, which must stay
// untouched; what no line of the stream reached must stay white, and a grey
// page must give grey pixels. The same stream is read beside it with
// libcups alone (cupsRasterReadPixels, then the line placed): the headers,
// the lines read and every byte of the band must be the same.
#include <cups/raster.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cups/raster_input.h"
#include "tests/common/libcups_page.h"
#include "fuzz/fuzz_support.h"

namespace {

constexpr int32_t kBandLines = 48;    // a band, not the whole page: the page may be 100 MB
constexpr size_t kGuardBytes = 64;    // before and after the band
constexpr size_t kStridePad = 5;      // between two lines of the band
constexpr uint8_t kGuard = 0xA5;
constexpr int kMaxPages = 16;

// The sample printer, from the printers root of the environment or else the
// source tree's printers/ folder.
const PrinterCatalog& SampleCatalog() {
  static const PrinterCatalog s_Catalog = [] {
    if (getenv("QX_PRINTERS_DIR") == nullptr) {
      std::string sRoot = __FILE__;
      sRoot.erase(sRoot.find_last_of('/') + 1);
      setenv("QX_PRINTERS_DIR", (sRoot + "../printers").c_str(), 1);
    }
    PrinterCatalog catalog;
    std::string sError;
    if (LoadPrinterCatalog("QX7E", &catalog, &sError) != 0) {
      fprintf(stdout, "sample printer QX7E: %s (set QX_PRINTERS_DIR)\n", sError.c_str());
    }
    QX_FUZZ_CHECK(!catalog.vPapers.empty());
    return catalog;
  }();
  return s_Catalog;
}

struct MemoryStream {
  const uint8_t* pData;
  size_t nLeft;
};

ssize_t ReadMemory(void* pContext, unsigned char* pBuffer, size_t nBytes) {
  MemoryStream* pStream = static_cast<MemoryStream*>(pContext);
  const size_t nCopy = std::min(nBytes, pStream->nLeft);
  memcpy(pBuffer, pStream->pData, nCopy);
  pStream->pData += nCopy;
  pStream->nLeft -= nCopy;
  return static_cast<ssize_t>(nCopy);
}

// The same reads spread over the vectors in turn.
ssize_t ReadvMemory(void* pContext, const iovec* pVectors, int nVectors) {
  ssize_t nTotal = 0;
  for (int i = 0; i < nVectors; ++i) {
    const ssize_t nRead =
        ReadMemory(pContext, static_cast<unsigned char*>(pVectors[i].iov_base), pVectors[i].iov_len);
    nTotal += nRead;
    if (static_cast<size_t>(nRead) < pVectors[i].iov_len) break;
  }
  return nTotal;
}

struct RasterCloser {
  cups_raster_t* pRaster;
  ~RasterCloser() {
    if (pRaster != nullptr) cupsRasterClose(pRaster);
  }
};

bool IsWhite(const uint8_t* pPixel) {
  return pPixel[0] == 0xFF && pPixel[1] == 0xFF && pPixel[2] == 0xFF;
}

// Places and reads one checked page, then checks the band against itself
// and against libcups's.
void ReadPage(CupsRasterStream* pStream, cups_raster_t* pReference,
              const cups_page_header2_t& header, const CatalogPaper& paper) {
  std::string sWarning;
  const PagePlacement placement = PlacePage(paper, header, &sWarning);
  QX_FUZZ_CHECK(placement.nWidth == paper.nRasterWidth);
  QX_FUZZ_CHECK(placement.nHeight == paper.nRasterHeight);
  // The page's raster lies on the sheet: the printer's raster corner is at
  // most a sheet away from its first pixel.
  const int32_t nSheetWidth = paper.nPaperWidth * static_cast<int32_t>(kRasterDpi) / 72 + 20;
  const int32_t nSheetLength = paper.nPaperLength * static_cast<int32_t>(kRasterDpi) / 72 + 20;
  QX_FUZZ_CHECK(placement.nLeft >= -nSheetWidth && placement.nLeft <= nSheetWidth);
  QX_FUZZ_CHECK(placement.nTop >= -nSheetLength && placement.nTop <= nSheetLength);

  PageBuffer page;
  page.nWidth = paper.nRasterWidth;
  page.nLines = std::min(kBandLines, paper.nRasterHeight);
  page.nStride = static_cast<size_t>(page.nWidth) * 3 + kStridePad;
  std::vector<uint8_t> vMemory(2 * kGuardBytes + page.nStride * static_cast<size_t>(page.nLines),
                               kGuard);
  page.pData = vMemory.data() + kGuardBytes;
  std::string sError;
  const uint32_t nLines = ReadRasterPage(pStream, header, placement, page, nullptr, &sError);
  QX_FUZZ_CHECK(nLines <= header.cupsHeight);
  QX_FUZZ_CHECK(sError.empty() == (nLines == header.cupsHeight));

  std::vector<uint8_t> vReference(vMemory.size(), kGuard);
  PageBuffer reference = page;
  reference.pData = vReference.data() + kGuardBytes;
  QX_FUZZ_CHECK(qxtest::ReadPageWithLibcups(pReference, header, placement, reference) == nLines);
  QX_FUZZ_CHECK(vReference == vMemory);

  for (size_t i = 0; i < kGuardBytes; ++i) {
    QX_FUZZ_CHECK(vMemory[i] == kGuard);
    QX_FUZZ_CHECK(vMemory[vMemory.size() - 1 - i] == kGuard);
  }
  // The header passed the check: its colour space is one of the four.
  const bool bGrey = header.cupsColorSpace == CUPS_CSPACE_W ||
                     header.cupsColorSpace == CUPS_CSPACE_SW;
  // Band columns before the first and from the second lie outside the CUPS page.
  const int64_t nFirstColumn = -static_cast<int64_t>(placement.nLeft);
  const int64_t nEndColumn = static_cast<int64_t>(header.cupsWidth) - placement.nLeft;
  for (int32_t y = 0; y < page.nLines; ++y) {
    const uint8_t* pLine = page.pData + static_cast<size_t>(y) * page.nStride;
    for (size_t i = static_cast<size_t>(page.nWidth) * 3; i < page.nStride; ++i) {
      QX_FUZZ_CHECK(pLine[i] == kGuard);
    }
    const int64_t nCupsLine = static_cast<int64_t>(y) + placement.nTop;
    const bool bReached = nCupsLine >= 0 && nCupsLine < nLines;
    for (int32_t x = 0; x < page.nWidth; ++x) {
      const uint8_t* pPixel = pLine + static_cast<size_t>(x) * 3;
      if (!bReached || x < nFirstColumn || x >= nEndColumn) QX_FUZZ_CHECK(IsWhite(pPixel));
      if (bGrey) QX_FUZZ_CHECK(pPixel[0] == pPixel[1] && pPixel[1] == pPixel[2]);
    }
  }
}

}  // namespace

// libcups allocates the line buffers a header asks for while reading it,
// before the header can be checked: up to 4 GiB for a line. Under
// AddressSanitizer such an allocation fails here, as it may on a real
// machine, and libcups then refuses the header; libFuzzer would otherwise
// stop at it as running out of memory, and slow to a crawl on the large
// ones below its limit.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=64";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const PrinterCatalog& catalog = SampleCatalog();
  MemoryStream input{pData, nSize};
  CupsRasterStream stream;
  // Inputs of odd length read their uncompressed lines in place.
  const int nOpen = OpenRasterStreamIO(&stream, ReadMemory, &input, (nSize & 1) != 0 ? ReadvMemory : nullptr);
  MemoryStream referenceInput{pData, nSize};
  RasterCloser reference{cupsRasterOpenIO(ReadMemory, &referenceInput, CUPS_RASTER_READ)};
  QX_FUZZ_CHECK((nOpen == 0) == (reference.pRaster != nullptr));
  if (nOpen != 0) return 0;
  cups_page_header2_t header;
  cups_page_header2_t referenceHeader;
  for (int nPage = 0; nPage < kMaxPages; ++nPage) {
    const bool bHeader = ReadRasterHeader(&stream, &header);
    const bool bReferenceHeader = cupsRasterReadHeader2(reference.pRaster, &referenceHeader) != 0;
    QX_FUZZ_CHECK(bHeader == bReferenceHeader);
    if (!bHeader) break;
    QX_FUZZ_CHECK(memcmp(&header, &referenceHeader, sizeof header) == 0);
    const CatalogPaper* pPaper = nullptr;
    std::string sError;
    const int nStatus = CheckPageHeader(header, catalog, &pPaper, &sError);
    // The filter stops at the first page it cannot take.
    if (nStatus != 0) {
      QX_FUZZ_CHECK(nStatus == -1 && !sError.empty() && pPaper == nullptr);
      break;
    }
    QX_FUZZ_CHECK(pPaper != nullptr && sError.empty());
    QX_FUZZ_CHECK(pPaper >= catalog.vPapers.data() &&
                  pPaper < catalog.vPapers.data() + catalog.vPapers.size());
    ReadPage(&stream, reference.pRaster, header, *pPaper);
  }
  return 0;
}
