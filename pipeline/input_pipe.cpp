// Pipe inputs made larger.
#include "pipeline/input_pipe.h"

#include <fcntl.h>
#include <sys/stat.h>

void EnlargeInputPipe(int fd) {
  struct stat status = {};
  if (fd < 0 || fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode)) return;
#ifdef F_SETPIPE_SZ
  // Above the limit of /proc/sys/fs/pipe-max-size the kernel refuses
  // (EPERM): the pipe then keeps its size.
  if (fcntl(fd, F_GETPIPE_SZ) < kInputPipeBytes) fcntl(fd, F_SETPIPE_SZ, kInputPipeBytes);
#endif
}
