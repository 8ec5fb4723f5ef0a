// The spool file for copies: created at the first pass (of a page, or of
// the job for collated copies), read back at the later passes, removed after
// the last one. It keeps coded lines, as the image stream coded them.
#include "pipeline/spool_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include "pipeline/job_messages.h"


namespace {

// Attempts to find a name that does not exist yet.
constexpr int kMaxCreateAttempts = 1000;

}  // namespace

SpoolFile::~SpoolFile() { ReleaseSpoolFile(this); }

int MakeTempFile(char* pszPath, int nSize) {
  const char* pszDir = getenv("TMPDIR");
  if (pszDir == nullptr) pszDir = "/tmp";
  if (nSize < 2) return -1;
  for (int i = 0; i < kMaxCreateAttempts; ++i) {
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    const int nLen = snprintf(pszPath, static_cast<size_t>(nSize - 1), "%s/%08lx%05lx", pszDir,
                              static_cast<unsigned long>(tv.tv_sec),
                              static_cast<unsigned long>(tv.tv_usec));
    // A cut path could name another file: fail as the create would.
    if (nLen < 0 || nLen >= nSize - 1) {
      pszPath[0] = '\0';
      return -1;
    }
    const int fd = open(pszPath, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

void CreateSpoolFile(SpoolFile* pSpool) {
  pSpool->fd = MakeTempFile(pSpool->szPath, kSpoolPathSize);
  if (pSpool->fd == -1) ReportJobMessage(pSpool->pMessages, JobMessage::SpoolCreateFailed);
}

namespace {

// Bytes the spool file is written and read in.
constexpr size_t kBufferBytes = 262144;
// The first word of every page kept.
constexpr uint32_t kPageMagic = 0x51585350;
// nFlags bits of a page: skipped as blank; kept for direction d (bit 1 + d).
constexpr uint32_t kPageSkippedFlag = 1;
constexpr uint32_t KeptFlag(int nDirection) { return 2u << nDirection; }
// A plane line's length on file when its coder refused it.
constexpr uint16_t kRefusedLength = 0xFFFF;

// What precedes a page's lines: its line count, flags, and the bytes of its
// lines for each direction kept. Then the lines of each direction kept, top
// down first, each line its flags, for each plane with ink its length (two
// bytes) and sum, then those planes' coded bytes.
struct PageHead {
  uint32_t nMagic = kPageMagic;
  uint32_t nLines = 0;
  uint32_t nFlags = 0;
  uint32_t nReserved = 0;
  uint64_t anBytes[kSpoolDirections] = {};
};

int InkedPlanes(uint8_t byFlags) {
  int nInked = 0;
  for (const PlaneLayout& layout : kPlanes) nInked += (byFlags & layout.byFlag) ? 1 : 0;
  return nInked;
}

// Bytes of the line on file.
size_t LineRecordBytes(const CodedLine& line) {
  return 1 + 3 * static_cast<size_t>(InkedPlanes(line.byFlags)) + CodedLineBytes(line);
}

// Writes what is buffered: false (reported, file dropped) on a failed write.
bool FlushBuffer(SpoolFile* pSpool) {
  if (pSpool->fd == -1) return false;
  std::vector<uint8_t>& abyBuffer = pSpool->abyBuffer;
  if (abyBuffer.empty()) return true;
  const ssize_t nWritten = write(pSpool->fd, abyBuffer.data(), abyBuffer.size());
  const bool bWritten = nWritten >= 0 && static_cast<size_t>(nWritten) == abyBuffer.size();
  abyBuffer.clear();
  if (!bWritten) {
    ReportJobMessage(pSpool->pMessages, JobMessage::SpoolWriteFailed);
    ReleaseSpoolFile(pSpool);
  }
  return bWritten;
}

bool Put(SpoolFile* pSpool, const void* pData, size_t nSize) {
  std::vector<uint8_t>& abyBuffer = pSpool->abyBuffer;
  if (abyBuffer.size() + nSize > kBufferBytes && !FlushBuffer(pSpool)) return false;
  const uint8_t* pBytes = static_cast<const uint8_t*>(pData);
  if (nSize > kBufferBytes) {
    abyBuffer.assign(pBytes, pBytes + nSize);
    return FlushBuffer(pSpool);
  }
  abyBuffer.insert(abyBuffer.end(), pBytes, pBytes + nSize);
  return true;
}

bool PutImage(SpoolFile* pSpool, const CodedImage& image) {
  for (int32_t nLine = 0; nLine < image.nLines; ++nLine) {
    const CodedLine& line = image.aLines[static_cast<size_t>(nLine)];
    uint8_t abyHead[1 + 3 * kPlaneCount];
    size_t nHead = 0;
    abyHead[nHead++] = line.byFlags;
    for (int p = 0; p < kPlaneCount; ++p) {
      if ((line.byFlags & kPlanes[p].byFlag) == 0) continue;
      const uint16_t wLength =
          line.anLength[p] < 0 ? kRefusedLength : static_cast<uint16_t>(line.anLength[p]);
      abyHead[nHead++] = static_cast<uint8_t>(wLength);
      abyHead[nHead++] = static_cast<uint8_t>(wLength >> 8);
      abyHead[nHead++] = line.abySum[p];
    }
    if (!Put(pSpool, abyHead, nHead)) return false;
    const uint8_t* apPlanes[kPlaneCount];
    CodedLinePlanes(image, nLine, apPlanes);
    for (int p = 0; p < kPlaneCount; ++p) {
      if (apPlanes[p] == nullptr || line.anLength[p] <= 0) continue;
      if (!Put(pSpool, apPlanes[p], static_cast<size_t>(line.anLength[p]))) return false;
    }
  }
  return true;
}

// Reads nSize bytes, or fewer once the job is cancelled: 0, or 1 (reported)
// when the file ends early or fails.
int ReadExact(SpoolFile* pSpool, uint8_t* pData, size_t nSize, const CancelCheck* pCancel) {
  size_t nDone = 0;
  while (nDone < nSize && !IsCancelled(pCancel)) {
    const ssize_t nGot = read(pSpool->fd, pData + nDone, nSize - nDone);
    if (nGot < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (nGot <= 0) {
      ReportJobMessage(pSpool->pMessages, JobMessage::SpoolReadFailed);
      return 1;
    }
    nDone += static_cast<size_t>(nGot);
  }
  return 0;
}

// Skips nBytes of the file: 0, or 1 (reported).
int Skip(SpoolFile* pSpool, uint64_t nBytes) {
  if (nBytes == 0) return 0;
  if (nBytes > static_cast<uint64_t>(INT64_MAX) ||
      lseek(pSpool->fd, static_cast<off_t>(nBytes), SEEK_CUR) == -1) {
    ReportJobMessage(pSpool->pMessages, JobMessage::SpoolReadFailed);
    return 1;
  }
  return 0;
}

int RefuseRead(SpoolFile* pSpool) {
  ReportJobMessage(pSpool->pMessages, JobMessage::SpoolReadFailed);
  return 1;
}

// The lines of one direction, nBytes on file, read into *pImage.
int ReadImage(SpoolFile* pSpool, uint64_t nBytes, CodedImage* pImage, const CancelCheck* pCancel) {
  std::vector<uint8_t>& abyBuffer = pSpool->abyBuffer;
  try {
    abyBuffer.resize(kBufferBytes);
  } catch (const std::bad_alloc&) {
    return RefuseRead(pSpool);
  }
  uint64_t nLeft = nBytes;   // on file, not read yet
  size_t nStart = 0;         // first byte in the buffer not parsed
  size_t nEnd = 0;           // end of the bytes in the buffer
  // Makes nWant bytes stand at nStart: false when the section has no more.
  auto Have = [&](size_t nWant, int* pnStatus) {
    if (nEnd - nStart >= nWant) return true;
    if (nWant > kBufferBytes || nEnd - nStart + nLeft < nWant) {
      *pnStatus = RefuseRead(pSpool);
      return false;
    }
    memmove(abyBuffer.data(), abyBuffer.data() + nStart, nEnd - nStart);
    nEnd -= nStart;
    nStart = 0;
    const size_t nRoom = kBufferBytes - nEnd;
    const size_t nRead = nLeft < nRoom ? static_cast<size_t>(nLeft) : nRoom;
    *pnStatus = ReadExact(pSpool, abyBuffer.data() + nEnd, nRead, pCancel);
    if (*pnStatus != 0 || IsCancelled(pCancel)) return false;
    nEnd += nRead;
    nLeft -= nRead;
    return true;
  };
  int nStatus = 0;
  for (int32_t nLine = 0; nLine < pImage->nLines; ++nLine) {
    if (!Have(1, &nStatus)) return nStatus;
    CodedLine line;
    line.byFlags = abyBuffer[nStart];
    const size_t nHead = 1 + 3 * static_cast<size_t>(InkedPlanes(line.byFlags));
    if (!Have(nHead, &nStatus)) return nStatus;
    const uint8_t* pHead = abyBuffer.data() + nStart + 1;
    for (int p = 0; p < kPlaneCount; ++p) {
      if ((line.byFlags & kPlanes[p].byFlag) == 0) continue;
      const uint16_t wLength = static_cast<uint16_t>(pHead[0] | (pHead[1] << 8));
      line.anLength[p] = wLength == kRefusedLength ? -1 : wLength;
      line.abySum[p] = pHead[2];
      pHead += 3;
    }
    const size_t nCoded = CodedLineBytes(line);
    if (!Have(nHead + nCoded, &nStatus)) return nStatus;
    if (!KeepPackedLine(pImage, static_cast<uint16_t>(nLine), line,
                        abyBuffer.data() + nStart + nHead, nCoded)) {
      return RefuseRead(pSpool);
    }
    nStart += nHead + nCoded;
  }
  // The lines fill the section exactly.
  if (nLeft != 0 || nStart != nEnd) return RefuseRead(pSpool);
  return 0;
}

}  // namespace

void AppendSpoolPage(SpoolFile* pSpool, bool bSkipped,
                     const CodedImage* const apImages[kSpoolDirections]) {
  if (pSpool->fd == -1) return;
  PageHead head;
  head.nFlags = bSkipped ? kPageSkippedFlag : 0;
  for (int d = 0; d < kSpoolDirections; ++d) {
    const CodedImage* pImage = apImages[d];
    if (pImage == nullptr) continue;
    head.nLines = static_cast<uint32_t>(pImage->nLines);
    head.nFlags |= KeptFlag(d);
    for (int32_t nLine = 0; nLine < pImage->nLines; ++nLine) {
      head.anBytes[d] += LineRecordBytes(pImage->aLines[static_cast<size_t>(nLine)]);
    }
  }
  try {
    pSpool->abyBuffer.reserve(kBufferBytes);
  } catch (const std::bad_alloc&) {
    // A buffer of its own size is all Put needs; it grows as it goes.
  }
  pSpool->abyBuffer.clear();
  if (!Put(pSpool, &head, sizeof head)) return;
  for (int d = 0; d < kSpoolDirections; ++d) {
    if (apImages[d] != nullptr && !PutImage(pSpool, *apImages[d])) return;
  }
  FlushBuffer(pSpool);
}

void RewindSpoolFile(SpoolFile* pSpool) {
  if (pSpool->fd != -1) lseek(pSpool->fd, 0, SEEK_SET);
}

int ReadSpoolPage(SpoolFile* pSpool, int nDirection, int32_t nLines, bool* pbSkipped,
                  CodedImage* pImage, const CancelCheck* pCancel) {
  *pbSkipped = false;
  if (pSpool->fd == -1) return RefuseRead(pSpool);
  PageHead head;
  int nStatus = ReadExact(pSpool, reinterpret_cast<uint8_t*>(&head), sizeof head, pCancel);
  if (nStatus != 0 || IsCancelled(pCancel)) return nStatus;
  if (head.nMagic != kPageMagic || nDirection < 0 || nDirection >= kSpoolDirections ||
      nLines < 0 || head.nLines != static_cast<uint32_t>(nLines)) {
    return RefuseRead(pSpool);
  }
  if (head.nFlags & kPageSkippedFlag) {
    *pbSkipped = true;
    return Skip(pSpool, head.anBytes[0]) != 0 ? 1 : Skip(pSpool, head.anBytes[1]);
  }
  if ((head.nFlags & KeptFlag(nDirection)) == 0 || !ResetCodedImage(pImage, nLines)) {
    return RefuseRead(pSpool);
  }
  // The lines of the other direction, before or after these, are skipped.
  const uint64_t nOther = head.anBytes[1 - nDirection];
  if (nDirection == kSpoolBottomUp && Skip(pSpool, nOther) != 0) return 1;
  nStatus = ReadImage(pSpool, head.anBytes[nDirection], pImage, pCancel);
  if (nStatus != 0 || IsCancelled(pCancel)) return nStatus;
  if (nDirection == kSpoolTopDown) return Skip(pSpool, nOther);
  return 0;
}

void ReleaseSpoolFile(SpoolFile* pSpool) {
  if (pSpool->fd == -1) return;
  close(pSpool->fd);
  remove(pSpool->szPath);
  pSpool->fd = -1;
}
