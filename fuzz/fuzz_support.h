// Shared pieces of the fuzz harnesses: the check that stops a run on a broken
// property, and a scratch file for the loaders that take a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Stops the run with the failed condition; libFuzzer then saves the input.
#define QX_FUZZ_CHECK(cond)                                                  \
  do {                                                                       \
    if (!(cond)) FuzzCheckFailed(#cond, __FILE__, __LINE__);                 \
  } while (0)

[[noreturn]] void FuzzCheckFailed(const char* pszCondition, const char* pszFile, int nLine);

// A private scratch directory, made on first use and removed at exit, under
// /dev/shm when it exists (the loaders reopen the file on every input).
const std::string& FuzzScratchDir();

// Writes the nSize bytes at p to the file sName of the scratch directory,
// replacing it; returns its path, or "" when it cannot be written.
std::string WriteScratchFile(const std::string& sName, const uint8_t* p, size_t nSize);
