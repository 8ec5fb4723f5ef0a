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

// Lines of the image the printer is told: the imaging area's height (its
// bottom from the top less the bottom margin, in points) at 600 dpi, in
// unsigned arithmetic cut to 16 bits, as the printer has always been told.
int16_t ImageLinesOf(int16_t nAreaBottomFromTop, int16_t nMarginBottom);

// The same for a page geometry, with the bottom margin BuildPrintOptions gives.
int16_t AnnouncedImageHeight(const PageGeometry& geometry);
