// PNG and JPEG documents: the size checked from the header, then decoded
// with libpng or libjpeg and placed on the page by PAPPL.
#include "printer_app/image_filter.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "printer_app/callback_guard.h"
#include "printer_app/raster_job.h"

namespace {

// Largest image file read (far above any image of the largest size).
constexpr size_t kMaxImageFile = size_t{1} << 30;

// Big-endian 32-bit read at nAt; the caller makes sure four bytes are there.
uint32_t ReadBe32(std::string_view s, size_t nAt) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[nAt])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[nAt + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[nAt + 2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(s[nAt + 3]));
}

uint32_t ReadBe16(std::string_view s, size_t nAt) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[nAt])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(s[nAt + 1]));
}

// Reads only the fixed PNG start: the signature, the IHDR length and type, then width at 16,
// height at 20 and colour type at 25. Offset 33 is where IHDR and its checksum end. Returns 0, or
// -1 with *psError set.
int ReadPngInfo(std::string_view sData, ImageInfo* pInfo, std::string* psError) {
  static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  if (sData.size() < 33 || sData.substr(0, 8) != kSignature || sData.substr(12, 4) != "IHDR" ||
      ReadBe32(sData, 8) != 13) {
    *psError = "not a PNG image";
    return -1;
  }
  pInfo->nWidth = ReadBe32(sData, 16);
  pInfo->nHeight = ReadBe32(sData, 20);
  const uint8_t nColourType = static_cast<uint8_t>(sData[25]);
  // Colour types with bit 2 set (2, 3, 6) count as colour, so a palette image is decoded as RGB;
  // types 0 and 4 count as grey.
  pInfo->bColour = (nColourType & 2) != 0;
  // 0 means no resolution found, which PlaceImage treats as unknown.
  pInfo->nPpi = 0;
  // The resolution chunk, if any, comes before the image data.
  size_t nAt = 33;
  // Each chunk takes 12 bytes beyond its data: length, type and checksum.
  while (nAt + 8 <= sData.size()) {
    const uint32_t nLength = ReadBe32(sData, nAt);
    const std::string_view sType = sData.substr(nAt + 4, 4);
    if (sType == "IDAT" || sType == "IEND") break;
    if (sType == "pHYs" && nLength == 9 && nAt + 17 <= sData.size()) {
      const uint32_t nX = ReadBe32(sData, nAt + 8);
      const uint32_t nY = ReadBe32(sData, nAt + 12);
      // Per metre; PAPPL rounds to whole pixels per inch.
      if (sData[nAt + 16] == 1 && nX == nY) pInfo->nPpi = static_cast<int>(nX * 0.0254 + 0.5);
      break;
    }
    // A length beyond the data ends the scan before nAt can run past it or wrap.
    if (nLength > sData.size()) break;
    nAt += 12 + static_cast<size_t>(nLength);
  }
  // A missing or unusable resolution chunk is not an error.
  return 0;
}

// True for the markers whose segment ReadJpegInfo reads as the frame header; three values inside
// the range are excluded.
bool IsFrameMarker(uint8_t nMarker) {
  return nMarker >= 0xC0 && nMarker <= 0xCF && nMarker != 0xC4 && nMarker != 0xC8 && nMarker != 0xCC;
}

