/*
 * Carries a file's access and modification times across a change in place: Capture reads them
 * before it, Restore writes them back after.
 */
#include "keep_mtime.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace tessark_cli {

bool KeptTimes::Capture(const std::string& path, std::string& error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = std::string("cannot read its times: ") + std::strerror(errno);
    return false;
  }
  times_[0] = st.st_atim;
  times_[1] = st.st_mtim;
  captured_ = true;
  return true;
}

bool KeptTimes::Restore(const std::string& path, std::string& error) const {
  // Without a capture, the zeroed times_ would date the file to 1970.
  if (!captured_) return true;
  if (::utimensat(AT_FDCWD, path.c_str(), times_, 0) != 0) {
    error = std::string("cannot keep its modification time: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace tessark_cli
