// Job settings from a printer's files: the rc file's printer name and
// parameter values, and the page geometry of the selected page size from the
// paper list, ImagingArea and PaperDimension files.
#pragma once

#include <cstdint>
#include <string>

#include "device/job_settings.h"
#include "raster/raster_limits.h"

struct RcInfo;

// Loads the rc file into a table of its own and builds the settings from
// it: 0, or the status of the failed step (1, 5, 6, 7, 13, 14), reported.
// A paper list, ImagingArea or PaperDimension that is not a regular file or
// is read beyond 1 MiB gives 1; paper files that disagree with the paper
// list (CheckPaperAgreement) give 6.
int LoadJobSettings(const char* pszRcPath, const char* pszPaperListPath, JobSettings* pSettings);

// Builds the settings from a loaded table and the paper files: 0, or the
// status of the failed step (1, 5, 6, 7, 13, 14), reported.
int JobSettingsFromRc(const RcInfo* pRcInfo, const char* pszPaperListPath, JobSettings* pSettings);

// Copies the table's selections and numbers into the settings (geometry
// and lut directory aside).
void ApplyRcValues(const RcInfo* pRcInfo, JobSettings* pSettings);

// Raster width and height of the selected page size: 0, 1, 6 or 7.
int ReadPaperList(const char* pszPath, const RcInfo* pRcInfo, PageGeometry* pGeometry);

// Paper size and imaging area of the selected page size: 0, 1, 7, 13 or 14.
int ReadPaperFiles(const RcInfo* pRcInfo, PageGeometry* pGeometry);


// Whether the paper list's raster fits the image the printer is told: the
// announced height above 0, at least the raster height and within the paper
// length at 600 dpi; the raster width at least 1 and within the paper width
// at 600 dpi. A smaller raster is fine. 0, or 6 with one "Error: " line
// naming the page size key, the paper list and the numbers.
int CheckPaperAgreement(const char* pszKey, const char* pszPaperListPath,
                        const PageGeometry& geometry);

// The printer's dither-cache directory: 0, or 1 when the path does not fit.
int SetLutDirectory(const char* pszPrinter, std::string* psLutDir);