int ReadJpegInfo(std::string_view sData, ImageInfo* pInfo, std::string* psError) {
  if (sData.size() < 4 || static_cast<uint8_t>(sData[0]) != 0xFF || static_cast<uint8_t>(sData[1]) != 0xD8) {
    *psError = "not a JPEG image";
    return -1;
  }
  pInfo->nPpi = 0;
  // Walks the segments after the start marker. Each begins with a marker byte pair, and most carry
  // a two-byte length that counts itself.
  size_t nAt = 2;
  while (nAt + 4 <= sData.size()) {
    if (static_cast<uint8_t>(sData[nAt]) != 0xFF) break;
    const uint8_t nMarker = static_cast<uint8_t>(sData[nAt + 1]);
    if (nMarker == 0xFF) {  // fill byte
      ++nAt;
      continue;
    }
    if (nMarker == 0x01 || (nMarker >= 0xD0 && nMarker <= 0xD7)) {  // no length
      nAt += 2;
      continue;
    }
    if (nMarker == 0xD9 || nMarker == 0xDA) break;  // end, or scan data before a frame
    const size_t nLength = ReadBe16(sData, nAt + 2);
    // A length under 2 or past the data ends the walk, which leads to the no-frame error below.
    if (nLength < 2 || nAt + 2 + nLength > sData.size()) break;
    const std::string_view sSegment = sData.substr(nAt + 4, nLength - 2);
    // The density is used only when both axes agree. Unit 1 is taken as is, and unit 2 is scaled
    // by 2.54 in integers, e.g. 118 × 254 / 100 = 299.
    if (nMarker == 0xE0 && sSegment.size() >= 12 && sSegment.substr(0, 5) == std::string_view("JFIF\0", 5)) {
      const uint8_t nUnits = static_cast<uint8_t>(sSegment[7]);
      const uint32_t nX = ReadBe16(sSegment, 8);
      const uint32_t nY = ReadBe16(sSegment, 10);
      if (nX == nY && nUnits == 1) pInfo->nPpi = static_cast<int>(nX);
      if (nX == nY && nUnits == 2) pInfo->nPpi = static_cast<int>(nX * 254 / 100);
    }
    if (IsFrameMarker(nMarker)) {
      if (sSegment.size() < 6) break;
      // Fields read from the segment: height at 1, width at 3, component count at 5. More than one
      // component counts as colour.
      pInfo->nHeight = ReadBe16(sSegment, 1);
      pInfo->nWidth = ReadBe16(sSegment, 3);
      pInfo->bColour = static_cast<uint8_t>(sSegment[5]) > 1;
      // A zero height cannot be checked against the printer's limits before decoding, so the image
      // is refused.
      if (pInfo->nHeight == 0) {
        *psError = "the JPEG image gives its height only after its data";
        return -1;
      }
      return 0;
    }
    nAt += 2 + nLength;
  }
  *psError = "the JPEG image has no readable frame header";
  return -1;
}

// Appends the whole file to *psData in 64 KiB reads, and stops with an error once the total would
// pass kMaxImageFile.
bool ReadWholeFile(const char* pszFile, std::string* psData, std::string* psError) {
  struct FileCloser {
    void operator()(FILE* pFile) const { fclose(pFile); }
  };
  std::unique_ptr<FILE, FileCloser> pFile(fopen(pszFile, "rb"));
  if (!pFile) {
    *psError = std::string("cannot open the document: ") + strerror(errno);
    return false;
  }
  char aBuffer[65536];
  size_t nGot = 0;
  while ((nGot = fread(aBuffer, 1, sizeof aBuffer, pFile.get())) > 0) {
    if (psData->size() + nGot > kMaxImageFile) {
      *psError = "the image file is larger than 1 GB";
      return false;
    }
    psData->append(aBuffer, nGot);
  }
  // fread gives 0 both at the end and on an error, and ferror tells them apart.
  if (ferror(pFile.get())) {
    *psError = std::string("cannot read the document: ") + strerror(errno);
    return false;
  }
  return true;
}

