// Binary PPM pages to compressed CUPS raster pages, as a renderer hands
// them to the CUPS filter: 8-bit RGB at 600 dpi, on a sheet of the given
// size in points with the picture's top left corner at the given pixel
// offset (white around it), or, without a sheet, the picture as it is. Every
// page of IN.ppm (pages one after the other, all of one size) becomes a
// page of OUT.ras.
//   ppm_to_cups_raster IN.ppm OUT.ras PAGESIZE WIDTH_PT LENGTH_PT [LEFT TOP]
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct FileCloser {
  void operator()(FILE* pFile) const { fclose(pFile); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Skips white space and comments of a PPM header, then reads a number.
bool ReadHeaderNumber(FILE* pFile, long* pnValue) {
  int ch = fgetc(pFile);
  while (ch == '#' || ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r') {
    if (ch == '#') {
      while (ch != '\n' && ch != EOF) ch = fgetc(pFile);
    }
    ch = fgetc(pFile);
  }
  if (ch < '0' || ch > '9') return false;
  long nValue = 0;
  while (ch >= '0' && ch <= '9' && nValue < 1000000) {
    nValue = nValue * 10 + (ch - '0');
    ch = fgetc(pFile);
  }
  *pnValue = nValue;
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 8) {
    fprintf(stderr, "usage: ppm_to_cups_raster IN.ppm OUT.ras PAGESIZE WIDTH_PT LENGTH_PT "
                    "[LEFT TOP]\n");
    return 2;
  }
  FilePtr pIn(fopen(argv[1], "rb"));
  long nWidth = 0, nHeight = 0, nMax = 0;
  // The next page's header: false at the end of the file or on a bad header.
  auto ReadPageHeader = [&](bool* pbEnd) {
    const int ch = fgetc(pIn.get());
    *pbEnd = ch == EOF;
    return ch == 'P' && fgetc(pIn.get()) == '6' && ReadHeaderNumber(pIn.get(), &nWidth) &&
           ReadHeaderNumber(pIn.get(), &nHeight) && ReadHeaderNumber(pIn.get(), &nMax) &&
           nMax == 255 && nWidth > 0 && nHeight > 0;
  };
  bool bEnd = false;
  if (!pIn || !ReadPageHeader(&bEnd)) {
    fprintf(stderr, "ppm_to_cups_raster: %s is not an 8-bit binary PPM\n", argv[1]);
    return 1;
  }
  const long nFirstWidth = nWidth, nFirstHeight = nHeight;
  const long nWidthPt = atol(argv[4]);
  const long nLengthPt = atol(argv[5]);
  const bool bSheet = argc == 8;
  const long nLeft = bSheet ? atol(argv[6]) : 0;
  const long nTop = bSheet ? atol(argv[7]) : 0;
  const long nPageWidth = bSheet ? nWidthPt * 600 / 72 : nWidth;
  const long nPageHeight = bSheet ? nLengthPt * 600 / 72 : nHeight;
  if (nPageWidth <= 0 || nPageHeight <= 0 || nLeft < 0 || nTop < 0 ||
      nLeft + nWidth > nPageWidth || nTop + nHeight > nPageHeight) {
    fprintf(stderr, "ppm_to_cups_raster: a %ldx%ld picture at %ld,%ld does not fit the sheet\n",
            nWidth, nHeight, nLeft, nTop);
    return 1;
  }

  cups_page_header2_t header;
  memset(&header, 0, sizeof header);
  header.cupsColorSpace = CUPS_CSPACE_RGB;
  header.cupsColorOrder = CUPS_ORDER_CHUNKED;
  header.cupsBitsPerColor = 8;
  header.cupsBitsPerPixel = 24;
  header.HWResolution[0] = header.HWResolution[1] = 600;
  header.PageSize[0] = static_cast<unsigned>(nWidthPt);
  header.PageSize[1] = static_cast<unsigned>(nLengthPt);
  header.cupsWidth = static_cast<unsigned>(nPageWidth);
  header.cupsHeight = static_cast<unsigned>(nPageHeight);
  header.cupsBytesPerLine = header.cupsWidth * 3;
  header.NumCopies = 1;
  snprintf(header.cupsPageSizeName, sizeof header.cupsPageSizeName, "%s", argv[3]);

  const int fdOut = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fdOut < 0) {
    perror(argv[2]);
    return 1;
  }
  cups_raster_t* pRaster = cupsRasterOpen(fdOut, CUPS_RASTER_WRITE_COMPRESSED);
  bool bOk = pRaster != nullptr;
  std::vector<unsigned char> vLine(header.cupsBytesPerLine, 0xFF);
  for (;;) {
    bOk = bOk && cupsRasterWriteHeader2(pRaster, &header);
    for (long y = 0; bOk && y < nPageHeight; ++y) {
      if (y >= nTop && y < nTop + nHeight) {
        bOk = fread(vLine.data() + nLeft * 3, 3, static_cast<size_t>(nWidth), pIn.get()) ==
              static_cast<size_t>(nWidth);
      } else {
        memset(vLine.data(), 0xFF, vLine.size());
      }
      bOk = bOk && cupsRasterWritePixels(pRaster, vLine.data(), header.cupsBytesPerLine) ==
                       header.cupsBytesPerLine;
    }
    if (!bOk) break;
    // A further page must have the first one's size.
    if (!ReadPageHeader(&bEnd)) {
      bOk = bEnd;
      break;
    }
    if (nWidth != nFirstWidth || nHeight != nFirstHeight) {
      bOk = false;
      break;
    }
  }
  if (pRaster != nullptr) cupsRasterClose(pRaster);
  if (close(fdOut) != 0) bOk = false;
  if (!bOk) {
    fprintf(stderr, "ppm_to_cups_raster: %s is short, or %s could not be written\n", argv[1],
            argv[2]);
    return 1;
  }
  return 0;
}
