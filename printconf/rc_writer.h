// Writes the whole parameter table back as an rc file.
#pragma once

#include <cstdio>

#include "src_header/qxfiletool.h"

// Writes "[section]" and one line per parameter in ID order, then gives the
// file the permissions 0644. 0, or 1 (message with the path printed) when
// the file cannot be opened or any byte of it cannot be written.
int WriteRcFile(const char* pszPath, const RcInfo* pRcInfo);

// Writes the line of one parameter: "Name=number" or "Name=key". IDs outside
// the table, and a selection without a selected item, write nothing (-1).
int WriteRcEntry(FILE* pFile, int nId, const RcInfo* pRcInfo);
