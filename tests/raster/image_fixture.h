// A hand-built job for the image stream tests: the ImageJob with its work
// area, the stream, a colour table whose every node holds one CMYK value, a
// black value, a mono table K = 255 - gray, and a dither set whose patterns
// make the plane bits easy to predict. Plus a parser of the stream's output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster/coded_image.h"
#include "raster/image_job.h"
#include "raster/image_stream.h"
#include "halftone/dither_set.h"

namespace qxtest {

// Pixels of a test image.
struct Rgb {
  uint8_t r, g, b;
};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};        // gives the black values byBlackC..K
constexpr Rgb kTinted{40, 120, 200};  // gives the colour table's node value

// An RGB image, line by line.
struct RgbImage {
  int nWidth = 0;
  int nLines = 0;
  std::vector<uint8_t> abyPixels;

  RgbImage(int nW, int nH, Rgb fill = kWhite);
  void Set(int x, int y, Rgb px);
  void FillLine(int y, Rgb px);
};

// One ReadImage as the stream wrote it.
struct BlockOut {
  uint16_t wStartLine = 0;
  uint16_t wBlockHeight = 0;
  uint16_t wPlane = 0;
  bool bLongPrefix = false;      // FA (true) or FB (false)
  std::string sData;             // the block bytes
};

// Parsed output of an image.
struct ImageOut {
  std::string sHeader;           // bytes before the first ReadImage list
  std::vector<BlockOut> aBlocks;
  std::string sError;            // empty when the stream parsed cleanly
};

// Splits the output into the image header (everything up to and including
// BeginImage, when present) and the ReadImage blocks; checks the attribute
// lists' exact form. Sets sError on anything unexpected.
ImageOut ParseImageOutput(const std::string& sBytes);

// Checks a block's own structure: header, record lengths (both copies),
// padding, terminator, checksum. Returns "" or a description of the fault.
// Fills apRecords with the coded data of each record.
std::string CheckBlock(const std::string& sBlock, std::vector<std::string>* pRecords);

// What BeginStreamImage (or BeginStreamKeep) and EndStreamImage returned.
struct StreamStatus {
  int nBegin = 0;
  int nEnd = 0;
};

class StreamJob {
 public:
  // bColor 1: colour table nodes = (C, M, Y, K) of abyNode, black = abyBlack.
  // Dither patterns: normal class, a level of 128 or more sets the pixel's bit
  // (level 1 or more when bAnyLevelInks); fine class, the 4-bit cell is
  // level / 16.
  StreamJob(bool bColor, bool bFine, const uint8_t abyNode[4], const uint8_t abyBlack[4],
            bool bAnyLevelInks = true, int nThreads = 1);
  ~StreamJob();
  StreamJob(const StreamJob&) = delete;
  StreamJob& operator=(const StreamJob&) = delete;

  ImageJob& Image() { return m_Image; }
  ImageStream& Stream() { return m_Stream; }

  // Streams the image as a page does, top line first in groups of
  // kStreamGroupLines lines, its first line at page line nFirstLine, and
  // returns the captured output.
  std::string Run(const RgbImage& image, int nFirstLine, StreamStatus* pStatus = nullptr);
  // Codes the image as a page kept for later is coded, each line at the
  // page line it has when sent bottom to top (bBottomUp) or top to bottom,
  // then sends the kept lines; returns the output of the sending.
  std::string RunKept(const RgbImage& image, bool bBottomUp, StreamStatus* pStatus = nullptr);

 private:
  ImageJob m_Image{};
  std::vector<uint8_t> m_abyWorkArea;
  std::vector<uint8_t> m_abyColorTable;
  std::vector<std::vector<uint8_t>> m_aabyLevels;
  DitherSet m_Dither{};
  ImageStream m_Stream;
};

}  // namespace qxtest
