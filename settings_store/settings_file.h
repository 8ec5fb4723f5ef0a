// Opening a settings file (rc file, function list, paper files) for reading.
// These files are outside data: a path may name a device or a FIFO, which an
// ordinary open and read would wait on or read forever. OpenSettingsFile
// opens only a regular file, without waiting, and reads no more than
// kMaxSettingsFileSize bytes of it.
#pragma once

#include <cstdio>
#include <memory>

// Largest settings file that is read: 1 MiB.
constexpr long kMaxSettingsFileSize = 1L << 20;

// Opens pszPath for reading. Null (errno set) when it cannot be opened or is
// not a regular file (a link to one is fine). The stream reads the file as it
// is; once more than kMaxSettingsFileSize bytes would be read it fails with a
// read error (ferror true, errno EFBIG), so a reader that checks ferror at
// the end treats an oversized file like one it cannot read. Close with
// fclose, or hold it in a SettingsFilePtr.
FILE* OpenSettingsFile(const char* pszPath);

struct SettingsFileCloser {
  void operator()(FILE* pFile) const {
    if (pFile != nullptr) fclose(pFile);
  }
};
using SettingsFilePtr = std::unique_ptr<FILE, SettingsFileCloser>;
