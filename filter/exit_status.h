// rasterfilter's exit statuses, one table; the README's list is checked
// against it by a test.
#pragma once

#include <array>

struct ExitStatus {
  int nStatus;
  const char* pszMeaning;
};

constexpr std::array<ExitStatus, 8> kExitStatuses = {{
    {0, "a page was read; the job was closed properly"},
    {1, "a file cannot be opened, no page, a step of the job failed (its memory, say), or the "
        "printer stream could not be written"},
    {2, "a bad command line"},
    {5, "the rc file's printer name is invalid"},
    {6, "the paper list is malformed, or the paper files disagree"},
    {7, "the page size is missing from a paper file"},
    {13, "the ImagingArea entry is malformed"},
    {14, "the PaperDimension entry is malformed"},
}};
