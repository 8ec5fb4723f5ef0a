// The printer's job and page steps. A job is StartJob, then per page copy
// StartPage, its image, and EndPage, then EndJob. The image is streamed a
// few lines at a time from the top (BeginPageLines, NextPageLines and
// SendPageLines, then EndPageLines), or sent from its coded lines kept
// beforehand (SendKeptPage): a page that runs bottom to top is coded as it
// is read (BeginPageKeep, NextPageLines and SendPageLines, then
// EndPageKeep) and sent once it is complete.
#pragma once

#include <cstdint>

#include "device/job_state.h"

// Derives the DeviceContext from *pState->pSettings, opens
// the screens, allocates the work buffers and writes the job header to
// pState->pSink: 0, or 1 when the screens or a buffer cannot be had.
int StartJob(JobState* pState);
// Writes the job trailer and closes the screens.
int EndJob(JobState* pState);
// Page begin for the next page copy, unless it is skipped.
int StartPage(JobState* pState);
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

// Has the streamed image keep its coded lines too (after BeginPageLines):
// as sent, in pKeep, and unless pKeepOther is null, coded for the page
// sent bottom to top, in pKeepOther. Both are reset to the page's lines.
void KeepPageLines(JobState* pState, CodedImage* pKeep, CodedImage* pKeepOther);
// True when a line of the streamed image could not be kept.
bool PageKeepFailed(const JobState* pState);

// Codes the lines of the next page copy as NextPageLines and SendPageLines
// hand them in, top line of the raster first, without sending them: each at
// the page line it has when the page is sent in the direction bBottomUp
// says, into pKeep, and unless pKeepOther is null, at the line it has when
// sent the other way, into pKeepOther (both reset to the page's lines).
// Writes nothing. 0, or 1 when the page is wider than the work area.
int BeginPageKeep(JobState* pState, bool bBottomUp, CodedImage* pKeep, CodedImage* pKeepOther);
// Waits until every line handed in is kept: 0, or 1 when a line could not
// be kept (the memory could not be had).
int EndPageKeep(JobState* pState);

// Sends the kept lines as the image of the page copy begun by StartPage,
// top line first: 0, or -1 when a coder refused a line. A cancelled job
// stops after the current line.
int SendKeptPage(JobState* pState, const CodedImage& image);
// Page end (when page begin was written), then the sink is flushed.
int EndPage(JobState* pState);

// Allocates the block area and the colour area and points the
// DeviceContext at them: 0, or 1 when an allocation fails.
int AllocDeviceBuffers(JobState* pState);
