// papplJobCancel, taken over in the program so that PAPPL's own Cancel-Job
// (libpappl calls it through its import table) keeps a cancel it cannot
// take yet; see job_cancel.h.
#include <pappl/pappl.h>

#include "printer_app/job_cancel.h"

extern "C" void papplJobCancel(pappl_job_t* pJob) {
  if (pJob == nullptr || DeferJobCancel(pJob)) return;
  CancelJobNow(pJob);
}
