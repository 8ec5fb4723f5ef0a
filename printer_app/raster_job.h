// A PAPPL job through the print pipeline. PAPPL hands the driver a page
// line by line; the pipeline pulls whole pages from a page source. Each page
// is placed on the printer's raster and kept in the job's page spool; at the
// end of the job all pages run through RunPrintJob at once, so two-sided
// jobs pair their pages as the printer needs, and the printer stream goes to
// the PAPPL device.
#pragma once

#include <pappl/pappl.h>

#include "printer_app/printer_models.h"

// The raster callbacks of every driver.
bool StartRasterJob(pappl_job_t* pJob, pappl_pr_options_t* pOptions, pappl_device_t* pDevice);
bool StartRasterPage(pappl_job_t* pJob, pappl_pr_options_t* pOptions, pappl_device_t* pDevice,
                     unsigned nPage);
bool WriteRasterLine(pappl_job_t* pJob, pappl_pr_options_t* pOptions, pappl_device_t* pDevice,
                     unsigned nY, const unsigned char* pLine);
bool EndRasterPage(pappl_job_t* pJob, pappl_pr_options_t* pOptions, pappl_device_t* pDevice,
                   unsigned nPage);
bool EndRasterJob(pappl_job_t* pJob, pappl_pr_options_t* pOptions, pappl_device_t* pDevice);

// The start of a job with nCopies collated copies of its pages (PAPPL's
// callback makes one).
bool BeginRasterJob(pappl_job_t* pJob, pappl_pr_options_t* pOptions, pappl_device_t* pDevice,
                    int nCopies);

// The end of a job: the spooled pages through the pipeline. Every page sent
// is counted as an impression when bCountImpressions is set (PAPPL counts
// the pages of its own raster path).
bool FinishRasterJob(pappl_job_t* pJob, bool bCountImpressions);

// Drops the job's spooled pages without printing them.
void DiscardRasterJob(pappl_job_t* pJob);

// The model of the job's printer (the driver data's extension).
const PrinterModel* ModelOfJob(pappl_job_t* pJob);

// The job's document file. PAPPL may start a job that a cancel reached as
// it became pending: the cancel removed the document and the start set the
// job processing again. Such a job has no file; it is cancelled again here
// (so it ends canceled) and null is returned.
const char* JobDocumentOrCancel(pappl_job_t* pJob);
