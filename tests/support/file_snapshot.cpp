/*
 * Takes one lstat of the path, and the file type it reports decides whether a link's text or a
 * regular file's bytes are read as well.
 */
#include "support/file_snapshot.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tsk::test {

Snapshot SnapshotOf(const std::string& path) {
  Snapshot s;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.mode = st.st_mode;
  s.rdev = st.st_rdev;
  std::error_code ec;
  if (S_ISLNK(st.st_mode)) s.link = std::filesystem::read_symlink(path, ec).string();
  // Opening a FIFO could block, so other types are not read.
  if (S_ISREG(st.st_mode)) {
    std::ifstream in(path, std::ios::binary);
    s.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return s;
}

}  // namespace tsk::test
