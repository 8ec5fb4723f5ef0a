// The input of a page source that is a pipe: a page raster is about 100 MB,
// and through a pipe of the kernel's default size (64 KB) its writer and
// its reader take turns, each waking the other, every 64 KB.
#pragma once

// Makes the pipe fd as large as the kernel lets a process make it (up to
// kInputPipeBytes), so that the writer runs ahead of the reader by more.
// Nothing when fd is not a pipe or the kernel refuses; the input is read
// the same either way.
constexpr int kInputPipeBytes = 1024 * 1024;
void EnlargeInputPipe(int fd);
