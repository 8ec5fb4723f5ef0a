// Pictures of a decoded page: a downscaled simulated CMYK print on white
// paper (PNG), and the raw plane lines for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/jobview/job_reader.h"

// A downscaled RGB picture, 3 bytes per pixel, rows top to bottom.
struct PreviewImage {
  int nWidth = 0;
  int nHeight = 0;
  std::vector<uint8_t> abyRgb;
};

// Renders the page's image at nDpi (the stream is 600 dpi): each output
// pixel is the box average of the ink of every plane, printed on white with
// R = 255 (1 - C)(1 - K), G = 255 (1 - M)(1 - K), B = 255 (1 - Y)(1 - K).
// A turned page (lines sent bottom to top) is shown the right way up.
PreviewImage RenderPreview(const PageView& page, int nDpi);

// Writes the picture as an 8-bit RGB PNG, always to a newly created file (see
// CreateOutputFile). Returns 0, or -1 with *psError set.
int WritePng(const PreviewImage& image, const std::string& sPath, std::string* psError);

// Writes DIR/page<N>-<K|C|M|Y>.raw for every plane of the image (K only in
// a monochrome image): nLineBytes bytes per line, all lines in stream order,
// fine planes level-reduced, each to a newly created file. Returns 0, or -1
// with *psError set.
int WritePlaneFiles(const PageView& page, const std::string& sDir, std::string* psError);
