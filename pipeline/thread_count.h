// How many threads code a job's image lines. QX_THREADS in the environment
// sets the count (1 codes every line on the job's own thread); without it
// the job takes one thread per online CPU, at most kDefaultMaxThreads.
#pragma once

#include "pipeline/job_messages.h"

// Most threads taken by default.
constexpr int kDefaultMaxThreads = 8;

// The count for a job that asks for nRequested threads (0: the default
// above). A QX_THREADS value that is not a whole number from 1 to 64 is
// ignored with one warning to pMessages (null: standard error).
int ResolveThreadCount(int nRequested, const JobMessageOut* pMessages = nullptr);
