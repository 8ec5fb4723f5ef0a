// Hand-built job and output parser for the image stream tests.
#include "tests/raster/image_fixture.h"

#include "pclxl/pclxl_sink.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "raster/raster_limits.h"
#include "tests/common/capture_output.h"

namespace qxtest {

namespace {

// Each node takes eight bytes, so the colour table is kTableNodes * 8 bytes long.
constexpr int kTableNodes = 4913;
constexpr int kMonoTableSize = 256;

// Low byte first: bytes 34 12 give 0x1234; i + 1 must lie inside s.
uint16_t Little16(const std::string& s, size_t i) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[i]) | static_cast<uint8_t>(s[i + 1]) << 8);
}

// High byte first: bytes 12 34 give 0x1234. It returns 32 bits so that two halves can be joined by
// shifting one of them left by 16.
uint32_t Big16(const std::string& s, size_t i) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[i]) << 8 | static_cast<uint8_t>(s[i + 1]));
}

// Reads "C1 lo hi F8 id" at *pi; false when the bytes differ.
bool ReadUInt16Attr(const std::string& s, size_t* pi, uint8_t byId, uint16_t* pw) {
  // All five bytes are checked before any is read; on a mismatch *pi and *pw stay unchanged.
  size_t i = *pi;
  if (i + 5 > s.size() || static_cast<uint8_t>(s[i]) != 0xC1 ||
      static_cast<uint8_t>(s[i + 3]) != 0xF8 || static_cast<uint8_t>(s[i + 4]) != byId) {
    return false;
  }
  *pw = Little16(s, i + 1);
  *pi = i + 5;
  return true;
}

}  // namespace

// Three bytes per pixel, R G B, with unpadded lines: 331 by 700 takes 695,100 bytes. The size is
// computed in size_t to avoid int overflow.
RgbImage::RgbImage(int nW, int nH, Rgb fill) : nWidth(nW), nLines(nH) {
  abyPixels.resize(static_cast<size_t>(nW) * nH * 3);
  for (int y = 0; y < nH; ++y) FillLine(y, fill);
}

void RgbImage::Set(int x, int y, Rgb px) {
  // There is no bounds check. Pixel (2, 1) of a 4-wide image starts at byte (1 * 4 + 2) * 3 = 18.
  uint8_t* p = &abyPixels[(static_cast<size_t>(y) * nWidth + x) * 3];
  p[0] = px.r;
  p[1] = px.g;
  p[2] = px.b;
}

void RgbImage::FillLine(int y, Rgb px) {
  for (int x = 0; x < nWidth; ++x) Set(x, y, px);
}

// Each block is a start-line attribute, a height attribute, the bytes C0 01 F8 65, a plane
// attribute, operator B1, a length prefix and the data. Parsing stops at the first deviation and
// keeps the blocks already read.
ImageOut ParseImageOutput(const std::string& s) {
  ImageOut out;
  size_t i = 0;
  // An image header starts with ColorMapping and ends with PageCopies and
  // BeginImage.
  if (s.compare(0, 4, std::string("\xC0\x00\xF8\x64", 4)) == 0) {
    const size_t nEnd = s.find(std::string("\xF8\x31\xB0", 3));
    if (nEnd == std::string::npos) {
      out.sError = "image header without PageCopies and BeginImage";
      return out;
    }
    out.sHeader = s.substr(0, nEnd + 3);
    i = nEnd + 3;
  }
  while (i < s.size()) {
    BlockOut block;
    if (!ReadUInt16Attr(s, &i, 0x6D, &block.wStartLine) ||
        !ReadUInt16Attr(s, &i, 0x63, &block.wBlockHeight) || i + 5 > s.size() ||
        s.compare(i, 4, std::string("\xC0\x01\xF8\x65", 4)) != 0) {
      out.sError = "bad ReadImage attributes at offset " + std::to_string(i);
      return out;
    }
    i += 4;
    if (!ReadUInt16Attr(s, &i, 0x81, &block.wPlane) || i + 2 > s.size() ||
        static_cast<uint8_t>(s[i]) != 0xB1) {
      out.sError = "bad plane attribute or operator at offset " + std::to_string(i);
      return out;
    }
    ++i;
    uint32_t nLength = 0;
    // s[i] is in range because i + 2 bytes were checked above; FB carries a one-byte length, so it
    // covers at most 255 bytes.
    if (static_cast<uint8_t>(s[i]) == 0xFB) {
      nLength = static_cast<uint8_t>(s[i + 1]);
      i += 2;
    } else if (static_cast<uint8_t>(s[i]) == 0xFA && i + 5 <= s.size()) {
      // Lowest byte first: FA 10 01 00 00 gives 272.
      nLength = static_cast<uint32_t>(Little16(s, i + 1)) | static_cast<uint32_t>(Little16(s, i + 3)) << 16;
      block.bLongPrefix = true;
      i += 5;
    } else {
      out.sError = "bad embedded data prefix at offset " + std::to_string(i);
      return out;
    }
    if (i + nLength > s.size()) {
      out.sError = "block runs past the output at offset " + std::to_string(i);
      return out;
    }
    block.sData = s.substr(i, nLength);
    i += nLength;
    out.aBlocks.push_back(block);
  }
  return out;
}

