// rasterfilter's job loop: pages from the input, passes per page, and the
// printer's device callbacks that turn each page copy into output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter/band_buffer.h"
#include "filter/filter_job.h"

// The printer's callbacks, in slot order. The sixth slot is never called.
struct DeviceCallbacks {
  int (*pfnStartJob)(FilterJob*, JobState*);
  int (*pfnEndJob)();
  int (*pfnStartPage)(FilterJob*, JobState*);
  int (*pfnEndPage)(FilterJob*, JobState*);
  int (*pfnWriteBand)(FilterJob*, JobState*);
  int (*pfnReserved)();
};

// Bytes written to the output when the job is cut short by SIGTERM.
constexpr int kTerminationPadBytes = 5768;

// The callback table in use.
extern DeviceCallbacks g_DeviceCallbacks;
// Passes per page (copies made by the filter).
extern int g_nCopies;
// The current pass, from 0.
extern int g_nCopyIndex;

int RunJob(FilterJob* pJob);

int SetFunctionTable();
void ClearFunctionTable();

int AllocJobBuffers(JobState* pState);
void FreeJobBuffers();

int BeginPageCopy(FilterJob* pJob, int nCopyNumber, JobState* pState);
int SendPageCopy(FilterJob* pJob, JobState* pState);
int FinishPageCopy(FilterJob* pJob, JobState* pState);


// Writes the SIGTERM padding: kTerminationPadBytes zero bytes to stdout.
void PadOutput();

// When SIGTERM arrived during the page copy: padding, EndJob, flush, release
// and exit with status 0. Returns when no termination is pending.
void EndJobIfTerminated();
