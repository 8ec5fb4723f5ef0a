// PNG and JPEG documents. PAPPL's own image path divides by a scaled side
// that comes out as zero for a long thin image, and its PNG reader loops on
// an image it refuses; the application takes both formats itself: the
// image's size is read from its header and checked before a pixel is
// decoded, then the image is decoded here and placed on the page by
// papplJobFilterImage, which calls the raster callbacks.
#pragma once

#include <pappl/pappl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The format of the printer stream the drivers make (FillDriverData's): a
// filter to it comes before PAPPL's filters to PWG raster.
constexpr const char* kDriverStreamFormat = "application/vnd.quentax-pclxl";

enum class ImageKind { Png, Jpeg };

struct ImageInfo {
  uint32_t nWidth = 0;
  uint32_t nHeight = 0;
  bool bColour = false;
  int nPpi = 0;  // pixels per inch, 0 when unknown or not the same both ways
};

// Reads the size from the start of the file (the PNG header chunk, or the
// JPEG frame header after any number of other segments): 0, or -1 with
// *psError set when the data is not a readable image of that kind.
int ReadImageInfo(std::string_view sData, ImageKind kind, ImageInfo* pInfo, std::string* psError);

// What the page makes of the image: the size PAPPL's image placement gives
// it in printer pixels, following its rules for orientation, scaling and
// the image's own resolution.
struct PlacedSize {
  int64_t nWidth = 0;
  int64_t nHeight = 0;
};
PlacedSize PlaceImage(const ImageInfo& info, const pappl_pr_options_t& options);

// Empty when the image can be printed, else why not: a side above the
// largest image (nMaxWidth x nMaxHeight), more bytes than nMaxBytes, or a
// side that would be less than one pixel on the page.
std::string CheckImageSize(const ImageInfo& info, const pappl_pr_options_t& options,
                           int nMaxWidth, int nMaxHeight, size_t nMaxBytes);

// The MIME filter callback for image/png and image/jpeg.
bool PrintImage(pappl_job_t* pJob, pappl_device_t* pDevice, void* pData);
