// png_place_check PREVIEW.png REFERENCE.png DX DY TOLERANCE MAX_ERROR: where a
// job's preview (the printer's imaging area) lies on a rendering of the
// sheet, and whether anything of the sheet is missing from it.
//
// The preview is expected from (DX, DY) on the reference. Every offset
// within 3 x TOLERANCE pixels of it is tried; the one of least mean error
// is where the preview lies. Then the reference's ink (pixels well away
// from white) inside the preview's area must be in the preview: a pixel of
// ink with no ink in the preview within 2 pixels is missing. Prints
//   offset X Y (DX+x, DY+y pixels off), mean error E, missing M of N ink pixels
// and exits 0 when the offset is within TOLERANCE pixels each way, the mean
// error at most MAX_ERROR and at most 0.5 % of the ink missing; 1 when not;
// 2 when an image cannot be read or the preview does not fit.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/common/png_rgb.h"

namespace {

struct Image {
  int nWidth = 0;
  int nHeight = 0;
  std::vector<png_byte> vRgb;
  const png_byte* Pixel(int x, int y) const {
    return &vRgb[(static_cast<size_t>(y) * static_cast<size_t>(nWidth) + static_cast<size_t>(x)) * 3];
  }
};

bool ReadPng(const char* pszPath, Image* pImage) {
  png_uint_32 nWidth = 0;
  png_uint_32 nHeight = 0;
  if (!ReadPngRgb(pszPath, &nWidth, &nHeight, &pImage->vRgb)) return false;
  pImage->nWidth = static_cast<int>(nWidth);
  pImage->nHeight = static_cast<int>(nHeight);
  return true;
}

// How far a pixel is from white: the largest of its three deficits.
int Ink(const png_byte* pPixel) {
  int nInk = 0;
  for (int c = 0; c < 3; ++c) nInk = std::max(nInk, 255 - static_cast<int>(pPixel[c]));
  return nInk;
}

// The preview's overlap with the reference with the preview from (nX, nY).
struct Overlap {
  int nX0, nY0, nX1, nY1;  // preview pixels
};

Overlap OverlapAt(const Image& preview, const Image& reference, int nX, int nY) {
  Overlap o;
  o.nX0 = std::max(0, -nX);
  o.nY0 = std::max(0, -nY);
  o.nX1 = std::min(preview.nWidth, reference.nWidth - nX);
  o.nY1 = std::min(preview.nHeight, reference.nHeight - nY);
  return o;
}

double MeanError(const Image& preview, const Image& reference, int nX, int nY) {
  const Overlap o = OverlapAt(preview, reference, nX, nY);
  if (o.nX1 <= o.nX0 || o.nY1 <= o.nY0) return 1e9;
  double dSum = 0;
  for (int y = o.nY0; y < o.nY1; ++y) {
    const png_byte* pA = preview.Pixel(o.nX0, y);
    const png_byte* pB = reference.Pixel(o.nX0 + nX, y + nY);
    for (int i = 0; i < (o.nX1 - o.nX0) * 3; ++i) dSum += std::abs(pA[i] - pB[i]);
  }
  return dSum / (static_cast<double>(o.nX1 - o.nX0) * (o.nY1 - o.nY0) * 3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    fprintf(stderr, "usage: png_place_check PREVIEW.png REFERENCE.png DX DY TOLERANCE MAX_ERROR\n");
    return 2;
  }
  Image preview, reference;
  if (!ReadPng(argv[1], &preview) || !ReadPng(argv[2], &reference)) {
    fprintf(stderr, "png_place_check: cannot read %s or %s\n", argv[1], argv[2]);
    return 2;
  }
  const int nDx = atoi(argv[3]);
  const int nDy = atoi(argv[4]);
  const int nTolerance = atoi(argv[5]);
  const double dMaxError = atof(argv[6]);
  if (nDx < 0 || nDy < 0 || nTolerance < 0 || preview.nWidth > reference.nWidth - nDx + 3 ||
      preview.nHeight > reference.nHeight - nDy + 3) {
    fprintf(stderr, "png_place_check: %dx%d does not fit on %dx%d from %d,%d\n", preview.nWidth,
            preview.nHeight, reference.nWidth, reference.nHeight, nDx, nDy);
    return 2;
  }
  const int nSearch = 3 * nTolerance;
  int nBestX = nDx, nBestY = nDy;
  double dBest = MeanError(preview, reference, nDx, nDy);
  for (int y = nDy - nSearch; y <= nDy + nSearch; ++y) {
    for (int x = nDx - nSearch; x <= nDx + nSearch; ++x) {
      const double dError = MeanError(preview, reference, x, y);
      if (dError < dBest) {
        dBest = dError;
        nBestX = x;
        nBestY = y;
      }
    }
  }
  // Ink of the reference inside the preview's area that the preview lacks.
  constexpr int kInk = 96;       // a pixel this far from white is ink
  constexpr int kSomeInk = 32;   // the preview has some ink there
  constexpr int kReach = 2;
  const Overlap o = OverlapAt(preview, reference, nBestX, nBestY);
  long nInk = 0, nMissing = 0;
  for (int y = o.nY0; y < o.nY1; ++y) {
    for (int x = o.nX0; x < o.nX1; ++x) {
      if (Ink(reference.Pixel(x + nBestX, y + nBestY)) < kInk) continue;
      ++nInk;
      bool bFound = false;
      for (int v = std::max(0, y - kReach); !bFound && v <= std::min(preview.nHeight - 1, y + kReach); ++v) {
        for (int u = std::max(0, x - kReach); !bFound && u <= std::min(preview.nWidth - 1, x + kReach); ++u) {
          bFound = Ink(preview.Pixel(u, v)) >= kSomeInk;
        }
      }
      if (!bFound) ++nMissing;
    }
  }
  printf("offset %d %d (%+d%+d pixels off), mean error %.2f, missing %ld of %ld ink pixels\n",
         nBestX, nBestY, nBestX - nDx, nBestY - nDy, dBest, nMissing, nInk);
  const bool bPlaced = std::abs(nBestX - nDx) <= nTolerance && std::abs(nBestY - nDy) <= nTolerance;
  const bool bWhole = nInk > 0 && nMissing * 200 <= nInk;
  return bPlaced && bWhole && dBest <= dMaxError ? 0 : 1;
}
