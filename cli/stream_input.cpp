/*
 * Copies a stream into a nameless temporary file, so that code needing to seek can open it by
 * path. IsStreamInput picks out the paths that need this, and SpoolStream then replaces such a
 * path with one naming the copy.
 */
#include "stream_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tessark_cli {

bool IsStreamInput(const std::string& path) {
  if (path == "-") return true;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  return S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode);
}

namespace {

// An unnamed file open for reading and writing in dir.
int UnnamedFile(const char* dir) {
  int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These errors mean O_TMPFILE is not supported here; others, such as a missing directory, go
  // back to the caller in errno.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // No O_TMPFILE on this file system: a named file, removed at once.
  std::string name = std::string(dir) + "/tessark-stdin-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

}  // namespace

// error must be empty on entry, since the copy loop takes any text in it as failure.
bool SpoolStream(std::string& path, std::string& error) {
  int in = STDIN_FILENO;
  const bool own = path != "-";
  if (own) {
    in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
      error = std::strerror(errno);
      return false;
    }
  }
  const char* tmp = std::getenv("TMPDIR");
  if (!tmp || !*tmp) tmp = "/tmp";
  const int out = UnnamedFile(tmp);
  if (out < 0) {
    error = std::string("cannot make a temporary file in ") + tmp + ": " + std::strerror(errno);
    if (own) ::close(in);
    return false;
  }
  char buf[65536];
  uint64_t total = 0;
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::string("reading: ") + std::strerror(errno);
      break;
    }
    // Tested before writing: exactly 256 MiB passes, while a chunk that would cross the limit is
    // not written at all.
    if (total + uint64_t(n) > kStreamLimit) {
      error = "longer than " + std::to_string(kStreamLimit >> 20) +
              " MiB, the most read from a stream; give the image as a file";
      break;
    }
    total += uint64_t(n);
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        // A write that returns 0 sets no errno, so it is reported as a full disk.
        error = std::string("copying to a temporary file: ") + std::strerror(w < 0 ? errno : ENOSPC);
        break;
      }
      done += w;
    }
    // The break above leaves just the write loop; this one ends the reading.
    if (!error.empty()) break;
  }
  if (own) ::close(in);
  if (!error.empty()) {
    ::close(out);
    return false;
  }
  // The descriptor stays open for the life of the process: it is what keeps
  // the file.
  path = "/proc/self/fd/" + std::to_string(out);
  // Opening that name starts at offset zero, so out needs no rewind after the copying.
  return true;
}

}  // namespace tessark_cli
