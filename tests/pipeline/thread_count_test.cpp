// The thread count of a job: the caller's count, QX_THREADS, the machine's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "pipeline/thread_count.h"
#include "tests/common/capture_output.h"

namespace {

// The expected fallback: online processors clamped to 1…kDefaultMaxThreads. For example, sysconf
// returning -1 gives 1.
int MachineDefault() {
  const long nOnline = sysconf(_SC_NPROCESSORS_ONLN);
  return nOnline < 1 ? 1 : nOnline < kDefaultMaxThreads ? static_cast<int>(nOnline)
                                                         : kDefaultMaxThreads;
}

TEST(ThreadCount, CallerThenEnvironmentThenMachine) {
  struct Case {
    int nRequested;
    const char* pszEnvironment;  // null: unset
    int nWant;                   // 0: the machine's default
    bool bWarns;
  };
  // A request of 0 defers to QX_THREADS. An empty value counts as unset. Values 1 to 64 are taken.
  // Values 65, 0, -2, 2x and 999 warn and fall back to the machine. A request of 5 beats
  // QX_THREADS=3. A request of 100 is capped at 64 without a warning.
  const Case aCases[] = {
      {0, nullptr, 0, false},  {0, "", 0, false},     {0, "1", 1, false},
      {0, "3", 3, false},      {0, "64", 64, false},  {0, "65", 0, true},
      {0, "0", 0, true},       {0, "-2", 0, true},    {0, "2x", 0, true},
      {0, "999", 0, true},     {5, "3", 5, false},    {100, nullptr, 64, false},
  };
  for (const Case& c : aCases) {
    SCOPED_TRACE(testing::Message() << c.nRequested << " / "
                                    << (c.pszEnvironment ? c.pszEnvironment : "(unset)"));
    if (c.pszEnvironment != nullptr) {
      setenv("QX_THREADS", c.pszEnvironment, 1);
    } else {
      unsetenv("QX_THREADS");
    }
    int nGot = 0;
    // Standard error is captured so the warning can be checked.
    const std::string sErr = qxtest::CaptureStderr([&] { nGot = ResolveThreadCount(c.nRequested); });
    EXPECT_EQ(nGot, c.nWant != 0 ? c.nWant : MachineDefault());
    // The warning must begin standard error, not just appear in it.
    EXPECT_EQ(sErr.find("WARNING: QX_THREADS=") == 0, c.bWarns) << sErr;
  }
  // Unset again so later tests see no QX_THREADS.
  unsetenv("QX_THREADS");
}

}  // namespace
