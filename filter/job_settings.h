// Job settings: the rc file's printer name and parameter values, and the
// page geometry of the selected page size from the paper list, ImagingArea
// and PaperDimension files.
#pragma once

#include "filter/filter_job.h"

struct RcInfo;

// Widest raster line the band driver takes, in pixels.
constexpr int kMaxRasterWidth = 5760;

// Loads the rc file into g_RcInfo and fills the job from it.
int LoadJobSettings(FilterJob* pJob);

// Fills the job from a loaded table and reads the paper files: 0, or the
// status of the failed step (1, 5, 6, 7, 13, 14).
int ApplyRcSettings(RcInfo* pRcInfo, FilterJob* pJob);

// Raster width and height of the selected page size: 0, 1, 6 or 7.
int ReadPaperList(const char* pszPath, FilterJob* pJob);

// Paper size and imaging area of the selected page size: 0, 1, 7, 13 or 14.
int ReadPaperFiles(FilterJob* pJob, RcInfo* pRcInfo);

// Builds g_szLutDir, the printer's dither-cache directory: 0, or 1 when the
// path does not fit.
int SetLutDirectory(const FilterJob* pJob);
