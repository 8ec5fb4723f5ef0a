// Print settings of a job: the condensed PrintOptions and the DeviceContext
// that the rest of the device layer, the colour, halftone and band code read.
#pragma once

#include "device/job_settings.h"
#include "device/job_state.h"

// Fills pState->Options from the job settings and the band geometry of the
// JobState (one band per page).
void BuildPrintOptions(const JobSettings& settings, JobState* pState);

// Resets pState->Device and fills it from pState->Options.
void MapSettings(JobState* pState);
