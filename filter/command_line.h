// rasterfilter's command line: -pi <paper list> -rc <rc file> [<input>].
#pragma once

#include <cstdio>

struct CommandLine {
  FILE* pInput = nullptr;                  // the pages: stdin or the input file
  const char* pszPaperListPath = nullptr;
  const char* pszRcPath = nullptr;
};

// Fills pInput and the two paths: 0, 1 (input cannot be opened) or 2.
int ParseCommandLine(int argc, char** argv, CommandLine* pJob);