// Layout: a 14-byte header, then records from offset 14, then a 3-byte trailer that starts 00 00.
// In the header, bytes 0, 12 and 13 are zero, the record count is at 6 and the total length is at
// 8 to 11, big-endian. A block with no records is 17 bytes. The text of the first failing check is
// returned.
std::string CheckBlock(const std::string& s, std::vector<std::string>* pRecords) {
  if (s.size() < 17) return "block shorter than header and trailer";
  uint8_t bySum = 0;
  // The uint8_t wrap makes this a sum mod 256, which must come to 0 over the whole block.
  for (char ch : s) bySum = static_cast<uint8_t>(bySum + static_cast<uint8_t>(ch));
  if (bySum != 0) return "checksum does not make the sum 0";
  const uint32_t nLength = Big16(s, 8) << 16 | Big16(s, 10);
  if (nLength != s.size()) return "length field " + std::to_string(nLength);
  if (s[0] != 0 || s[12] != 0 || s[13] != 0) return "non-zero reserved header byte";
  if (s[s.size() - 3] != 0 || s[s.size() - 2] != 0) return "terminator not 00 00";
  const uint32_t nCount = Big16(s, 6);
  size_t i = 14;
  for (uint32_t r = 0; r < nCount; ++r) {
    if (i + 2 > s.size() - 3) return "record " + std::to_string(r) + " past the end";
    const uint32_t n = Big16(s, i);
    // Data is zero-padded to a multiple of four and followed by a copy of its length: n = 5 pads
    // to 8, so the record takes 2 + 8 + 2 = 12 bytes.
    const size_t nPadded = (n + 3) / 4 * 4;
    if (i + 2 + nPadded + 2 > s.size() - 3) return "record " + std::to_string(r) + " too long";
    for (size_t k = n; k < nPadded; ++k) {
      if (s[i + 2 + k] != 0) return "non-zero padding in record " + std::to_string(r);
    }
    if (Big16(s, i + 2 + nPadded) != n) return "length copies differ in record " + std::to_string(r);
    // Records are appended without clearing, so those of a block that fails later stay in the
    // vector; a null pointer only skips collecting.
    if (pRecords) pRecords->push_back(s.substr(i + 2, n));
    i += nPadded + 4;
  }
  // The records must end exactly where the trailer begins.
  if (i != s.size() - 3) return "records do not fill the block";
  return "";
}

// Both arrays are in K, C, M, Y order: element 0 feeds K. The job receives pointers into this
// object's vectors, so they must stay alive while the job is used.
StreamJob::StreamJob(bool bColor, bool bFine, const uint8_t abyNode[4], const uint8_t abyBlack[4],
                     bool bAnyLevelInks, int nThreads) {
  m_abyWorkArea.assign(kBlockAreaSize, 0);
  m_Image.pBlockArea = m_abyWorkArea.data();
  m_Image.Color.bColor = bColor ? 1 : 0;
  m_Image.Color.bFineClass = bFine ? 1 : 0;
  m_Image.Color.nMatchingMode =
      static_cast<uint16_t>(bColor ? MatchingMode::Normal : MatchingMode::None);
  m_Image.Color.bTableLoaded = 1;
  m_Image.nSourceLines = 100;
  m_Image.Color.byBlackC = abyBlack[1];
  m_Image.Color.byBlackM = abyBlack[2];
  m_Image.Color.byBlackY = abyBlack[3];
  m_Image.Color.byBlackK = abyBlack[0];
  if (bColor) {
    // Nodes are C, M, Y, K 16-bit words; every node the same value.
    m_abyColorTable.assign(kTableNodes * 8, 0);
    // Only bytes 0, 2, 4 and 6 of each node are set, to C, M, Y and K; bytes 1, 3, 5 and 7 stay 0.
    for (int n = 0; n < kTableNodes; ++n) {
      m_abyColorTable[n * 8 + 0] = abyNode[1];
      m_abyColorTable[n * 8 + 2] = abyNode[2];
      m_abyColorTable[n * 8 + 4] = abyNode[3];
      m_abyColorTable[n * 8 + 6] = abyNode[0];
    }
  } else {
    m_abyColorTable.resize(kMonoTableSize);
    for (int n = 0; n < kMonoTableSize; ++n) m_abyColorTable[n] = static_cast<uint8_t>(n);
  }
  m_Image.Color.pColorTable = m_abyColorTable.data();

  // One-row tiles of 8 pixels (normal) or one cell (fine).
  m_Dither.byMode = bFine ? kModeFine : kModeNormal;
  m_Dither.bColor = bColor ? 1 : 0;
  m_Dither.bStatic = 1;
  // One table is shared by every plane. In fine class it holds v / 16, so 200 gives 12. In normal
  // class it holds 0xFF or 0, with a threshold of 1 when bAnyLevelInks and 128 otherwise, so 100
  // inks only in the first case.
  m_aabyLevels.assign(1, std::vector<uint8_t>(256, 0));
  std::vector<uint8_t>& abyLevels = m_aabyLevels[0];
  for (int v = 0; v < 256; ++v) {
    if (bFine) {
      abyLevels[v] = static_cast<uint8_t>(v / 16);
    } else {
      const bool bInk = bAnyLevelInks ? v >= 1 : v >= 128;
      abyLevels[v] = bInk ? 0xFF : 0x00;
    }
  }
  for (DitherPlane& plane : m_Dither.aPlanes) {
    plane.nWidth = 8;
    plane.nHeight = 1;
    plane.nLevelSize = 1;
    for (int v = 0; v < 256; ++v) plane.apLevels[v] = &abyLevels[v];
  }
  m_Image.Color.pDitherSet = &m_Dither;
  // ADD_FAILURE is non-fatal: a failed open is recorded, but the object is still built and the
  // destructor still closes the stream.
  if (OpenImageStream(&m_Stream, kMaxRasterWidth, nThreads) != 0) ADD_FAILURE() << "no stream";
}

