// From the job's settings to the printer state: the DeviceContext that the
// rest of the device layer, the colour, halftone and raster code read.
#pragma once

#include "device/job_settings.h"
#include "device/job_state.h"

// Resets pState->Device and the page flags and derives the DeviceContext
// from the job settings.
void DeriveJobState(const JobSettings& settings, JobState* pState);

// Lines of the image the printer is told: the imaging area's height (its
// bottom from the top less the bottom margin, in points) at 600 dpi, in
// unsigned arithmetic cut to 16 bits, as the printer has always been told.
int16_t ImageLinesOf(int16_t nAreaBottomFromTop, int16_t nMarginBottom);

// The same for a page geometry, whose bottom margin is the paper length less
// the area's bottom from the top.
int16_t AnnouncedImageHeight(const PageGeometry& geometry);
