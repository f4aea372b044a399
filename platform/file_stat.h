// What one stat() tells of a file: enough to see whether it has changed
// since an earlier look, without opening it.
#ifndef TSK_PLATFORM_FILE_STAT_H
#define TSK_PLATFORM_FILE_STAT_H

#include <cstdint>
#include <string>

namespace tsk {

// A file as stat() shows it. Writing the file changes its size or its
// modification and change times; replacing it (rename, delete and create)
// changes its inode or its change time, as rename sets that time on the
// file it moves. Two looks at a file that give equal identities therefore
// saw the same contents, provided the first look was settled (see
// StatFile).
struct FileIdentity {
  bool exists = false;  // false: the path names no file; the rest is 0
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t mtimeSec = 0;
  int64_t mtimeNsec = 0;
  int64_t ctimeSec = 0;
  int64_t ctimeNsec = 0;

  bool operator==(const FileIdentity&) const = default;
};

// Stats path, following links, into *id. A path that names nothing (ENOENT,
// ENOTDIR) gives an identity with exists false. Returns false, with *id
// unusable, when stat fails in any other way.
//
// *settled tells whether every later change of the file must show in its
// identity. File times are coarse: the kernel stamps them from a clock that
// advances in ticks of some milliseconds, and some file systems keep whole
// seconds (two for FAT). Two writes within one tick that leave the size as
// it was give equal identities, so an identity taken within that time of
// the file's last change may miss the next one. It is settled when the path
// names nothing, or when the file's last change (the later of its two
// times) lies kSettleTimeNs before this stat, kSettleTimeWholeSecondsNs
// when either time has no sub-second part. A file changed by a clock that runs
// far behind this one (a file server's) may be taken as settled too early.
constexpr int64_t kSettleTimeNs = 100 * 1000 * 1000;
constexpr int64_t kSettleTimeWholeSecondsNs = 3 * 1000 * 1000 * 1000LL;
bool StatFile(const std::string& path, FileIdentity* id, bool* settled);

}  // namespace tsk

#endif  // TSK_PLATFORM_FILE_STAT_H
