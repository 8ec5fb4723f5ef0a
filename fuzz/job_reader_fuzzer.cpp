// The preview tool's job reader on any bytes: every page handed out is
// complete and self-consistent, and the verdict agrees with the error list.
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/jobview/job_reader.h"

namespace {

constexpr size_t kMaxErrors = 50;  // the reader stops listing there

void CheckPage(const PageView& page, int nExpectedNumber) {
  QX_FUZZ_CHECK(page.nNumber == nExpectedNumber);
  for (int nPlane = 0; nPlane < kViewPlanes; ++nPlane) {
    const PlaneRaster& plane = page.aPlanes[nPlane];
    if (!plane.abySent.empty()) {
      QX_FUZZ_CHECK(plane.abySent.size() == page.wHeight);
      QX_FUZZ_CHECK(plane.abyLines.size() == size_t{page.nLineBytes} * page.wHeight);
    }
    // Whole bytes of padded pixels: the ink can never pass the image area.
    const double dCoverage = PlaneCoverage(page, nPlane);
    QX_FUZZ_CHECK(dCoverage >= 0.0 && dCoverage <= 100.0 + 1e-9);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  JobView job;
  int nPagesSeen = 0;
  const int nResult = ReadJob(pData, nSize, &job, [&](const PageView& page) {
    ++nPagesSeen;
    CheckPage(page, nPagesSeen);
  });
  QX_FUZZ_CHECK(nResult == (job.asErrors.empty() ? 0 : 1));
  QX_FUZZ_CHECK(job.asErrors.size() <= kMaxErrors);
  QX_FUZZ_CHECK(nPagesSeen == job.nPages);
  for (const std::string& sError : job.asErrors) QX_FUZZ_CHECK(sError.rfind("offset ", 0) == 0);
  return 0;
}
