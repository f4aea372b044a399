// Replacing a file whole: the one way the library writes an output file
// (thumbnails, sound clips, transform results, profiles, samples).
//
// The new bytes go to a temporary file in the destination's own directory,
// which is flushed to the storage device and then renamed over the
// destination, and the directory is flushed after the rename. A reader, and
// a process killed at any moment, therefore see the destination absent, as
// it was, or complete; never a part.
//
// The temporary file is made without a name (O_TMPFILE) where the file
// system allows it and /proc is mounted (it is named through /proc), so a
// killed writer leaves nothing behind. Elsewhere it is named
// ".<name>.tsk-XXXXXX" (XXXXXX random), with the permission bits the
// destination will have, held locked by its writer until renamed, and
// marked with the extended attribute kTemporaryMarker, whose value is its
// own name. A file is removed as one that a killed writer left only when it
// is provably ours: a name of that shape, a regular file of the caller's
// that no open holds locked, bearing the marker with its own name. The next
// named write into the directory removes such files; a name's shape alone
// never does, and where the file system keeps no extended attributes a
// killed writer's file stays for the user to remove.
//
// What may be replaced:
//   - a path that names nothing yet: a new file is created there (0666 less
//     the umask). A file that appears there meanwhile is not replaced: the
//     write fails with EEXIST.
//   - an existing regular file that the caller could write in place (its
//     mode, ACLs and mount allow it, and it has at least one write bit: a
//     file made read-only, 0444, is refused even for root) and that no other
//     open of this library holds. The new file gets its permission bits, its
//     owner and group where the process may set them, and every extended
//     attribute the process can read (the POSIX access list included); one
//     it cannot set refuses the replacement (kErrAttributesNotKept). A file
//     with other hard links is refused (kErrHardLinked): a new file in its
//     place would part its names.
//   - a symbolic link is followed, link by link, and the file it leads to is
//     replaced as above: the link itself stays. A link to nothing, and a link
//     in a sticky world-writable directory (such as /tmp) owned by neither
//     the caller nor the directory's owner, are refused (kErrUnsafeLink),
//     as the kernel refuses to follow them for opens.
// Everything else is refused and left untouched: a directory (EISDIR), a
// FIFO, device or socket (kErrNotRegularFile), a file that cannot be
// written (EACCES, EROFS, ETXTBSY, ...), one held by another open (EBUSY),
// one whose attributes or links a replacement would not keep.
// Nothing removes a file it did not create.
//
// Every OS call goes through the current Env. Not thread-compatible across
// the same destination (two writers race as two processes would: each
// rename is whole, the last one wins).
#ifndef TSK_PLATFORM_ATOMIC_FILE_H
#define TSK_PLATFORM_ATOMIC_FILE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/env.h"

namespace tsk {

// Results beyond errno values (errno values are below 4096).
constexpr int kErrNotRegularFile = 0x10001;  // a FIFO, device or socket
constexpr int kErrUnsafeLink = 0x10002;      // a link to nothing, or one not to be followed
constexpr int kErrHardLinked = 0x10003;      // a file with more than one name
constexpr int kErrAttributesNotKept = 0x10004;  // an attribute that could not be carried over

// The extended attribute that marks a named temporary file as one of a
// writer of this library; its value is the file's own name.
inline constexpr const char* kTemporaryMarker = "user.tessark.temporary";

// A short text for an error from this file's functions (strerror for errno
// values), such as "not a regular file (FIFO, device or socket)".
std::string ReplaceErrorText(int error);

class FileReplacement {
 public:
  // Starts replacing path: resolves it, checks that it may be replaced (see
  // above), holds an existing destination exclusively and creates the
  // temporary file. Returns null and sets *error when path may not be
  // replaced or the temporary file cannot be made; nothing has changed then.
  //
  // held, when given, is the caller's exclusive open of the file path names
  // (the source of a read-modify-write, locked from before its read): it
  // stands for the destination's own open, which that lock would refuse, and
  // the caller keeps it open until Commit has returned, so that no other
  // writer comes between the read and the rename.
  static std::unique_ptr<FileReplacement> Begin(const std::string& path, int* error, FileHandle* held = nullptr);

  // Throws away the temporary file unless Commit succeeded; releases the
  // destination.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // The temporary file, open for writing at position 0. Its writes throw
  // CFileException like any FileHandle's.
  FileHandle& out() { return *out_; }
  // The destination as it is now, open for reading (and held), or null when
  // it does not exist yet.
  FileHandle* old() { return old_.get(); }
  // The file that is replaced: path with its symbolic links followed.
  const std::string& target() const { return target_; }

  // Flushes the temporary file and puts it in place. Returns 0, or an error
  // with the destination as it was and the temporary file gone. A failed
  // flush of the directory after the rename does not count: the new file is
  // in place by then.
  int Commit();

 private:
  FileReplacement() = default;
  int Place();
  void Discard();
  // Marks the temporary file tempPath_ as ours (kTemporaryMarker).
  void Mark();

  std::string target_;      // resolved destination
  std::string dir_;         // its directory, "" or ending in '/'
  std::string tempPath_;    // named temporary file, "" when unnamed
  bool existed_ = false;
  bool committed_ = false;
  bool marked_ = false;
  FileHandle* attributes_ = nullptr;  // the old file, whose attributes are carried over
  std::unique_ptr<FileHandle> out_;
  std::unique_ptr<FileHandle> old_;
};

// Replaces path with the size bytes at data (see FileReplacement). Returns 0
// or an error.
int ReplaceFileContents(const std::string& path, const void* data, size_t size);

// Removes stale named temporary files of the caller's in dir (see above).
// Called before each named write; exposed for tests.
void RemoveStaleTemporaries(const std::string& dir);

}  // namespace tsk

#endif  // TSK_PLATFORM_ATOMIC_FILE_H
