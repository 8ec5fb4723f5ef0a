// The spool file that keeps one page's raster for the later passes of
// uncollated copies.
#pragma once

#include <cstddef>
#include <cstdint>

// Size of the spool path buffer.
constexpr int kSpoolPathSize = 1024;

// Descriptor of the open spool file, -1 when there is none.
extern int g_fdSpool;
// Path of the spool file.
extern char g_szSpoolPath[kSpoolPathSize];

// Creates a new, exclusive file (mode 0600) named after the current time
// under TMPDIR (or /tmp) and writes its path into pszPath. Returns the
// read-write descriptor, or -1; a path that does not fit nSize - 1 bytes is
// not tried at all.
int MakeTempFile(char* pszPath, int nSize);

// Pass 0 of a page: creates the spool file (g_fdSpool, g_szSpoolPath) and
// reports when that fails.
void CreateSpoolFile();

// Appends one band in one write; on a short write reports it and drops the
// file, so only this copy of the page is printed.
void AppendSpoolBand(const uint8_t* pBand, size_t nSize);

// Later passes: back to the start of the file.
void RewindSpoolFile();

// Reads one band back: 0, or 1 (reported) when the file ends early or fails.
int ReadSpoolBand(uint8_t* pBand, size_t nSize);

// After the page's last pass: closes and removes the file.
void ReleaseSpoolFile();
