// SIGTERM while a page copy is in progress. The handler only records the
// signal; the job loop ends the job at the next point between two complete
// writes (after a group of lines read, after a raster line, between page copies), so
// the padding and the trailer never land inside a PCL XL token.
#pragma once

#include <cstddef>
#include <cstdio>

// 1 once SIGTERM arrived while the handler was installed, else 0.
int IsTerminationRequested();

// The SIGTERM handler: records the signal and returns.
void OnTerminate(int nSignal);

// From page copy begin to page copy end: SIGTERM runs OnTerminate.
void ArmTermination();

// Between page copies and after the last one: SIGTERM is ignored.
void IgnoreTermination();

// Reads up to nSize bytes with fread, in chunks, and stops between two
// chunks once termination is requested. While the handler is armed, a
// SIGTERM interrupts a read that waits for data (the read is not restarted),
// so a stalled pipe cannot hold the job forever; reads interrupted by any
// other signal are resumed. Returns the bytes read: fewer than nSize at the
// end of the input, on a read error, or when termination was requested.
size_t ReadInterruptible(void* pBuffer, size_t nSize, FILE* pFile);
