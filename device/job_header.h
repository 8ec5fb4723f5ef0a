// The PJL job header that opens every job (job options, language switch,
// PCL XL session) and the trailer that closes it.
#pragma once

#include <ctime>

#include "device/job_settings.h"

struct DeviceContext;

// Length of the JOBTIME line; a shorter printf result stops the header.
constexpr int kJobTimeLineLength = 36;

struct PclSink;

// Writes the JOBTIME line for the given local time; returns its length, or
// -1 when it could not be written.
int PrintJobTime(PclSink* pSink, const std::tm* pTime);

// Writes the header of a job of these settings to pDevice->Image.pSink and
// marks the session open; a JOBTIME line that could not be written stops it
// there.
void WriteJobHeader(DeviceContext* pDevice, const JobSettings& settings);
void WriteJobTrailer(DeviceContext* pDevice);
