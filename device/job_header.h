// The PJL job header that opens every job (job options, language switch,
// PCL XL session) and the trailer that closes it.
#pragma once

#include <ctime>

#include "filter/filter_job.h"

struct DeviceContext;

// Length of the JOBTIME line; a shorter printf result stops the header.
constexpr int kJobTimeLineLength = 36;

// Writes the JOBTIME line for the given local time with printf; returns
// printf's result.
int PrintJobTime(const std::tm* pTime);

void WriteJobHeader(DeviceContext* pDevice, const JobState* pState);
void WriteJobTrailer(DeviceContext* pDevice);
