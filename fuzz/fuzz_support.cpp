/*
 * Gives the fuzz harnesses a report that stops the run, and one scratch directory per process.
 * FuzzScratchDir creates it on first call through a function-local static ScratchDir, whose
 * destructor deletes the whole tree at exit. WriteScratchFile writes each input there, replacing
 * the previous file.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <filesystem>
#include <sys/stat.h>

namespace {

struct FileCloser {
  void operator()(FILE* pFile) const { fclose(pFile); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Owns the scratch directory; the static instance removes it at exit.
struct ScratchDir {
  std::string sPath;
  ScratchDir() {
    struct stat st;
    const char* pszTmp = getenv("TMPDIR");
    // /dev/shm wins whenever it is a directory; TMPDIR counts only when set and non-empty, else
    // /tmp.
    std::string sBase = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm"
                        : pszTmp != nullptr && pszTmp[0] != '\0'      ? pszTmp
                                                                       : "/tmp";
    std::string sTemplate = sBase + "/qxfuzz.XXXXXX";
    // mkdtemp fills in the X's in place; on failure sPath stays empty, which FuzzScratchDir
    // reports as a failed check.
    if (mkdtemp(sTemplate.data()) != nullptr) sPath = sTemplate;
  }
  ~ScratchDir() {
    if (sPath.empty()) return;
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor at exit.
    std::filesystem::remove_all(sPath, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
};

}  // namespace

void FuzzCheckFailed(const char* pszCondition, const char* pszFile, int nLine) {
  // Also on standard output: a fuzzing run may have closed standard error.
  fprintf(stdout, "%s:%d: check failed: %s\n", pszFile, nLine, pszCondition);
  fflush(stdout);
  fprintf(stderr, "%s:%d: check failed: %s\n", pszFile, nLine, pszCondition);
  abort();
}

const std::string& FuzzScratchDir() {
  static ScratchDir s_Dir;
  if (s_Dir.sPath.empty()) FuzzCheckFailed("scratch directory made", __FILE__, __LINE__);
  return s_Dir.sPath;
}

std::string WriteScratchFile(const std::string& sName, const uint8_t* p, size_t nSize) {
  std::string sPath = FuzzScratchDir() + "/" + sName;
  FilePtr pFile(fopen(sPath.c_str(), "wb"));
  if (!pFile) return "";
  // An empty input skips fwrite and still leaves an empty file.
  if (nSize > 0 && fwrite(p, 1, nSize, pFile.get()) != nSize) return "";
  // release hands the FILE to fclose so the deleter cannot close it twice; a failed close may mean
  // buffered bytes never reached the file.
  if (fclose(pFile.release()) != 0) return "";
  return sPath;
}