StreamJob::~StreamJob() {
  CloseImageStream(&m_Stream);
}

namespace {

// Hands the image's lines in as the page sources do: copied into the
// stream's groups, kStreamGroupLines at a time.
void HandIn(ImageStream* pStream, const RgbImage& image) {
  // The last group may be short: with groups of 16, 700 lines go as 43 full groups and one of 12.
  const size_t nRowBytes = static_cast<size_t>(image.nWidth) * 3;
  for (int y = 0; y < image.nLines; y += kStreamGroupLines) {
    const int nLines = std::min(kStreamGroupLines, image.nLines - y);
    uint8_t* pLines = nullptr;
    size_t nStride = 0;
    NextStreamLines(pStream, &pLines, &nStride);
    // A line wider than the stream's lines is cut to them: the stream has
    // refused the image then and drops what it is handed.
    const size_t nCopy = std::min(nRowBytes, nStride);
    for (int i = 0; i < nLines; ++i) {
      memcpy(pLines + nStride * i, &image.abyPixels[nRowBytes * (y + i)], nCopy);
    }
    SendStreamLines(pStream, nLines);
  }
}

}  // namespace

// The sink lives only for this call, so pSink is cleared before returning. Status codes are
// recorded, not checked: lines are handed in even after a failed begin.
std::string StreamJob::Run(const RgbImage& image, int nFirstLine, StreamStatus* pStatus) {
  std::vector<uint8_t> abyOut;
  PclSink sink;
  InitMemorySink(&sink, &abyOut);
  m_Image.pSink = &sink;
  StreamStatus status;
  status.nBegin = BeginStreamImage(&m_Stream, &m_Image, image.nWidth);
  // This is set after BeginStreamImage, so nFirstLine overrides any value the begin call set.
  m_Stream.wNextLine = static_cast<uint16_t>(nFirstLine);
  HandIn(&m_Stream, image);
  status.nEnd = EndStreamImage(&m_Stream);
  m_Image.pSink = nullptr;
  if (pStatus) *pStatus = status;
  return std::string(abyOut.begin(), abyOut.end());
}

// The lines are coded into a local CodedImage without writing to the sink. They are sent only when
// begin and end both returned 0, and that call's result then replaces nEnd.
std::string StreamJob::RunKept(const RgbImage& image, bool bBottomUp, StreamStatus* pStatus) {
  std::vector<uint8_t> abyOut;
  PclSink sink;
  InitMemorySink(&sink, &abyOut);
  m_Image.pSink = &sink;
  StreamStatus status;
  CodedImage kept;
  if (!ResetCodedImage(&kept, image.nLines)) ADD_FAILURE() << "no coded image";
  // Bottom up, 300 lines are numbered 299 down to 0.
  const uint16_t wFirstLine = static_cast<uint16_t>(bBottomUp ? image.nLines - 1 : 0);
  status.nBegin = BeginStreamKeep(&m_Stream, &m_Image, image.nWidth, wFirstLine,
                                  bBottomUp ? -1 : 1, &kept, nullptr);
  HandIn(&m_Stream, image);
  status.nEnd = EndStreamImage(&m_Stream);
  SinkFlush(&sink);
  EXPECT_TRUE(abyOut.empty()) << "coding the lines to keep them wrote to the sink";
  if (status.nBegin == 0 && status.nEnd == 0) {
    status.nEnd = SendCodedImage(&m_Stream, &m_Image, image.nWidth, kept);
  }
  m_Image.pSink = nullptr;
  if (pStatus) *pStatus = status;
  return std::string(abyOut.begin(), abyOut.end());
}

}  // namespace qxtest
