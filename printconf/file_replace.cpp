// Temporary files beside the file they replace, and the commit by rename().
#include "printconf/file_replace.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNameAttempts = 100;
constexpr char kNameLetters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Six letters that differ between processes and between calls.
std::string RandomSuffix() {
  static uint64_t s_nState = 0;
  struct timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  s_nState ^= static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 20) ^
              (static_cast<uint64_t>(getpid()) << 40);
  std::string sSuffix;
  for (int i = 0; i < 6; ++i) {
    // 64-bit linear congruential step (Knuth's MMIX constants).
    s_nState = s_nState * 6364136223846793005ULL + 1442695040888963407ULL;
    sSuffix += kNameLetters[(s_nState >> 33) % (sizeof kNameLetters - 1)];
  }
  return sSuffix;
}

void SyncDirectory(const std::string& sDir) {
  int fd = open(sDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Some file systems cannot sync a directory; the rename has happened anyway.
  fsync(fd);
  close(fd);
}

}  // namespace

TempFile::~TempFile() {
  if (pFile != nullptr) fclose(pFile);
  if (!sPath.empty()) unlink(sPath.c_str());
}

int CreateTempFile(const std::string& sBeside, TempFile* pTemp) {
  for (int nAttempt = 0; nAttempt < kNameAttempts; ++nAttempt) {
    std::string sPath = sBeside + "." + RandomSuffix();
    int fd = open(sPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    FILE* pFile = fdopen(fd, "w");
    if (pFile == nullptr) {
      int nError = errno;
      close(fd);
      unlink(sPath.c_str());
      errno = nError;
      return -1;
    }
    pTemp->sPath = sPath;
    pTemp->pFile = pFile;
    return 0;
  }
  errno = EEXIST;
  return -1;
}

int FlushTempFile(TempFile* pTemp) {
  if (pTemp->pFile == nullptr) return -1;
  bool bFailed = fflush(pTemp->pFile) != 0 || ferror(pTemp->pFile) != 0 ||
                 fsync(fileno(pTemp->pFile)) != 0;
  return bFailed ? -1 : 0;
}

int CommitTempFile(TempFile* pTemp, const std::string& sTarget) {
  if (pTemp->pFile == nullptr || pTemp->sPath.empty()) return -1;
  bool bFailed = FlushTempFile(pTemp) != 0;
  if (fclose(pTemp->pFile) != 0) bFailed = true;
  pTemp->pFile = nullptr;
  if (bFailed || rename(pTemp->sPath.c_str(), sTarget.c_str()) != 0) return -1;  // removed later
  pTemp->sPath.clear();
  SyncDirectory(DirectoryOf(sTarget));
  return 0;
}

int ReplaceWithCopy(const std::string& sSource, const std::string& sCopy, mode_t nMode) {
  // A link under a free temporary name first, then renamed over sCopy.
  for (int nAttempt = 0; nAttempt < kNameAttempts; ++nAttempt) {
    std::string sLink = sCopy + "." + RandomSuffix();
    if (link(sSource.c_str(), sLink.c_str()) == 0) {
      if (rename(sLink.c_str(), sCopy.c_str()) == 0) return 0;
      unlink(sLink.c_str());
      return -1;
    }
    if (errno != EEXIST) break;  // no hard links here: copy the bytes
  }
  int fdSource = open(sSource.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fdSource < 0) return -1;
  struct stat st;
  TempFile copy;
  bool bCopied = fstat(fdSource, &st) == 0 && S_ISREG(st.st_mode) &&
                 CreateTempFile(sCopy, &copy) == 0 && fchmod(fileno(copy.pFile), nMode) == 0;
  char achBuf[8192];
  ssize_t nGot = 0;
  while (bCopied && (nGot = read(fdSource, achBuf, sizeof achBuf)) != 0) {
    if (nGot < 0 && errno == EINTR) continue;
    bCopied = nGot > 0 && fwrite(achBuf, 1, static_cast<size_t>(nGot), copy.pFile) ==
                              static_cast<size_t>(nGot);
  }
  close(fdSource);
  return bCopied && CommitTempFile(&copy, sCopy) == 0 ? 0 : -1;
}

std::string DirectoryOf(const std::string& sPath) {
  size_t nSlash = sPath.rfind('/');
  if (nSlash == std::string::npos) return ".";
  if (nSlash == 0) return "/";
  return sPath.substr(0, nSlash);
}
