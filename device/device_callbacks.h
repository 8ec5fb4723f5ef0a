// The printer's job and page callbacks (the DeviceCallbacks table of the job
// loop) and the job's work buffers.
#pragma once

#include <cstdint>

#include "filter/filter_job.h"

// nPageFlags bit: page begin was written for the current page copy.
constexpr int16_t kPageBegun = 2;

// Line-buffer bytes per pixel and the run table's extra bytes.
constexpr int kLineBytesColor = 6;
constexpr int kLineBytesMono = 3;
constexpr int kLineBufferExtra = 24;

// The band driver's work area (also pBlockArea of the DeviceContext).
extern uint8_t* g_pBlockAreaMem;
// The colour area: colour table and tone curves.
extern uint8_t* g_pColorAreaMem;
// The line buffers and the run table.
extern uint8_t* g_pLineAreaMem;

int StartJob(FilterJob* pJob, JobState* pState);
int EndJob();
int StartPage(FilterJob* pJob, JobState* pState);
int EndPage(FilterJob* pJob, JobState* pState);
int WriteBand(FilterJob* pJob, JobState* pState);

// Allocates the three work buffers and points the DeviceContext and the
// line-buffer globals at them: 0, or 1 when an allocation fails.
int AllocDeviceBuffers(JobState* pState);
// Frees the three work buffers (each only if present) and resets them.
void FreeDeviceBuffers();

// Fills the BandDesc for the current band.
void SetupBand(JobState* pState);
