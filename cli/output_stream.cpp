#include "output_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessark_cli {

bool IsStandardOutput(const std::string& output) {
  return output == "-" || output == "/dev/stdout" || output == "/dev/fd/1" || output == "/proc/self/fd/1";
}

namespace {

bool CopyToStdout(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  std::fflush(stdout);
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) error = std::strerror(errno), ok = false;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(STDOUT_FILENO, buf + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        error = std::string("writing to standard output: ") + std::strerror(errno);
        ::close(fd);
        return false;
      }
      done += w;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

bool WriteToStandardOutput(const std::function<bool(const std::string& path)>& write, std::string& error) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessark-out-XXXXXX";
  if (!::mkdtemp(dir.data())) {
    error = std::string("cannot make a temporary folder: ") + std::strerror(errno);
    return false;
  }
  const std::string path = dir + "/out";
  bool ok = write(path);
  if (ok) ok = CopyToStdout(path, error);
  ::unlink(path.c_str());
  ::rmdir(dir.c_str());
  return ok;
}

}  // namespace tessark_cli
