// The printer's function list: which items of the selection parameters the
// model offers and the range of each numeric parameter.
#pragma once

#include "settings_store/qxfiletool.h"

// Reads the "[SelectionItem]" sections of the file into the flags and ranges
// of pRcInfo: 0, or 1 (message printed) when the file cannot be read (also
// when it is no regular file or larger than 1 MiB).
int LoadFuncFile(const char* pszPath, RcInfo* pRcInfo);

// "{key1,key2,…}": enables every listed item. 0 if any key matched, else -1.
int EntrySelectList(int nId, const char* pszValue, RcInfo* pRcInfo);

// Enables the first item with the key: 1, or 0 when no item has it.
int EnableItem(const char* pszKey, RcParam* pParam);

// {"min~max"} (either order): sets nMin and nMax. 0, or -1 when malformed.
int EntrySelectRange(int nId, const char* pszValue, RcInfo* pRcInfo);
