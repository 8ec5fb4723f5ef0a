// Temporary files beside the file they replace, and the commit by rename().
#include "printconf/file_replace.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kNameAttempts = 100;
constexpr char kNameLetters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr const char* kTempInfix = ".qxtmp.";
constexpr size_t kSuffixLength = 6;

// The temporary files that exist, for the signal handlers: a slot's path is
// complete before bUsed says so, and bUsed is cleared before the slot is
// reused. Three files at most are held at once (the new rc file, the link
// that becomes its backup, the backup); a file that finds no slot is left to
// RemoveStaleTempFiles.
constexpr int kCleanupSlots = 4;
constexpr size_t kCleanupPathSize = PATH_MAX + 32;
struct CleanupSlot {
  char szPath[kCleanupPathSize];
  volatile sig_atomic_t bUsed;
};
CleanupSlot g_aCleanupSlots[kCleanupSlots];

int HoldForCleanup(const std::string& sPath) {
  if (sPath.size() >= kCleanupPathSize) return -1;
  for (int i = 0; i < kCleanupSlots; ++i) {
    CleanupSlot& slot = g_aCleanupSlots[i];
    if (slot.bUsed) continue;
    memcpy(slot.szPath, sPath.c_str(), sPath.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.bUsed = 1;
    return i;
  }
  return -1;
}

void ReleaseCleanup(int* pnSlot) {
  if (*pnSlot < 0) return;
  g_aCleanupSlots[*pnSlot].bUsed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  *pnSlot = -1;
}

// The signals whose handlers remove the temporary files.
constexpr int kCleanupSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGXFSZ, SIGXCPU, SIGPIPE};

// Holds those signals back while a file is made and entered for cleanup: a
// signal that comes while the system call creating it runs would otherwise
// be handled as the call returns, before the file is entered, and the file
// would stay behind.
struct CleanupSignalBlock {
  sigset_t previous;
  CleanupSignalBlock() {
    sigset_t block;
    sigemptyset(&block);
    for (int nSignal : kCleanupSignals) sigaddset(&block, nSignal);
    sigprocmask(SIG_BLOCK, &block, &previous);
  }
  CleanupSignalBlock(const CleanupSignalBlock&) = delete;
  CleanupSignalBlock& operator=(const CleanupSignalBlock&) = delete;
  ~CleanupSignalBlock() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
};

// Only async-signal-safe calls. The action was reset to the default on entry
// (SA_RESETHAND) and the signal left unblocked (SA_NODEFER), so raising it
// again ends the process with it.
extern "C" void RemoveTempFilesAndDie(int nSignal) {
  for (CleanupSlot& slot : g_aCleanupSlots) {
    if (slot.bUsed) unlink(slot.szPath);
  }
  raise(nSignal);
}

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

SignalCleanupHold::SignalCleanupHold(const std::string& sPath) : nSlot(HoldForCleanup(sPath)) {}

SignalCleanupHold::~SignalCleanupHold() {
  ReleaseCleanup(&nSlot);
}

TempFile::~TempFile() {
  if (pFile != nullptr) fclose(pFile);
  if (!sPath.empty()) unlink(sPath.c_str());
  ReleaseCleanup(&nCleanupSlot);
}

int CreateTempFile(const std::string& sBeside, TempFile* pTemp) {
  for (int nAttempt = 0; nAttempt < kNameAttempts; ++nAttempt) {
    std::string sPath = sBeside + kTempInfix + RandomSuffix();
    CleanupSignalBlock block;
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
    pTemp->nCleanupSlot = HoldForCleanup(sPath);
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
  ReleaseCleanup(&pTemp->nCleanupSlot);
  SyncDirectory(DirectoryOf(sTarget));
  return 0;
}

int ReplaceWithCopy(const std::string& sSource, const std::string& sCopy, mode_t nMode) {
  // A link under a free temporary name first, then renamed over sCopy.
  for (int nAttempt = 0; nAttempt < kNameAttempts; ++nAttempt) {
    std::string sLink = sCopy + kTempInfix + RandomSuffix();
    int nSlot = -1;
    bool bLinked;
    {
      CleanupSignalBlock block;
      bLinked = link(sSource.c_str(), sLink.c_str()) == 0;
      if (bLinked) nSlot = HoldForCleanup(sLink);
    }
    if (bLinked) {
      const bool bRenamed = rename(sLink.c_str(), sCopy.c_str()) == 0;
      const int nError = errno;
      // When sCopy already was a link to sSource, rename() succeeds and does
      // nothing: the new link is still there.
      unlink(sLink.c_str());
      ReleaseCleanup(&nSlot);
      errno = nError;
      return bRenamed ? 0 : -1;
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
  const int nError = errno;
  close(fdSource);
  errno = nError;
  return bCopied && CommitTempFile(&copy, sCopy) == 0 ? 0 : -1;
}

void InstallTempFileCleanup() {
  for (int nSignal : kCleanupSignals) {
    struct sigaction previous;
    if (sigaction(nSignal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = RemoveTempFilesAndDie;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(nSignal, &action, nullptr);
  }
}

int RemoveStaleTempFiles(const std::string& sBeside) {
  const std::string sDir = DirectoryOf(sBeside);
  const size_t nSlash = sBeside.rfind('/');
  const std::string sPrefix =
      (nSlash == std::string::npos ? sBeside : sBeside.substr(nSlash + 1)) + kTempInfix;
  DIR* pDir = opendir(sDir.c_str());
  if (pDir == nullptr) return 0;
  int nRemoved = 0;
  while (const dirent* pEntry = readdir(pDir)) {
    const std::string sName = pEntry->d_name;
    if (sName.size() != sPrefix.size() + kSuffixLength ||
        sName.compare(0, sPrefix.size(), sPrefix) != 0 ||
        sName.find_first_not_of(kNameLetters, sPrefix.size()) != std::string::npos) {
      continue;
    }
    struct stat st;
    if (fstatat(dirfd(pDir), sName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        unlinkat(dirfd(pDir), sName.c_str(), 0) == 0) {
      ++nRemoved;
    }
  }
  closedir(pDir);
  return nRemoved;
}

std::string DirectoryOf(const std::string& sPath) {
  size_t nSlash = sPath.rfind('/');
  if (nSlash == std::string::npos) return ".";
  if (nSlash == 0) return "/";
  return sPath.substr(0, nSlash);
}
