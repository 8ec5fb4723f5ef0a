// Cancels that PAPPL cannot take at the moment they come. A job is held
// from the moment its request is read until its document is stored; a
// cancel in the short spans before the document file is open and after it
// is closed ends the job at once, and PAPPL then marks the job pending all
// the same, out of the printer's list of active jobs: it would never print
// nor end. Such a cancel is kept here and applied once the job is pending
// or printing (the pending-jobs timer, and the start of a job, look).
#pragma once

#include <pappl/pappl.h>

// Keeps the cancel of a held job whose document is not yet stored: true,
// the cancel is kept; false, the caller cancels the job now.
bool DeferJobCancel(pappl_job_t* pJob);

// PAPPL's own papplJobCancel.
void CancelJobNow(pappl_job_t* pJob);

// At the start of a job: a cancel kept for it is applied now (the job ends
// canceled); true then.
bool ApplyDeferredCancel(pappl_job_t* pJob);

// The kept cancels of the printer's jobs that can now be taken: pending or
// printing jobs, held jobs whose document is stored, held jobs whose
// document never began within nHeldSeconds (a Create-Job without a
// document). Cancels of jobs that ended or are gone are forgotten.
void ApplyDeferredCancels(pappl_printer_t* pPrinter, int nHeldSeconds);
