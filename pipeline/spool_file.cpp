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

// Bytes the spool file is written in.
constexpr size_t kBufferBytes = 262144;
// The first word of every page kept.
constexpr uint32_t kPageMagic = 0x51585350;
// nFlags bits of a page: skipped as blank; kept for direction d (bit 1 + d).
constexpr uint32_t kPageSkippedFlag = 1;
constexpr uint32_t KeptFlag(int nDirection) { return 2u << nDirection; }
// What precedes a page's lines: its line count, flags, and the bytes of its
// lines for each direction kept. Then the lines of each direction kept, top
// down first: the count of runs, then each run (as the image stream kept
// it) and its packed bytes.
struct PageHead {
  uint32_t nMagic = kPageMagic;
  uint32_t nLines = 0;
  uint32_t nFlags = 0;
  uint32_t nReserved = 0;
  uint64_t anBytes[kSpoolDirections] = {};
};

// A run as the file holds it, its packed bytes after it.
struct RunHead {
  uint16_t wFirstLine = 0;
  int16_t nStep = 1;
  uint16_t nLines = 0;
  uint16_t wReserved = 0;
  uint32_t nRawBytes = 0;
  uint32_t nPackedBytes = 0;
};
// The largest run the file may hold: far more than a group of lines takes.
constexpr uint32_t kMaxRunBytes = 64u << 20;

// Bytes of an image's lines on file.
uint64_t ImageBytes(const CodedImage& image) {
  uint64_t nBytes = sizeof(uint32_t);
  for (const CodedRun& run : image.aRuns) nBytes += sizeof(RunHead) + run.nPackedBytes;
  return nBytes;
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
  const uint32_t nRuns = static_cast<uint32_t>(image.aRuns.size());
  if (!Put(pSpool, &nRuns, sizeof nRuns)) return false;
  for (const CodedRun& run : image.aRuns) {
    RunHead head;
    head.wFirstLine = run.wFirstLine;
    head.nStep = run.nStep;
    head.nLines = run.nLines;
    head.nRawBytes = run.nRawBytes;
    head.nPackedBytes = run.nPackedBytes;
    if (!Put(pSpool, &head, sizeof head)) return false;
    if (run.nPackedBytes != 0 && !Put(pSpool, CodedRunBytes(image, run), run.nPackedBytes)) {
      return false;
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

// The runs of one direction, nBytes on file, read into *pImage.
int ReadImage(SpoolFile* pSpool, uint64_t nBytes, CodedImage* pImage, const CancelCheck* pCancel) {
  uint32_t nRuns = 0;
  int nStatus = ReadExact(pSpool, reinterpret_cast<uint8_t*>(&nRuns), sizeof nRuns, pCancel);
  if (nStatus != 0 || IsCancelled(pCancel)) return nStatus;
  uint64_t nRead = sizeof nRuns;
  std::vector<uint8_t>& abyBuffer = pSpool->abyBuffer;
  for (uint32_t i = 0; i < nRuns; ++i) {
    RunHead head;
    nStatus = ReadExact(pSpool, reinterpret_cast<uint8_t*>(&head), sizeof head, pCancel);
    if (nStatus != 0 || IsCancelled(pCancel)) return nStatus;
    nRead += sizeof head + head.nPackedBytes;
    if (head.nPackedBytes > kMaxRunBytes || head.nRawBytes > kMaxRunBytes || nRead > nBytes) {
      return RefuseRead(pSpool);
    }
    try {
      if (abyBuffer.size() < head.nPackedBytes) abyBuffer.resize(head.nPackedBytes);
    } catch (const std::bad_alloc&) {
      return RefuseRead(pSpool);
    }
    nStatus = ReadExact(pSpool, abyBuffer.data(), head.nPackedBytes, pCancel);
    if (nStatus != 0 || IsCancelled(pCancel)) return nStatus;
    CodedRun run;
    run.wFirstLine = head.wFirstLine;
    run.nStep = head.nStep;
    run.nLines = head.nLines;
    run.nRawBytes = head.nRawBytes;
    run.nPackedBytes = head.nPackedBytes;
    if (!KeepCodedRun(pImage, run, abyBuffer.data())) return RefuseRead(pSpool);
  }
  // The runs fill the section exactly.
  if (nRead != nBytes) return RefuseRead(pSpool);
  return 0;
}

}  // namespace

void AppendSpoolPage(SpoolFile* pSpool, int32_t nLines, bool bSkipped,
                     const CodedImage* const apImages[kSpoolDirections]) {
  if (pSpool->fd == -1) return;
  PageHead head;
  head.nLines = static_cast<uint32_t>(nLines < 0 ? 0 : nLines);
  head.nFlags = bSkipped ? kPageSkippedFlag : 0;
  for (int d = 0; d < kSpoolDirections; ++d) {
    const CodedImage* pImage = apImages[d];
    if (pImage == nullptr || pImage->nLines != nLines) continue;
    head.nFlags |= KeptFlag(d);
    head.anBytes[d] = ImageBytes(*pImage);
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
