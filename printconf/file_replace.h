// Replacing a file as a whole: the new contents go to a temporary file in the
// same directory, which is flushed to the disk and then renamed over the
// file. Whoever reads the file sees the old or the new version, never a part,
// and a run that stops half way leaves the old version in place. A run ended
// by a signal removes its temporary files on the way out; one that cannot
// catch it (SIGKILL) leaves them to the next run, which removes them while
// it holds the file's lock (RemoveStaleTempFiles).
#pragma once

#include <cstdio>
#include <string>
#include <sys/types.h>

// A temporary file being written. Until it is committed, its destructor
// closes and removes it.
struct TempFile {
  std::string sPath;
  FILE* pFile = nullptr;
  int nCleanupSlot = -1;  // where the signal handlers find sPath (-1: nowhere)

  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();
};

// Creates a new, empty file "<sBeside>.qxtmp.<6 random characters>" with
// permissions 0600 for writing: created exclusively (O_EXCL), so nothing
// already standing at its name, a link included, is ever opened. 0, or -1
// (errno set) when no such file can be made.
int CreateTempFile(const std::string& sBeside, TempFile* pTemp);

// Writes what is buffered and flushes it to the disk (fsync). 0, or -1 when
// any byte written so far did not reach the disk.
int FlushTempFile(TempFile* pTemp);

// Flushes the temporary file to the disk, closes it and renames it over
// sTarget, then flushes sTarget's directory. 0, or -1 with the temporary file
// removed and sTarget as it was.
int CommitTempFile(TempFile* pTemp, const std::string& sTarget);

// Makes sCopy a file with the contents of the regular file sSource, replacing
// whatever file or link was at sCopy in one step: a hard link to sSource
// (same mode and owner) when the file system allows one, else a copy given
// permissions nMode. 0, or -1 (errno set) with sCopy as it was.
int ReplaceWithCopy(const std::string& sSource, const std::string& sCopy, mode_t nMode);

// Has the signals that end a run (hangup, interrupt, quit, termination, the
// file size and CPU limits, a broken pipe) remove the temporary files that
// exist at that moment before the process ends by the same signal. Signals
// the process ignores stay ignored. For a program, once, before its first
// temporary file.
void InstallTempFileCleanup();

// While it lives, the signal handlers of InstallTempFileCleanup remove the
// file at its path too: for a file that is only needed while another is
// being replaced (the backup of the rc file). Taken before the file exists.
struct SignalCleanupHold {
  int nSlot = -1;
  explicit SignalCleanupHold(const std::string& sPath);
  SignalCleanupHold(const SignalCleanupHold&) = delete;
  SignalCleanupHold& operator=(const SignalCleanupHold&) = delete;
  ~SignalCleanupHold();
};

// Removes the temporary files that a run killed outright left beside sBeside
// ("<sBeside>.qxtmp.XXXXXX", regular files of this user). Only whoever holds
// the lock that every writer of sBeside takes may call it: then no such file
// belongs to a run still going. Returns the number removed.
int RemoveStaleTempFiles(const std::string& sBeside);

// The directory part of a path ("." for a bare name).
std::string DirectoryOf(const std::string& sPath);
