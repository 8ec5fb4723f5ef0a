// Page previews: box-filtered ink coverage per plane, mixed as a CMYK print
// on white paper and written as PNG with libpng; and raw plane dumps.
#include "tools/jobview/page_preview.h"

#include <png.h>

#include <array>
#include <cstdio>
#include <memory>

#include "tools/jobview/output_files.h"

namespace {

// Resolution of the decoded lines; RenderPreview refuses any nDpi above it, so a preview is never
// larger than the source.
constexpr int kStreamDpi = 600;
constexpr std::array<const char*, kViewPlanes> kPlaneLetters = {"K", "C", "M", "Y"};

// Owns an output file until CloseOutputFile takes it.
struct FileCloser {
  void operator()(FILE* pFile) const {
    if (pFile) fclose(pFile);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Ink of pixel x of a decoded line, 0 to 15 (a normal-class dot is 15).
inline int PixelInk(const uint8_t* pLine, bool bFine, int x) {
  // Fine lines hold two 4-bit levels per byte, the even pixel in the high nibble; normal lines
  // hold one bit per pixel, most significant bit first. Example: fine byte 0x3C gives pixel 0
  // level 3 and pixel 1 level 12.
  if (bFine) return x % 2 ? pLine[x / 2] & 15 : pLine[x / 2] >> 4;
  return (pLine[x / 8] >> (7 - x % 8)) & 1 ? 15 : 0;
}

}  // namespace

PreviewImage RenderPreview(const PageView& page, int nDpi) {
  PreviewImage image;
  if (!page.bImage || nDpi <= 0 || nDpi > kStreamDpi) return image;
  const int nSrcW = page.wWidth;
  const int nSrcH = page.wHeight;
  // Rounded up so that a partial last column still gets a pixel: 4961 source columns at 75 dpi
  // give (372075 + 599) / 600 = 621.
  image.nWidth = (nSrcW * nDpi + kStreamDpi - 1) / kStreamDpi;
  image.nHeight = (nSrcH * nDpi + kStreamDpi - 1) / kStreamDpi;
  image.abyRgb.assign(static_cast<size_t>(image.nWidth) * image.nHeight * 3, 255);

  // Output column of each source column.
  std::vector<int> anColumn(nSrcW);
  // Rounding down keeps every index below nWidth; at 75 dpi, source columns 0 to 7 go to output
  // column 0.
  for (int x = 0; x < nSrcW; ++x) anColumn[x] = x * nDpi / kStreamDpi;
  std::vector<uint32_t> anCount(image.nWidth, 0);
  // Number of source columns in each output column, the divisor of the average; the last output
  // column may hold fewer.
  for (int x = 0; x < nSrcW; ++x) ++anCount[anColumn[x]];

  std::array<std::vector<uint32_t>, kViewPlanes> aanSum;
  for (auto& an : aanSum) an.assign(image.nWidth, 0);
  int nRowLines = 0;
  int nOutRow = 0;
  // Turns the current row's sums into colour: each plane's sum divided by 15 times the box area
  // gives coverage from 0 to 1. Example: with K at 0 and C half covered, R = 255 x 0.5 + 0.5 =
  // 128, and G and B stay 255. The sums and line count are then cleared for the next row.
  auto EmitRow = [&]() {
    uint8_t* pOut = &image.abyRgb[static_cast<size_t>(nOutRow) * image.nWidth * 3];
    for (int ox = 0; ox < image.nWidth; ++ox) {
      const double dArea = 15.0 * anCount[ox] * nRowLines;
      double ad[kViewPlanes];
      for (int p = 0; p < kViewPlanes; ++p) ad[p] = dArea > 0 ? aanSum[p][ox] / dArea : 0.0;
      const double dPaper = 255.0 * (1.0 - ad[kViewPlaneK]);
      pOut[3 * ox + 0] = static_cast<uint8_t>(dPaper * (1.0 - ad[kViewPlaneC]) + 0.5);
      pOut[3 * ox + 1] = static_cast<uint8_t>(dPaper * (1.0 - ad[kViewPlaneM]) + 0.5);
      pOut[3 * ox + 2] = static_cast<uint8_t>(dPaper * (1.0 - ad[kViewPlaneY]) + 0.5);
    }
    for (auto& an : aanSum) std::fill(an.begin(), an.end(), 0);
    nRowLines = 0;
  };

  // Source lines map to output rows in rising order, so a row is complete once a line lands in the
  // next row.
  for (int yShown = 0; yShown < nSrcH; ++yShown) {
    const int nOut = yShown * nDpi / kStreamDpi;
    if (nOut != nOutRow) {
      EmitRow();
      nOutRow = nOut;
    }
    // A turned page holds its lines bottom to top, so reading them in reverse shows it upright.
    const int y = page.bTurned ? nSrcH - 1 - yShown : yShown;
    for (int p = 0; p < kViewPlanes; ++p) {
      const PlaneRaster& plane = page.aPlanes[p];
      // Lines that no block carried add no ink but still count in nRowLines, so they lighten the
      // average like bare paper.
      if (plane.abySent.empty() || !plane.abySent[y]) continue;
      const uint8_t* pLine = plane.abyLines.data() + static_cast<size_t>(y) * page.nLineBytes;
      std::vector<uint32_t>& anSum = aanSum[p];
      for (int x = 0; x < nSrcW; ++x) anSum[anColumn[x]] += PixelInk(pLine, page.bFine, x);
    }
    ++nRowLines;
  }
  // The last row is never closed by a change of row inside the loop; a page with no lines has no
  // row to emit.
  if (nRowLines > 0) EmitRow();
  return image;
}

int WritePng(const PreviewImage& image, const std::string& sPath, std::string* psError) {
  if (image.nWidth <= 0 || image.nHeight <= 0) {
    *psError = "nothing to draw";
    return -1;
  }
  // FilePtr closes the file on every early return; on success, release hands it to CloseOutputFile
  // instead.
  FilePtr pFile(CreateOutputFile(sPath));
  if (!pFile) {
    *psError = "cannot create " + sPath;
    return -1;
  }
  png_structp pPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop pInfo = pPng ? png_create_info_struct(pPng) : nullptr;
  if (pInfo == nullptr) {
    png_destroy_write_struct(&pPng, nullptr);
    *psError = "libpng could not start";
    return -1;
  }
  // libpng's row pointer type is not const, hence the cast.
  std::vector<png_bytep> apRows(image.nHeight);
  for (int y = 0; y < image.nHeight; ++y) {
    apRows[y] = const_cast<png_bytep>(&image.abyRgb[static_cast<size_t>(y) * image.nWidth * 3]);
  }
  // libpng reports errors by a longjmp back to here; FilePtr still owns the file and closes it on
  // return.
  if (setjmp(png_jmpbuf(pPng))) {
    png_destroy_write_struct(&pPng, &pInfo);
    *psError = "libpng failed writing " + sPath;
    return -1;
  }
  png_init_io(pPng, pFile.get());
  png_set_IHDR(pPng, pInfo, static_cast<png_uint_32>(image.nWidth),
               static_cast<png_uint_32>(image.nHeight), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(pPng, pInfo);
  png_write_image(pPng, apRows.data());
  png_write_end(pPng, nullptr);
  png_destroy_write_struct(&pPng, &pInfo);
  // The checked close catches buffered bytes that did not reach the file.
  if (CloseOutputFile(pFile.release()) != 0) {
    *psError = "cannot write " + sPath;
    return -1;
  }
  return 0;
}

int WritePlaneFiles(const PageView& page, const std::string& sDir, std::string* psError) {
  if (!page.bImage) return 0;
  const size_t nBytes = static_cast<size_t>(page.nLineBytes) * page.wHeight;
  const std::vector<uint8_t> abyBlank(nBytes, 0);
  for (int p = 0; p < kViewPlanes; ++p) {
    if (!page.bColor && p != kViewPlaneK) continue;
    const std::string sPath =
        sDir + "/page" + std::to_string(page.nNumber) + "-" + kPlaneLetters[p] + ".raw";
    FilePtr pFile(CreateOutputFile(sPath));
    if (!pFile) {
      *psError = "cannot create " + sPath;
      return -1;
    }
    // A plane that was never decoded is written as zeros, so every shown plane gets a full-size
    // file.
    const std::vector<uint8_t>& aby =
        page.aPlanes[p].abyLines.empty() ? abyBlank : page.aPlanes[p].abyLines;
    // When fwrite falls short, CloseOutputFile is skipped and FilePtr closes the file.
    if (fwrite(aby.data(), 1, nBytes, pFile.get()) != nBytes ||
        CloseOutputFile(pFile.release()) != 0) {
      *psError = "cannot write " + sPath;
      return -1;
    }
  }
  return 0;
}
