// Child processes for end-to-end tests.
#include "tests/printconf/run_program.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/common/temp_dir.h"

// The parent's environment is copied into the child's, apart from QX_PRINTERS_DIR.
extern char** environ;

namespace qxtest {

namespace {

// A child started, and where its output goes.
struct StartedProgram {
  // pid stays -1 when fork fails, and FinishProgram then skips waitpid.
  pid_t pid = -1;
  // Each child gets its own folder for its output files. The unique_ptr lets a StartedProgram move
  // into a vector while the folder lives until FinishProgram has read it.
  std::unique_ptr<TempDir> pOutput = std::make_unique<TempDir>();
};

StartedProgram StartProgram(const std::string& sBinary, const std::string& sArgv0,
                            const std::vector<std::string>& args, const RunOptions& options) {
  StartedProgram started;
  std::string sOutPath = started.pOutput->File("stdout");
  std::string sErrPath = started.pOutput->File("stderr");

  // Everything the child needs is prepared before the fork.
  std::vector<std::string> env;
  for (char** pp = environ; *pp != nullptr; ++pp) {
    // 16 is the length of "QX_PRINTERS_DIR=". Every inherited value is dropped, so only a
    // non-empty sPrintersDir sets the variable.
    if (strncmp(*pp, "QX_PRINTERS_DIR=", 16) != 0) env.push_back(*pp);
  }
  if (!options.sPrintersDir.empty()) env.push_back("QX_PRINTERS_DIR=" + options.sPrintersDir);
  std::vector<char*> envp;
  // envp and argv point into env and argvStrings, which outlive the execve call in the child.
  for (std::string& s : env) envp.push_back(&s[0]);
  envp.push_back(nullptr);
  std::vector<std::string> argvStrings;
  argvStrings.push_back(sArgv0);
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argvStrings) argv.push_back(&s[0]);
  argv.push_back(nullptr);

  // Without this flush, output still buffered before the fork would be written twice, once by each
  // process.
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    int fdOut = open(sOutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int fdErr = open(sErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Exit 127 marks a child that could not set itself up or could not exec.
    if (fdOut < 0 || fdErr < 0 || dup2(fdOut, 1) < 0 || dup2(fdErr, 2) < 0) _exit(127);
    if (options.nUmask >= 0) umask(static_cast<mode_t>(options.nUmask));
    if (options.nUid >= 0) {
      // setgroups and setgid come before setuid because, once root is dropped, they would be
      // refused.
      gid_t nGid = static_cast<gid_t>(options.nUid);
      if (setgroups(1, &nGid) != 0 || setgid(nGid) != 0 ||
          setuid(static_cast<uid_t>(options.nUid)) != 0) {
        _exit(127);
      }
    }
    if (options.lFileSizeLimit >= 0) {
      // No core file is left behind when SIGXFSZ kills the child.
      struct rlimit noCore = {0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      // Kept across exec: ignored, writes fail with EFBIG; by default it kills.
      signal(SIGXFSZ, options.bFileSizeKills ? SIG_DFL : SIG_IGN);
      struct rlimit limit;
      // Setting the soft and hard limits equal keeps the child from raising its own limit.
      limit.rlim_cur = static_cast<rlim_t>(options.lFileSizeLimit);
      limit.rlim_max = static_cast<rlim_t>(options.lFileSizeLimit);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    // When the alarm fires, SIGALRM ends the child, and FinishProgram reports nExit -1 with
    // nSignal set to SIGALRM.
    if (options.nTimeoutSeconds > 0) alarm(options.nTimeoutSeconds);  // kept across exec
    execve(sBinary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  started.pid = pid;
  return started;
}

RunResult FinishProgram(const StartedProgram& started) {
  RunResult result;
  int nWaitStatus = 0;
  const pid_t pid = started.pid;
  // If waitpid fails, nWaitStatus stays 0, for which WIFSIGNALED is false, so the result stays at
  // nExit -1 and nSignal 0.
  if (pid > 0 && waitpid(pid, &nWaitStatus, 0) == pid && WIFEXITED(nWaitStatus)) {
    result.nExit = WEXITSTATUS(nWaitStatus);
  } else if (pid > 0 && WIFSIGNALED(nWaitStatus)) {
    result.nSignal = WTERMSIG(nWaitStatus);
  }
  // Output is read even from a killed child, so whatever it wrote before dying is reported.
  result.sOut = ReadFile(started.pOutput->File("stdout"));
  result.sErr = ReadFile(started.pOutput->File("stderr"));
  return result;
}

}  // namespace

RunResult RunProgram(const std::string& sBinary, const std::string& sArgv0,
                     const std::vector<std::string>& args, const RunOptions& options) {
  StartedProgram started = StartProgram(sBinary, sArgv0, args, options);
  if (options.lTermAfterMicroseconds >= 0 && started.pid > 0) {
    // The delay counts from the return of fork. A child that has already exited stays unreaped
    // until waitpid, so the kill finds it and leaves its normal exit status unchanged.
    usleep(static_cast<useconds_t>(options.lTermAfterMicroseconds));
    kill(started.pid, SIGTERM);
  }
  return FinishProgram(started);
}

std::vector<RunResult> RunProgramsTogether(const std::string& sBinary, const std::string& sArgv0,
                                           const std::vector<std::vector<std::string>>& vArgs,
                                           const RunOptions& options) {
  // Every child is started before any is waited on, so the children run at the same time. The
  // results follow the order of vArgs.
  std::vector<StartedProgram> vStarted;
  for (const std::vector<std::string>& args : vArgs) {
    vStarted.push_back(StartProgram(sBinary, sArgv0, args, options));
  }
  std::vector<RunResult> vResults;
  for (const StartedProgram& started : vStarted) vResults.push_back(FinishProgram(started));
  return vResults;
}

}  // namespace qxtest
