// The spool file that keeps the pages of a job for the later passes of its
// copies: one page for uncollated copies, every page for collated ones.
// A page is kept as its coded lines, for each direction the later passes
// send it in, never as raster: a page of a few megabytes at most.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pipeline/job_messages.h"
#include "raster/cancel_check.h"
#include "raster/coded_image.h"

// The directions a page is kept for.
constexpr int kSpoolTopDown = 0;
constexpr int kSpoolBottomUp = 1;
constexpr int kSpoolDirections = 2;

// Size of the spool path buffer.
constexpr int kSpoolPathSize = 1024;

// The spool file of a job: open from the first pass of a page to its last;
// whatever is left open is closed and removed with the record.
struct SpoolFile {
  int fd = -1;
  char szPath[kSpoolPathSize] = "";
  const JobMessageOut* pMessages = nullptr;  // where its failures are said (null: standard error)
  std::vector<uint8_t> abyBuffer;            // what is written or read next

  SpoolFile() = default;
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;
  ~SpoolFile();
};

// Creates a new, exclusive file (mode 0600) named after the current time
// under TMPDIR (or /tmp) and writes its path into pszPath. Returns the
// read-write descriptor, or -1; a path that does not fit nSize - 1 bytes is
// not tried at all.
int MakeTempFile(char* pszPath, int nSize);

// Pass 0 of a page: creates the spool file and reports when that fails.
void CreateSpoolFile(SpoolFile* pSpool);

// Appends a page of nLines lines: whether its first pass skipped it as
// blank, and its coded lines for each direction d whose apImages[d] is not
// null (images of nLines lines). On a failed write it reports that and
// drops the file, so only this copy of the page is printed.
void AppendSpoolPage(SpoolFile* pSpool, int32_t nLines, bool bSkipped,
                     const CodedImage* const apImages[kSpoolDirections]);

// Later passes: back to the start of the file.
void RewindSpoolFile(SpoolFile* pSpool);

// Reads the next page back: *pbSkipped, and unless it was skipped, its
// nLines coded lines for direction nDirection into *pImage. 0, or 1
// (reported) when the file ends early, fails, or does not hold the page so.
// Stops early, returning 0, once the job is cancelled.
int ReadSpoolPage(SpoolFile* pSpool, int nDirection, int32_t nLines, bool* pbSkipped,
                  CodedImage* pImage, const CancelCheck* pCancel);

// After the page's last pass: closes and removes the file.
void ReleaseSpoolFile(SpoolFile* pSpool);
