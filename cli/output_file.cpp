/*
 * Replaces a file by writing a temporary one in the same directory and renaming it over the
 * target, so a failed write leaves the old file untouched; an empty result means success.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tessark_cli {
namespace {

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string WriteWholeFile(const std::string& path, const std::string& text) {
  if (path == "-") {
    // Text still buffered in stdout must come out before this direct write.
    std::fflush(stdout);
    return WriteAll(STDOUT_FILENO, text) ? std::string() : std::strerror(errno);
  }
  const size_t slash = path.find_last_of('/');
  // For "/x" dir is empty, and the pattern "/.tessark-XXXXXX" still names the root.
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string pattern = dir + "/.tessark-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return std::strerror(errno);
  // The mode a newly created file gets (mkstemp makes it private).
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // A umask of 022 gives mode 0644.
  bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
  // Saved now, since close and unlink may overwrite errno.
  int err = errno;
  if (::close(fd) != 0 && ok) ok = false, err = errno;
  if (ok && ::rename(name.data(), path.c_str()) != 0) ok = false, err = errno;
  if (!ok) {
    ::unlink(name.data());
    return std::strerror(err);
  }
  return {};
}

}  // namespace tessark_cli
