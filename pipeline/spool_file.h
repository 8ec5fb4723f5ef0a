// The spool file that keeps one page's raster for the later passes of
// uncollated copies.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pipeline/job_messages.h"
#include "raster/cancel_check.h"

// Size of the spool path buffer.
constexpr int kSpoolPathSize = 1024;

// The spool file of a job: open from the first pass of a page to its last;
// whatever is left open is closed and removed with the record.
struct SpoolFile {
  int fd = -1;
  char szPath[kSpoolPathSize] = "";
  const JobMessageOut* pMessages = nullptr;  // where its failures are said (null: standard error)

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

// Appends the page in one write; on a short write reports it and drops the
// file, so only this copy of the page is printed.
void AppendSpoolPage(SpoolFile* pSpool, const uint8_t* pPage, size_t nSize);

// Later passes: back to the start of the file.
void RewindSpoolFile(SpoolFile* pSpool);

// Reads the page back: 0, or 1 (reported) when the file ends early or
// fails. Stops early, returning 0, once the job is cancelled.
int ReadSpoolPage(SpoolFile* pSpool, uint8_t* pPage, size_t nSize, const CancelCheck* pCancel);

// After the page's last pass: closes and removes the file.
void ReleaseSpoolFile(SpoolFile* pSpool);
