// The thread count of a job: the caller's, QX_THREADS, or the online CPUs.
#include "pipeline/thread_count.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "raster/image_stream.h"

namespace {

// QX_THREADS as a count: 1 .. kMaxStreamThreads, or 0 when unset or invalid.
int EnvironmentThreads(const JobMessageOut* pMessages) {
  // An unset or empty variable is not a value at all, so it is ignored without a warning.
  const char* pszValue = getenv("QX_THREADS");
  if (pszValue == nullptr || pszValue[0] == '\0') return 0;
  const std::string_view sValue(pszValue);
  int nCount = 0;
  // A value longer than two characters is refused even when its digits are valid, so "007" warns
  // although it would read as 7.
  bool bValid = sValue.size() <= 2;
  for (const char c : sValue) {
    if (c < '0' || c > '9') bValid = false;
    nCount = nCount * 10 + (c - '0');
  }
  if (!bValid || nCount < 1 || nCount > kMaxStreamThreads) {
    // The value is echoed with at most 16 characters, so the warning line always fits in szText.
    char szText[96];
    snprintf(szText, sizeof szText, "QX_THREADS=%.16s is not a thread count from 1 to %d; ignored",
             pszValue, kMaxStreamThreads);
    SendJobMessage(pMessages, JobMessageLevel::Warning, szText);
    return 0;
  }
  return nCount;
}

}  // namespace

int ResolveThreadCount(int nRequested, const JobMessageOut* pMessages) {
  // A caller's explicit count wins over QX_THREADS, which is read only when nRequested is 0 or
  // negative, and it is capped at kMaxStreamThreads.
  if (nRequested >= 1) return nRequested < kMaxStreamThreads ? nRequested : kMaxStreamThreads;
  const int nEnvironment = EnvironmentThreads(pMessages);
  if (nEnvironment != 0) return nEnvironment;
  const long nOnline = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf gives -1 when the count is unknown, and the job then takes one thread.
  if (nOnline < 1) return 1;
  // Only this default path is capped at kDefaultMaxThreads: a 16-CPU machine gets 8, while
  // QX_THREADS may ask for more.
  return nOnline < kDefaultMaxThreads ? static_cast<int>(nOnline) : kDefaultMaxThreads;
}
