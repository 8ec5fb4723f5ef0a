// Writing dither-cache files: a 10-byte header ("QXCD", the type digit
// '0' for the 1-bit modes or '1' for the 4-bit modes, a zero byte, tile
// width and height little-endian) followed by the 256 level patterns.
#include "tools/dither_cache/dither_cache_writer.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// Magic 4 bytes, type digit, zero byte, and 16-bit width and height make 10 bytes.
constexpr size_t kHeaderSize = 10;
constexpr size_t kPathBufSize = 1024;
constexpr int kLevelCount = 256;

namespace {

struct FileCloser {
  void operator()(FILE* pFile) const { fclose(pFile); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

}  // namespace

// Only level 0 is checked for null. The buffer needs 10 + 256 x nLevelSize bytes; for example,
// nLevelSize 32 needs 8202. On failure it returns 0 and writes nothing.
size_t EncodeDitherCache(const DitherPlane& plane, int nMode, uint8_t* pBuf, size_t nBufSize) {
  const size_t nDataSize = size_t{plane.nLevelSize} * kLevelCount;
  if (plane.apLevels[0] == nullptr || plane.nLevelSize == 0 || nBufSize < kHeaderSize + nDataSize) {
    return 0;
  }
  memcpy(pBuf, "QXCD", 4);
  // The low bit of nMode picks the digit, so modes 0 and 2 give '0' and modes 1 and 3 give '1'.
  pBuf[4] = static_cast<uint8_t>('0' + (nMode & 1));
  pBuf[5] = 0;
  // Width and height are stored low byte first; only their low 16 bits survive.
  pBuf[6] = static_cast<uint8_t>(plane.nWidth & 0xFF);
  pBuf[7] = static_cast<uint8_t>(plane.nWidth >> 8);
  pBuf[8] = static_cast<uint8_t>(plane.nHeight & 0xFF);
  pBuf[9] = static_cast<uint8_t>(plane.nHeight >> 8);
  // Levels sit back to back, level n at offset 10 + n x nLevelSize.
  for (int nLevel = 0; nLevel < kLevelCount; ++nLevel) {
    memcpy(pBuf + kHeaderSize + size_t{plane.nLevelSize} * nLevel, plane.apLevels[nLevel],
           plane.nLevelSize);
  }
  return kHeaderSize + nDataSize;
}

int WriteDitherCacheFile(const char* pszDir, int nMode, int nPlane) {
  const char* pszName = GetDitherCacheName(nMode, nPlane);
  if (pszName == nullptr) {
    fprintf(stderr, "qxditherfile: no matrix for mode %d plane %d\n", nMode, nPlane);
    return -1;
  }
  const DitherPlane& plane = GetBuiltinDitherPlane(nMode, nPlane);
  // The buffer is exactly the encoded size, so any short return, in practice 0 for an empty plane,
  // is reported.
  std::vector<uint8_t> vFile(kHeaderSize + size_t{plane.nLevelSize} * kLevelCount);
  if (EncodeDitherCache(plane, nMode, vFile.data(), vFile.size()) != vFile.size()) {
    fprintf(stderr, "qxditherfile: no matrix for mode %d plane %d\n", nMode, nPlane);
    return -1;
  }
  char szPath[kPathBufSize];
  const size_t nDir = strlen(pszDir);
  // A slash is added only when pszDir lacks one: "lut" and "lut/" both give "lut/" plus the name,
  // and an empty dir gives "/" plus the name.
  const bool bSlash = nDir > 0 && pszDir[nDir - 1] == '/';
  int nLen = snprintf(szPath, sizeof(szPath), "%s%s%s", pszDir, bSlash ? "" : "/", pszName);
  // snprintf returns the length it needed, so a value at or past the buffer size means the path
  // was cut.
  if (nLen < 0 || static_cast<size_t>(nLen) >= sizeof(szPath)) {
    fprintf(stderr, "qxditherfile: path too long: %s\n", pszDir);
    return -1;
  }
  FilePtr pFile(fopen(szPath, "wb"));
  if (!pFile) {
    fprintf(stderr, "qxditherfile: cannot create %s\n", szPath);
    return -1;
  }
  bool bWritten = fwrite(vFile.data(), 1, vFile.size(), pFile.get()) == vFile.size();
  // release() stops FilePtr from closing twice. fclose's result counts because buffered bytes are
  // flushed there, and a failed write removes the partial file.
  bWritten = (fclose(pFile.release()) == 0) && bWritten;
  if (!bWritten) {
    fprintf(stderr, "qxditherfile: cannot write %s\n", szPath);
    remove(szPath);
    return -1;
  }
  // The path reaches standard output only after a complete write.
  printf("%s\n", szPath);
  return 0;
}
