// The printer's job and page steps. A job is StartJob, then per page copy
// StartPage, its image, and EndPage, then EndJob. The image is either sent
// from a page kept in memory (WriteBand, one band per page) or streamed a
// few lines at a time from the top (BeginPageLines, NextPageLines and
// SendPageLines, then EndPageLines); a page that runs bottom to top has to
// be kept.
#pragma once

#include <cstdint>

#include "device/job_state.h"

// Derives the DeviceContext from *pState->pSettings, opens
// the screens, allocates the work buffers and writes the job header to
// pState->pSink: 0, or 1 when the screens or a buffer cannot be had.
int StartJob(JobState* pState);
// Writes the job trailer and closes the screens.
int EndJob(JobState* pState);
// Page begin for the page copy in pState->pBandData, unless it is skipped.
int StartPage(JobState* pState);
// Sends the band: 0, or -1 when the band driver refused a line.
int WriteBand(JobState* pState);
// True when the next page copy's lines go to the printer bottom to top
// (reversed order, or the back of a long-edge sheet).
bool NextPageRunsBottomUp(const JobState* pState);
// Starts the streamed image of the page copy begun by StartPage; its first
// lines are page line nFirstLine onward (the white lines above them send
// nothing).
int BeginPageLines(JobState* pState, int32_t nFirstLine);
// Room for the next lines: kStreamGroupLines lines, *pnStride bytes apart.
void NextPageLines(JobState* pState, uint8_t** ppLines, size_t* pnStride);
// Sends the first nLines lines of that room: 0, or -1 once a coder refused
// a line.
int SendPageLines(JobState* pState, int32_t nLines);
// Ends the streamed image: 0, or -1 when a coder refused a line.
int EndPageLines(JobState* pState);
// Page end (when page begin was written), then the sink is flushed.
int EndPage(JobState* pState);

// Allocates the block area and the colour area and points the
// DeviceContext at them: 0, or 1 when an allocation fails.
int AllocDeviceBuffers(JobState* pState);

// Fills pState->Band for the current band.
void SetupBand(JobState* pState);
