// Print settings of a job: the condensed PrintOptions and the DeviceContext
// that the rest of the device layer, the colour, halftone and band code read.
#pragma once

#include "filter/filter_job.h"

// Fills *pState->pOptions from the job settings and the band geometry of
// the JobState (one band per page).
void BuildPrintOptions(const FilterJob* pJob, JobState* pState);

// Zero-fills *pState->pDevice and fills it from *pState->pOptions.
void MapSettings(JobState* pState);
