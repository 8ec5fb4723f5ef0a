// Blank-page skipping: with QXSkipBlank ON an all-white page copy is not sent.
#pragma once

#include "filter/filter_job.h"

// 1 when the page copy in the band buffer is white and is to be skipped
// (bit kPageSkipped of nPageFlags is then set), else 0.
int IsBlankPage(FilterJob* pJob, JobState* pState);
