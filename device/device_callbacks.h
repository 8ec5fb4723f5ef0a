// The printer's job and page steps. A job is StartJob, then per page copy
// StartPage, WriteBand (one band per page) and EndPage, then EndJob.
#pragma once

#include <cstdint>

#include "device/job_state.h"

// Line-buffer bytes per pixel and the run table's extra bytes.
constexpr int kLineBytesColor = 6;
constexpr int kLineBytesMono = 3;
constexpr int kLineBufferExtra = 24;

// Derives the options and the DeviceContext from *pState->pSettings, opens
// the screens, allocates the work buffers and writes the job header to
// pState->pSink: 0, or 1 when the screens or a buffer cannot be had.
int StartJob(JobState* pState);
// Writes the job trailer and closes the screens.
int EndJob(JobState* pState);
// Page begin for the page copy in pState->pBandData, unless it is skipped.
int StartPage(JobState* pState);
// Sends the band: 0, or -1 when the band driver refused a line.
int WriteBand(JobState* pState);
// Page end (when page begin was written), then the sink is flushed.
int EndPage(JobState* pState);

// Allocates the three work buffers and points the DeviceContext and its line
// buffers at them: 0, or 1 when an allocation fails.
int AllocDeviceBuffers(JobState* pState);

// Fills pState->Band for the current band.
void SetupBand(JobState* pState);
