// rasterfilter's command line: -pi <paper list> -rc <rc file> [<input>].
#pragma once

#include "filter/filter_job.h"

// Fills pInput and the two paths: 0, 1 (input cannot be opened) or 2.
int ParseCommandLine(int argc, char** argv, FilterJob* pJob);
