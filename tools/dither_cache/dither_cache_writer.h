// Writing dither-cache files ("QXCD") from dither planes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "halftone/dither_set.h"

// The header and the 256 level patterns of a plane in the dither-cache
// layout, into pBuf of nBufSize bytes. Returns the byte count, or 0 when the
// plane has no data or the buffer is too small.
size_t EncodeDitherCache(const DitherPlane& plane, int nMode, uint8_t* pBuf, size_t nBufSize);

// Writes the built-in plane of (mode, plane) into the directory pszDir under
// its cache file name. Returns 0, or -1 after a message on standard error.
int WriteDitherCacheFile(const char* pszDir, int nMode, int nPlane);
