// Runs the real rasterfilter binary for end-to-end tests: arguments,
// environment, standard input from a file or a pipe the test controls,
// standard output and standard error collected from files.
#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace qxtest {

// Where standard output goes: a file the result holds, /dev/full, a pipe
// whose reader has gone before the start (SIGPIPE as the program sets it),
// or a pipe the test reads into the result (so that a file size limit
// binds the program's other files only).
enum class FilterOutput { File, DevFull, ClosedPipe, Pipe };

struct FilterRunOptions {
  std::vector<std::string> asArgs;       // after the program name
  std::string sStdinPath;                // empty: /dev/null
  std::vector<std::pair<std::string, std::string>> aEnv;  // variables to set
  std::vector<std::string> asUnsetEnv;   // variables to remove
  long nFileSizeLimit = -1;              // RLIMIT_FSIZE in bytes, SIGXFSZ ignored
  FilterOutput eOutput = FilterOutput::File;
};

struct FilterRunResult {
  int nExitStatus = -1;   // -1 when the program did not exit normally
  int nSignal = 0;        // the signal that ended it, if any
  std::string sOut;
  std::string sErr;
  long nInputRead = -1;   // bytes taken from sStdinPath (the program shares its offset)
};

// Path of the rasterfilter binary under test.
const char* RasterFilterPath();

// Runs rasterfilter to completion; sScratchDir receives the output files.
FilterRunResult RunRasterFilter(const FilterRunOptions& options, const std::string& sScratchDir);

// A rasterfilter whose standard input is a pipe fed by the test.
class PipedFilter {
 public:
  PipedFilter(const FilterRunOptions& options, const std::string& sScratchDir);
  ~PipedFilter();
  PipedFilter(const PipedFilter&) = delete;
  PipedFilter& operator=(const PipedFilter&) = delete;

  // Writes bytes into the pipe (blocking until all are taken).
  void Feed(const std::string& sBytes);
  // Waits until the program has taken every byte fed so far and sleeps in a
  // read for more. False after the timeout.
  bool WaitUntilStalled(int nTimeoutMs);
  void Signal(int nSignal);
  void CloseInput();
  // Closes the input and waits for the end.
  FilterRunResult Finish();

 private:
  pid_t m_pid = -1;
  int m_fdWrite = -1;
  int m_fdReadCopy = -1;   // the pipe's read end, kept to see what is left in it
  std::string m_sOutPath;
  std::string m_sErrPath;
};

}  // namespace qxtest
