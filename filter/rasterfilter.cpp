// rasterfilter: PPM pages in, the printer's PJL + PCL XL job out.
//   rasterfilter -pi <paper list file> -rc <rc file> [<input file>]
#include <cstdio>

#include "filter/command_line.h"
#include "filter/filter_job.h"
#include "filter/job_loop.h"
#include "filter/job_settings.h"

int main(int argc, char** argv) {
  setvbuf(stderr, nullptr, _IONBF, 0);
  FilterJob job {};
  int nStatus = ParseCommandLine(argc, argv, &job);
  if (nStatus == 0) nStatus = LoadJobSettings(&job);
  if (nStatus == 0) nStatus = SetLutDirectory(&job);
  if (nStatus == 0) nStatus = RunJob(&job);
  if (job.pInput != nullptr && job.pInput != stdin) fclose(job.pInput);
  return nStatus;
}
