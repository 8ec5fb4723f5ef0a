// The job loop's messages. Their texts stay exactly as they are, odd
// spellings and spacing included: spoolers and administrators' scripts
// match these lines to tell a finished job from a failed one.
#include "pipeline/job_messages.h"

#include <array>
#include <cstdio>

namespace {

// In JobMessage order.
constexpr std::array<const char*, 10> kTexts = {{
    "INFO: The printer is ready to print.\n",
    "ERROR: No pages found!\n",
    "ERROR: Initializing printer for new job failed.\n",
    "ERROR: Initializing the printer for new page failed.\n",
    "ERROR:   Reading pixels failed\n",
    "ERROR: Unable to create a temporay file\n",
    "ERROR: Writing raster data to temporary file failed,just ONE copy will be printed!\n",
    "ERROR: Reading raster data from temporary file failed!\n",
    "ERROR: The printer stream could not be written: %s\n",
    "ERROR: A raster line could not be coded.\n",
}};

}  // namespace

const char* JobMessageText(JobMessage eMessage) {
  const size_t nIndex = static_cast<size_t>(eMessage);
  return nIndex < kTexts.size() ? kTexts[nIndex] : "";
}

void ReportJobMessage(JobMessage eMessage, const char* pszCause) {
  fprintf(stderr, JobMessageText(eMessage), pszCause != nullptr ? pszCause : "");
}

void ReportPageEndedEarly(int nPage, size_t nMissing, size_t nLines) {
  fprintf(stderr, "WARNING: Page %d ended early: %zu of its %zu lines were missing and print white.\n",
          nPage, nMissing, nLines);
}
