// Runs a program as a child process under a chosen argv[0], with its output
// collected, for the end-to-end tests of qxprintconf.
#pragma once

#include <string>
#include <vector>

namespace qxtest {

struct RunOptions {
  std::string sPrintersDir;     // QX_PRINTERS_DIR of the child ("" leaves it unset)
  long lFileSizeLimit = -1;     // RLIMIT_FSIZE in bytes (-1: unlimited)
  bool bFileSizeKills = false;  // beyond the limit: false, writes fail with EFBIG; true, the
                                // child is killed by SIGXFSZ part way through its write
  int nUid = -1;                // user and group the child runs as (-1: unchanged)
  unsigned nTimeoutSeconds = 30;  // a child still running then is killed (nExit -1)
  int nUmask = -1;              // umask of the child (-1: inherited)
  long lTermAfterMicroseconds = -1;  // RunProgram: SIGTERM that long after the start (-1: none)
};

struct RunResult {
  int nExit = -1;  // exit status, or -1 when the child did not exit normally
  int nSignal = 0;  // the signal that ended the child, or 0
  std::string sOut;
  std::string sErr;
};

// Executes sBinary with argv[0] = sArgv0 and the arguments.
RunResult RunProgram(const std::string& sBinary, const std::string& sArgv0,
                     const std::vector<std::string>& args, const RunOptions& options);

// Starts one child per argument list, all before any is waited for, and
// returns their results in the same order.
std::vector<RunResult> RunProgramsTogether(const std::string& sBinary, const std::string& sArgv0,
                                           const std::vector<std::vector<std::string>>& vArgs,
                                           const RunOptions& options);

}  // namespace qxtest
