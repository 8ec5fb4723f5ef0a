// Writes the whole parameter table back as an rc file.
#pragma once

#include <cstdio>

#include "settings_store/qxfiletool.h"

// Replaces the rc file at pszPath with "[section]" and one line per parameter
// in ID order. The new file is written beside the old one and renamed over it
// once it is on the disk; it keeps the old file's permissions and, when root
// writes it, its owner (a new file gets 0644). The old file is kept as
// "<rc>.old" until the new one is in place, then removed. A symbolic link at
// pszPath stays: the file it leads to is replaced, and its backup lies
// beside that file.
// 0, or 1 with the message: "<pszPath>" when pszPath is no regular file (or
// link to one) or any byte cannot be written, "<rc>.old" when the backup
// cannot be made; a second line "Error: <path>: <cause>" tells why (a
// read-only folder, a full disk). On failure the rc file is as it was and no
// temporary file or backup is left.
int WriteRcFile(const char* pszPath, const RcInfo* pRcInfo);

// Writes the line of one parameter: "Name=number" or "Name=key". IDs outside
// the table, and a selection without a selected item, write nothing (-1).
int WriteRcEntry(FILE* pFile, int nId, const RcInfo* pRcInfo);