// Uses libpng's simplified API. The format is set from the header's colour flag, so libpng
// converts to 8-bit RGB or grey rows packed with no padding (row stride 0).
bool DecodePng(std::string_view sData, const ImageInfo& info, std::vector<uint8_t>* pvPixels,
               std::string* psError) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, sData.data(), sData.size())) {
    *psError = std::string("the PNG image cannot be read: ") + image.message;
    return false;
  }
  image.format = info.bColour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  // Transparent parts are laid on white paper.
  png_color background{255, 255, 255};
  // PNG_IMAGE_SIZE uses the format just set, so the buffer matches what png_image_finish_read
  // writes.
  pvPixels->resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, &background, pvPixels->data(), 0, nullptr)) {
    *psError = std::string("the PNG image cannot be read: ") + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

// Manager must stay the first member: libjpeg hands back a pointer to it, and JpegErrorExit casts
// that to the whole struct.
struct JpegError {
  jpeg_error_mgr Manager;
  jmp_buf Jump;
  char szMessage[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's exit on fatal errors: it formats the message into the struct, then jumps back
// to the setjmp in DecodeJpeg.
void JpegErrorExit(j_common_ptr pInfo) {
  JpegError* pError = reinterpret_cast<JpegError*>(pInfo->err);
  (*pInfo->err->format_message)(pInfo, pError->szMessage);
  longjmp(pError->Jump, 1);
}

// No object with a destructor lives in this frame: libjpeg leaves it by
// longjmp on an error. The pixels are the caller's.
bool DecodeJpeg(const uint8_t* pData, size_t nSize, bool bColour, std::vector<uint8_t>* pvPixels,
                char* pszError, size_t nErrorSize) {
  jpeg_decompress_struct decompress;
  JpegError error;
  decompress.err = jpeg_std_error(&error.Manager);
  error.Manager.error_exit = JpegErrorExit;
  error.szMessage[0] = '\0';
  // Reached a second time, with a nonzero value, after JpegErrorExit's longjmp; the decompressor
  // is destroyed there.
  if (setjmp(error.Jump) != 0) {
    snprintf(pszError, nErrorSize, "the JPEG image cannot be read: %s", error.szMessage);
    jpeg_destroy_decompress(&decompress);
    return false;
  }
  jpeg_create_decompress(&decompress);
  jpeg_mem_src(&decompress, pData, static_cast<unsigned long>(nSize));
  jpeg_read_header(&decompress, TRUE);
  // libjpeg converts to the colour space asked for, so the output has one or three components, as
  // bColour says.
  decompress.out_color_space = bColour ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_start_decompress(&decompress);
  const size_t nRow = static_cast<size_t>(decompress.output_width) * static_cast<size_t>(decompress.output_components);
  pvPixels->resize(nRow * decompress.output_height);
  // One scanline per call, each written at its own row offset in the caller's buffer.
  while (decompress.output_scanline < decompress.output_height) {
    JSAMPROW pRow = pvPixels->data() + nRow * decompress.output_scanline;
    jpeg_read_scanlines(&decompress, &pRow, 1);
  }
  jpeg_finish_decompress(&decompress);
  jpeg_destroy_decompress(&decompress);
  return true;
}

struct OptionsDeleter {
  void operator()(pappl_pr_options_t* pOptions) const { papplJobDeletePrintOptions(pOptions); }
};

// Logs, sets the job's message and reason, and returns false so callers can return its result.
bool RefuseImage(pappl_job_t* pJob, pappl_jreason_t reason, const std::string& sMessage) {
  papplLogJob(pJob, PAPPL_LOGLEVEL_ERROR, "%s", sMessage.c_str());
  papplJobSetMessage(pJob, "%s", sMessage.c_str());
  papplJobSetReasons(pJob, reason, PAPPL_JREASON_NONE);
  return false;
}

// Reads the whole file, parses its header, checks the size against the printer, decodes, checks
// the pixel count, then hands the pixels to PAPPL. Unreadable data is refused with a format error,
// sizes the printer cannot take as unprintable.
bool PrintImageBody(pappl_job_t* pJob, pappl_device_t* pDevice) {
  if (papplJobIsCanceled(pJob)) return false;
  const char* pszFile = JobDocumentOrCancel(pJob);
  if (pszFile == nullptr) return false;
  const char* pszFormat = papplJobGetFormat(pJob);
  if (pszFormat == nullptr) return RefuseImage(pJob, PAPPL_JREASON_ABORTED_BY_SYSTEM, "The job has no format");
  // Any format other than image/png is read as JPEG.
  const ImageKind kind = strcmp(pszFormat, "image/png") == 0 ? ImageKind::Png : ImageKind::Jpeg;
  std::string sData;
  std::string sError;
  ImageInfo info;
  if (!ReadWholeFile(pszFile, &sData, &sError) || ReadImageInfo(sData, kind, &info, &sError) != 0) {
    return RefuseImage(pJob, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, "The image cannot be printed: " + sError);
  }
  papplLogJob(pJob, PAPPL_LOGLEVEL_INFO, "The image is %u x %u pixels, %s, %d pixels per inch",
              info.nWidth, info.nHeight, info.bColour ? "colour" : "grey", info.nPpi);
  std::unique_ptr<pappl_pr_options_t, OptionsDeleter> pOptions(
      papplJobCreatePrintOptions(pJob, 1, info.bColour));
  if (!pOptions) return RefuseImage(pJob, PAPPL_JREASON_ABORTED_BY_SYSTEM, "Cannot set up the job's options");
  int nMaxWidth = 0;
  int nMaxHeight = 0;
  // The pixel and byte limits come from the system that owns the job's printer.
  const size_t nMaxBytes = papplSystemGetMaxImageSize(papplPrinterGetSystem(papplJobGetPrinter(pJob)), &nMaxWidth, &nMaxHeight);
  sError = CheckImageSize(info, *pOptions, nMaxWidth, nMaxHeight, nMaxBytes);
  if (!sError.empty()) return RefuseImage(pJob, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, sError);

  std::vector<uint8_t> vPixels;
  if (kind == ImageKind::Png) {
    if (!DecodePng(sData, info, &vPixels, &sError)) {
      return RefuseImage(pJob, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, "The image cannot be printed: " + sError);
    }
  } else {
    char szError[JMSG_LENGTH_MAX + 64] = "";
    if (!DecodeJpeg(reinterpret_cast<const uint8_t*>(sData.data()), sData.size(), info.bColour, &vPixels,
                    szError, sizeof szError)) {
      return RefuseImage(pJob, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR,
                         std::string("The image cannot be printed: ") + szError);
    }
  }
  const int nDepth = info.bColour ? 3 : 1;
  // The checked sizes came from the parsed header and the pixels from the decoder. They must agree
  // before PAPPL reads nWidth × nHeight × depth bytes.
  if (vPixels.size() != static_cast<size_t>(info.nWidth) * info.nHeight * static_cast<size_t>(nDepth)) {
    return RefuseImage(pJob, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR,
                       "The image cannot be printed: its pixels do not match its header");
  }
  // The file's bytes are released before printing, so only the pixels stay in memory.
  sData.clear();
  sData.shrink_to_fit();
  if (papplJobIsCanceled(pJob)) return false;
  // The last argument asks PAPPL for smoothing on JPEG images only.
  return papplJobFilterImage(pJob, pDevice, pOptions.get(), vPixels.data(), static_cast<int>(info.nWidth),
                             static_cast<int>(info.nHeight), nDepth, info.nPpi, kind == ImageKind::Jpeg);
}

}  // namespace

int ReadImageInfo(std::string_view sData, ImageKind kind, ImageInfo* pInfo, std::string* psError) {
  return kind == ImageKind::Png ? ReadPngInfo(sData, pInfo, psError) : ReadJpegInfo(sData, pInfo, psError);
}

// Predicts the printed size in printer pixels the way PAPPL places an image, so that
// CheckImageSize can refuse placements PAPPL cannot step through.
PlacedSize PlaceImage(const ImageInfo& info, const pappl_pr_options_t& options) {
  const int64_t nResX = options.printer_resolution[0];
  const int64_t nResY = options.printer_resolution[1];
  const int64_t nPageWidth = options.header.cupsWidth;
  const int64_t nPageHeight = options.header.cupsHeight;
  pappl_scaling_t scaling = options.print_scaling;
  int64_t nAreaWidth = nPageWidth;
  int64_t nAreaHeight = nPageHeight;
  if (scaling != PAPPL_SCALING_FILL) {
    // Margins are in hundredths of millimetres, 2540 per inch: e.g. 635 + 635 at 600 dpi removes
    // 1270 × 600 / 2540 = 300 pixels. Only fill scaling uses the whole page.
    nAreaWidth -= (options.media.left_margin + options.media.right_margin) * nResX / 2540;
    nAreaHeight -= (options.media.bottom_margin + options.media.top_margin) * nResY / 2540;
  }
  ipp_orient_t orientation = options.orientation_requested;
  // With no orientation asked for, an image wider than tall on a portrait page is turned, e.g.
  // 3000 × 2000 pixels on an upright sheet.
  if (orientation == IPP_ORIENT_NONE) {
    orientation = info.nWidth > info.nHeight && nPageWidth < nPageHeight ? IPP_ORIENT_LANDSCAPE
                                                                           : IPP_ORIENT_PORTRAIT;
  }
  const bool bTurned = orientation == IPP_ORIENT_LANDSCAPE || orientation == IPP_ORIENT_REVERSE_LANDSCAPE;
  const int64_t nImageWidth = bTurned ? info.nHeight : info.nWidth;
  const int64_t nImageHeight = bTurned ? info.nWidth : info.nHeight;
  int64_t nPpi = info.nPpi;
  // The auto modes print at the image's own resolution when it fits. Otherwise auto fills when the
  // media has no margins and fits when it does, while auto-fit always fits. An unknown resolution
  // counts as too large.
  if (scaling == PAPPL_SCALING_AUTO || scaling == PAPPL_SCALING_AUTO_FIT) {
    const bool bTooLarge = nPpi <= 0 || nImageWidth * nResX / nPpi > nAreaWidth ||
                           nImageHeight * nResY / nPpi > nAreaHeight;
    const bool bNoMargins = options.media.bottom_margin == 0 && options.media.left_margin == 0 &&
                            options.media.right_margin == 0 && options.media.top_margin == 0;
    if (!bTooLarge) {
      scaling = PAPPL_SCALING_NONE;
    } else {
      scaling = scaling == PAPPL_SCALING_AUTO && bNoMargins ? PAPPL_SCALING_FILL : PAPPL_SCALING_FIT;
    }
  } else if (scaling == PAPPL_SCALING_NONE && nPpi <= 0) {
    // No scaling with an unknown resolution assumes 200 pixels per inch.
    nPpi = 200;
  }
  PlacedSize size;
  if (scaling == PAPPL_SCALING_NONE) {
    // E.g. 1200 pixels at 300 ppi on a 600 dpi printer: 1200 × 600 / 300 = 2400 printer pixels.
    size.nWidth = nImageWidth * nResX / nPpi;
    size.nHeight = nImageHeight * nResY / nPpi;
    return size;
  }
  // Integer steps as PAPPL takes them: the second side from the first.
  size.nWidth = nAreaWidth;
  // The height follows the area width; fit shrinks it to the area height when it is over, fill
  // grows it when it is short, and the width then follows.
  size.nHeight = nImageWidth > 0 ? size.nWidth * nImageHeight / nImageWidth : 0;
  // E.g. area 4800 × 6600, image 1000 × 2000: width 4800 gives height 9600, over 6600 under fit,
  // so height 6600 and width 6600 × 1000 / 2000 = 3300.
  if ((size.nHeight > nAreaHeight && scaling == PAPPL_SCALING_FIT) ||
      (size.nHeight < nAreaHeight && scaling == PAPPL_SCALING_FILL)) {
    size.nHeight = nAreaHeight;
    size.nWidth = nImageHeight > 0 ? size.nHeight * nImageWidth / nImageHeight : 0;
  }
  return size;
}

// Empty when printable, else the message. The header sizes and decoded bytes are checked before
// the placement is worked out.
std::string CheckImageSize(const ImageInfo& info, const pappl_pr_options_t& options, int nMaxWidth,
                           int nMaxHeight, size_t nMaxBytes) {
  const std::string sSize = "The image is " + std::to_string(info.nWidth) + " x " +
                            std::to_string(info.nHeight) + " pixels";
  if (info.nWidth == 0 || info.nHeight == 0) return sSize + ": it has no pixel";
  if (info.nWidth > static_cast<uint32_t>(nMaxWidth) || info.nHeight > static_cast<uint32_t>(nMaxHeight)) {
    return sSize + "; the printer takes at most " + std::to_string(nMaxWidth) + " x " +
           std::to_string(nMaxHeight);
  }
  const uint64_t nBytes = static_cast<uint64_t>(info.nWidth) * info.nHeight * (info.bColour ? 3 : 1);
  if (nBytes > nMaxBytes) {
    // Whole megabytes, rounded down.
    return sSize + "; the printer takes images of at most " + std::to_string(nMaxBytes / 1048576) +
           " MB decoded";
  }
  const PlacedSize placed = PlaceImage(info, options);
  const std::string sPlaced = std::to_string(placed.nWidth) + " x " + std::to_string(placed.nHeight);
  if (placed.nWidth < 1 || placed.nHeight < 1) {
    return sSize + ": on this page one of its sides would be less than one printer pixel (" + sPlaced + ")";
  }
  // PAPPL steps through the image in int: a placed side times an image
  // side must stay within it (a thin image filling the page does not).
  const int64_t nLongSide = std::max(info.nWidth, info.nHeight);
  // E.g. a 20000 × 10 image spread over 120000 printer pixels: 120000 × 20000 = 2.4e9, above
  // INT32_MAX (2147483647).
  if (std::max(placed.nWidth, placed.nHeight) * nLongSide > INT32_MAX) {
    return sSize + ": on this page it would be " + sPlaced +
           " printer pixels, far beyond the sheet; print it fitted to the page";
  }
  return std::string();
}

// An exception in the body becomes a failed job through GuardJobCallback.
bool PrintImage(pappl_job_t* pJob, pappl_device_t* pDevice, void* /*pData*/) {
  return GuardJobCallback(pJob, "image filter", [&] { return PrintImageBody(pJob, pDevice); });
}
