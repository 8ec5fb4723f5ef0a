// Pipe inputs made larger.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "pipeline/input_pipe.h"

namespace {

// The largest pipe the kernel lets this process make.
int MaxPipeBytes() {
  int nMax = kInputPipeBytes;
  if (FILE* pFile = fopen("/proc/sys/fs/pipe-max-size", "r")) {
    if (fscanf(pFile, "%d", &nMax) != 1) nMax = kInputPipeBytes;
    fclose(pFile);
  }
  return nMax < kInputPipeBytes ? nMax : kInputPipeBytes;
}

TEST(InputPipe, PipesGrowAndDataStaysInOrder) {
  int afd[2];
  ASSERT_EQ(pipe(afd), 0);
  ASSERT_EQ(write(afd[1], "abc", 3), 3);  // bytes already in the pipe stay
  EnlargeInputPipe(afd[0]);
  EXPECT_GE(fcntl(afd[0], F_GETPIPE_SZ), MaxPipeBytes());
  // The writer's end sees the same pipe.
  EXPECT_GE(fcntl(afd[1], F_GETPIPE_SZ), MaxPipeBytes());
  char szRead[4] = {};
  EXPECT_EQ(read(afd[0], szRead, 3), 3);
  EXPECT_STREQ(szRead, "abc");
  close(afd[0]);
  close(afd[1]);
}

}  // namespace
