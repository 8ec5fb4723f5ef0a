// A PNG file read whole as 8-bit RGB, for the test tools that compare
// renderings.
#pragma once

#include <png.h>

#include <vector>

// Reads the file at pszPath: false when it cannot be read as a PNG.
inline bool ReadPngRgb(const char* pszPath, png_uint_32* pnWidth, png_uint_32* pnHeight,
                       std::vector<png_byte>* pvRgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, pszPath)) return false;
  image.format = PNG_FORMAT_RGB;
  pvRgb->resize(PNG_IMAGE_SIZE(image));
  *pnWidth = image.width;
  *pnHeight = image.height;
  const int bOk = png_image_finish_read(&image, nullptr, pvRgb->data(), 0, nullptr);
  png_image_free(&image);
  return bOk != 0;
}
