// A PAPPL job through the print pipeline. PAPPL hands the driver a page
// line by line; the pipeline pulls pages from a page source. From the job's
// first page on, RunPrintJob runs on a thread of the job's own, its page
// source a small queue of lines that the raster callbacks fill as the lines
// are placed on the printer's raster; the printer stream goes to the PAPPL
// device while the document is still being read. Copies and two-sided
// printing are the pipeline's. The thread is joined as the job ends, on
// every path.
#pragma once

#include <pappl/pappl.h>

#include <string>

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
// callback makes one). Every page sent is counted as an impression when
// bCountImpressions is set (PAPPL counts the pages of its own raster path).
bool BeginRasterJob(pappl_job_t* pJob, pappl_pr_options_t* pOptions, pappl_device_t* pDevice,
                    int nCopies, bool bCountImpressions);

// The end of a job: the pipeline finishes the pages it has and the job
// trailer; its result is the job's message. False when the job failed or
// was cancelled.
bool FinishRasterJob(pappl_job_t* pJob);

// The end of a job that failed or was cancelled, its message already set:
// the page at hand is cut off as a cancel cuts it, the stream ends.
void DiscardRasterJob(pappl_job_t* pJob);

// The end of a job whose document failed (sCause names the page): as
// DiscardRasterJob, and the job's message is sCause with the pages printed
// before.
void AbortRasterJob(pappl_job_t* pJob, const std::string& sCause);

// The model of the job's printer (the driver data's extension).
const PrinterModel* ModelOfJob(pappl_job_t* pJob);

// The job's document file. PAPPL may start a job that a cancel reached as
// it became pending: the cancel removed the document and the start set the
// job processing again. Such a job has no file; it is cancelled again here
// (so it ends canceled) and null is returned.
const char* JobDocumentOrCancel(pappl_job_t* pJob);
