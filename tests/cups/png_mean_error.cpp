// png_mean_error A.png B.png MAX [DX DY]: the mean absolute difference of the
// RGB samples of A and of B from (DX, DY) on (A lies on B there), over the
// area both cover, printed; exit 0 when it is at most MAX, 1 when above, 2
// when an image cannot be read or A does not fit on B within 3 pixels.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/common/png_rgb.h"

namespace {

struct Image {
  png_uint_32 nWidth = 0;
  png_uint_32 nHeight = 0;
  std::vector<png_byte> vRgb;
};

bool ReadPng(const char* pszPath, Image* pImage) {
  return ReadPngRgb(pszPath, &pImage->nWidth, &pImage->nHeight, &pImage->vRgb);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6) {
    fprintf(stderr, "usage: png_mean_error A.png B.png MAX [DX DY]\n");
    return 2;
  }
  const png_uint_32 nDx = argc == 6 ? static_cast<png_uint_32>(atoi(argv[4])) : 0;
  const png_uint_32 nDy = argc == 6 ? static_cast<png_uint_32>(atoi(argv[5])) : 0;
  Image a, b;
  if (!ReadPng(argv[1], &a) || !ReadPng(argv[2], &b)) {
    fprintf(stderr, "png_mean_error: cannot read %s or %s\n", argv[1], argv[2]);
    return 2;
  }
  if (nDx >= b.nWidth || nDy >= b.nHeight || a.nWidth > b.nWidth - nDx + 3 ||
      a.nHeight > b.nHeight - nDy + 3) {
    fprintf(stderr, "png_mean_error: %ux%u does not fit on %ux%u from %u,%u\n", a.nWidth,
            a.nHeight, b.nWidth, b.nHeight, nDx, nDy);
    return 2;
  }
  const png_uint_32 nWidth = a.nWidth < b.nWidth - nDx ? a.nWidth : b.nWidth - nDx;
  const png_uint_32 nHeight = a.nHeight < b.nHeight - nDy ? a.nHeight : b.nHeight - nDy;
  double dSum = 0;
  for (png_uint_32 y = 0; y < nHeight; ++y) {
    for (png_uint_32 x = 0; x < nWidth * 3; ++x) {
      dSum += std::abs(static_cast<int>(a.vRgb[(static_cast<size_t>(y) * a.nWidth * 3) + x]) -
                       static_cast<int>(b.vRgb[(static_cast<size_t>(y + nDy) * b.nWidth + nDx) * 3 + x]));
    }
  }
  const double dMean = dSum / (static_cast<double>(nWidth) * nHeight * 3);
  printf("%.2f\n", dMean);
  return dMean <= atof(argv[3]) ? 0 : 1;
}
