// The PJL job header that opens every job (job options, language switch,
// PCL XL session) and the trailer that closes it.
#pragma once

#include <ctime>

#include "device/job_state.h"

struct DeviceContext;

// Length of the JOBTIME line; a shorter printf result stops the header.
constexpr int kJobTimeLineLength = 36;

struct PclSink;

// Writes the JOBTIME line for the given local time; returns its length, or
// -1 when it could not be written.
int PrintJobTime(PclSink* pSink, const std::tm* pTime);

void WriteJobHeader(DeviceContext* pDevice, const JobState* pState);
void WriteJobTrailer(DeviceContext* pDevice);
