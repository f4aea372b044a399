// The I/O floor: what any reader of the file's head must at least pay.
#include <fcntl.h>
#include <unistd.h>

#include "bench/readers.h"

namespace tsk::bench {

uint64_t ReadFloor(const char* path, Fields* out) {
  alignas(64) static unsigned char buffer[64 * 1024];
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  ssize_t got = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  if (out) out->opened = got > 0;
  return got > 0 ? static_cast<uint64_t>(got) + buffer[0] : 0;
}

}  // namespace tsk::bench
