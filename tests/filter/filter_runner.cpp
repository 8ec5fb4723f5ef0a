// Child-process runner for the rasterfilter end-to-end tests.
#include "tests/filter/filter_runner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/common/temp_dir.h"

namespace qxtest {

namespace {

// Sets up descriptors 0, 1, 2, the environment and the limits in the child,
// then runs the program. Never returns.
[[noreturn]] void ExecFilter(const FilterRunOptions& options, int fdIn, const std::string& sOut,
                             const std::string& sErr, int fdGivenOut = -1) {
  int fdOut = fdGivenOut;
  // /dev/full makes every write fail with ENOSPC, so a run can test a full output device.
  if (options.eOutput == FilterOutput::DevFull) fdOut = open("/dev/full", O_WRONLY);
  if (options.eOutput == FilterOutput::File) {
    fdOut = open(sOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  // The test may ignore SIGPIPE; the program is to see it as it comes.
  if (options.eOutput == FilterOutput::ClosedPipe) signal(SIGPIPE, SIG_DFL);
  const int fdErr = open(sErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // If any descriptor failed to open, the child exits with 127 before exec. The parent then sees
  // exit status 127.
  if (fdIn < 0 || fdOut < 0 || fdErr < 0) _exit(127);
  // dup2 gives the copies on 0, 1 and 2 no close-on-exec flag. The O_CLOEXEC originals close at
  // exec, but the standard descriptors survive it.
  dup2(fdIn, STDIN_FILENO);
  dup2(fdOut, STDOUT_FILENO);
  dup2(fdErr, STDERR_FILENO);
  for (const auto& env : options.aEnv) setenv(env.first.c_str(), env.second.c_str(), 1);
  // Unsetting comes after setting, so a name that is in both lists ends up unset.
  for (const auto& sName : options.asUnsetEnv) unsetenv(sName.c_str());
  if (options.nFileSizeLimit >= 0) {
    struct rlimit limit {};
    limit.rlim_cur = static_cast<rlim_t>(options.nFileSizeLimit);
    limit.rlim_max = static_cast<rlim_t>(options.nFileSizeLimit);
    setrlimit(RLIMIT_FSIZE, &limit);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
    // program. The test then sees how the program handles the error.
    signal(SIGXFSZ, SIG_IGN);
  }
  // An ignored disposition would survive exec, so SIGTERM is reset to the default. A test can then
  // terminate the program.
  signal(SIGTERM, SIG_DFL);
  std::vector<char*> apArgs;
  // argv[0] is the program path itself, followed by options.asArgs and a terminating null.
  apArgs.push_back(const_cast<char*>(RasterFilterPath()));
  for (const auto& sArg : options.asArgs) apArgs.push_back(const_cast<char*>(sArg.c_str()));
  apArgs.push_back(nullptr);
  execv(RasterFilterPath(), apArgs.data());
  _exit(127);
}

void CollectStatus(int nWaitStatus, FilterRunResult* pResult) {
  // Only one of the two fields is set: an exit status for a normal exit, or a signal number for a
  // kill. The other keeps its default.
  if (WIFEXITED(nWaitStatus)) pResult->nExitStatus = WEXITSTATUS(nWaitStatus);
  if (WIFSIGNALED(nWaitStatus)) pResult->nSignal = WTERMSIG(nWaitStatus);
}

int WaitForChild(pid_t pid) {
  int nWaitStatus = 0;
  // Waiting is retried while a signal interrupts it, so a status is only returned after the child
  // has been reaped or waitpid failed for another reason.
  while (waitpid(pid, &nWaitStatus, 0) < 0 && errno == EINTR) {
  }
  return nWaitStatus;
}

// State letter of a process from /proc/<pid>/stat ('S' sleeping, 'R' running).
char ProcessState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string sStat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name sits in parentheses and may itself contain spaces or ')'. The state letter is
  // found two characters after the last ')'. A missing or short file gives '?'.
  const size_t nPos = sStat.rfind(')');
  return nPos != std::string::npos && nPos + 2 < sStat.size() ? sStat[nPos + 2] : '?';
}

}  // namespace

const char* RasterFilterPath() {
  return QX_RASTERFILTER_PATH;
}

FilterRunResult RunRasterFilter(const FilterRunOptions& options, const std::string& sScratchDir) {
  const std::string sOut = sScratchDir + "/filter.out";
  const std::string sErr = sScratchDir + "/filter.err";
  // Opened here, so that the offset the program leaves can be read back.
  const int fdIn = open(options.sStdinPath.empty() ? "/dev/null" : options.sStdinPath.c_str(),
                        O_RDONLY | O_CLOEXEC);
  int afdOut[2] = {-1, -1};
  const bool bPipe =
      options.eOutput == FilterOutput::ClosedPipe || options.eOutput == FilterOutput::Pipe;
  // For ClosedPipe, the read end is closed before fork. The program then writes into a pipe that
  // no one reads, and gets SIGPIPE or EPIPE.
  if (bPipe && pipe2(afdOut, O_CLOEXEC) == 0 && options.eOutput == FilterOutput::ClosedPipe) {
    close(afdOut[0]);
    afdOut[0] = -1;
  }
  // Flushing before fork keeps buffered output of the test from being written a second time by the
  // child.
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) ExecFilter(options, fdIn, sOut, sErr, afdOut[1]);
  // The parent must close its write end. Otherwise read below would never see end of file after
  // the program exits.
  if (afdOut[1] >= 0) close(afdOut[1]);
  FilterRunResult result;
  if (afdOut[0] >= 0) {
    // Read to its end while the program writes, so that it never waits.
    char achBuffer[65536];
    for (;;) {
      const ssize_t n = read(afdOut[0], achBuffer, sizeof achBuffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      result.sOut.append(achBuffer, static_cast<size_t>(n));
    }
    close(afdOut[0]);
  }
  if (pid > 0) {
    CollectStatus(WaitForChild(pid), &result);
    // Because the offset is shared, this shows how many input bytes the program consumed before it
    // exited.
    if (!options.sStdinPath.empty() && fdIn >= 0) result.nInputRead = lseek(fdIn, 0, SEEK_CUR);
    // Only File output is read back from disk. Pipe output was already collected above, and
    // DevFull and ClosedPipe give no output.
    if (options.eOutput == FilterOutput::File) result.sOut = ReadFile(sOut);
    result.sErr = ReadFile(sErr);
  }
  // If fork failed, pid is negative. The result then keeps its defaults, and only the input
  // descriptor is closed.
  if (fdIn >= 0) close(fdIn);
  return result;
}

PipedFilter::PipedFilter(const FilterRunOptions& options, const std::string& sScratchDir)
    : m_sOutPath(sScratchDir + "/filter.out"), m_sErrPath(sScratchDir + "/filter.err") {
  int afd[2];
  if (pipe(afd) != 0) return;
  fflush(nullptr);
  m_pid = fork();
  if (m_pid == 0) {
    // The child closes its copy of the write end. It then sees end of file as soon as the parent
    // calls CloseInput.
    close(afd[1]);
    ExecFilter(options, afd[0], m_sOutPath, m_sErrPath);
  }
  // The parent keeps a copy of the read end. Its only use is the FIONREAD query in
  // WaitUntilStalled, which counts the bytes still waiting in the pipe.
  m_fdReadCopy = afd[0];
  m_fdWrite = afd[1];
  // A filter that ends early must not kill the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
}

PipedFilter::~PipedFilter() {
  CloseInput();
  if (m_fdReadCopy >= 0) close(m_fdReadCopy);
  if (m_pid > 0) {
    // A child that Finish did not collect is killed and reaped here, so no run outlives its test.
    kill(m_pid, SIGKILL);
    WaitForChild(m_pid);
  }
}

void PipedFilter::Feed(const std::string& sBytes) {
  size_t nDone = 0;
  while (nDone < sBytes.size()) {
    const ssize_t n = write(m_fdWrite, sBytes.data() + nDone, sBytes.size() - nDone);
    if (n < 0 && errno == EINTR) continue;
    // SIGPIPE is ignored, so a write after the program has exited fails instead of killing the
    // test. Feed then stops quietly and leaves the rest unwritten.
    if (n <= 0) return;
    nDone += static_cast<size_t>(n);
  }
}

bool PipedFilter::WaitUntilStalled(int nTimeoutMs) {
  const auto tEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
  int nQuietPolls = 0;
  while (std::chrono::steady_clock::now() < tEnd) {
    int nPending = -1;
    ioctl(m_fdReadCopy, FIONREAD, &nPending);
    // One quiet poll needs an empty pipe and a sleeping process together. Anything else resets the
    // count.
    nQuietPolls = (nPending == 0 && ProcessState(m_pid) == 'S') ? nQuietPolls + 1 : 0;
    // Several quiet looks in a row: the program waits in its read.
    if (nQuietPolls >= 10) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void PipedFilter::Signal(int nSignal) {
  if (m_pid > 0) kill(m_pid, nSignal);
}

void PipedFilter::CloseInput() {
  // Closing the last write end gives the program end of file on its input. Setting the descriptor
  // to −1 makes a second close harmless.
  if (m_fdWrite >= 0) close(m_fdWrite);
  m_fdWrite = -1;
}

FilterRunResult PipedFilter::Finish() {
  CloseInput();
  FilterRunResult result;
  // If the pipe or fork failed, there is no child, so an empty result is returned.
  if (m_pid <= 0) return result;
  CollectStatus(WaitForChild(m_pid), &result);
  // The pid is set to −1 after the child is reaped, so the destructor does not kill or wait for it
  // a second time.
  m_pid = -1;
  result.sOut = ReadFile(m_sOutPath);
  result.sErr = ReadFile(m_sErrPath);
  return result;
}

}  // namespace qxtest
