// What a path is on disk, taken before and after a write so that a test or
// a fuzz target can tell whether the write touched it.
#ifndef TSK_TESTS_SUPPORT_FILE_SNAPSHOT_H
#define TSK_TESTS_SUPPORT_FILE_SNAPSHOT_H

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tsk::test {

// The path itself, not what a link leads to: whether it exists, its type
// and mode, its device number (device nodes), a link's text and a regular
// file's bytes. Two snapshots are equal when nothing of that changed.
struct Snapshot {
  bool exists = false;
  mode_t mode = 0;
  dev_t rdev = 0;
  std::string link;
  std::vector<uint8_t> bytes;
  bool operator==(const Snapshot&) const = default;
};

// Never throws for what is on disk: a missing path gives a snapshot that
// does not exist, a regular file that cannot be read gives no bytes.
Snapshot SnapshotOf(const std::string& path);

}  // namespace tsk::test

#endif  // TSK_TESTS_SUPPORT_FILE_SNAPSHOT_H
