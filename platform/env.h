// Env: the one seam between the library and the operating system.
//
// Everything that reaches the OS (opening files, file I/O, renames, stats,
// directories, large allocations, the environment, clocks and the local
// time zone) goes through the current Env; nothing else in the library
// calls the OS, and nothing behaves differently for another Env. Tests install a wrapping Env to
// inject short reads, failing seeks, failing closes and thrown exceptions
// without broken disks.
#ifndef TSK_PLATFORM_ENV_H
#define TSK_PLATFORM_ENV_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/exceptions.h"

namespace tsk {

// What Stat and Lstat tell about a file.
struct FileStatus {
  unsigned mode = 0;  // type and permission bits (st_mode)
  uint32_t uid = 0;
  uint32_t gid = 0;
  uint64_t size = 0;
  int64_t mtimeSec = 0;
  int64_t mtimeNsec = 0;
  int64_t ctimeSec = 0;  // the inode's last change
  int64_t ctimeNsec = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t links = 1;  // names of the file (st_nlink)
};

// An open file. Reads, writes and seeks work at the handle's own position.
// Failures throw CFileException; a read at or past the end returns fewer
// bytes than asked (0 at the end) without throwing.
class FileHandle {
 public:
  virtual ~FileHandle() = default;
  virtual size_t Read(void* buf, size_t n) = 0;
  virtual void Write(const void* buf, size_t n) = 0;
  // from: 0 = begin, 1 = current, 2 = end. Returns the new position. A
  // position before the start throws CFileException(badSeek).
  virtual uint64_t Seek(int64_t offset, int from) = 0;
  virtual uint64_t Position() const = 0;
  virtual uint64_t Length() = 0;
  // Flushes file data to the storage device (for files replaced by rename).
  virtual void Sync() = 0;
  // Closes the file and releases its lock. Throws on failure; the handle is
  // closed afterwards either way.
  virtual void Close() = 0;
  // The bytes of the file from offset on that the handle already holds in
  // memory, without a copy: *avail receives how many (at least 1). They stay
  // valid and unchanged until the next Write or Close of this handle; reads
  // do not move them. Null when the handle holds no such bytes at offset (a
  // read then gives them). Never reads and never throws. The default holds
  // none.
  virtual const uint8_t* Peek(uint64_t offset, size_t* avail);

  // --- For the file-replacement routine (platform/atomic_file.h) ----------
  // Each returns 0 or an errno value; the defaults report ENOTSUP.
  // Sets the permission bits of the open file.
  virtual int SetMode(unsigned mode);
  // Sets owner and group of the open file.
  virtual int SetOwner(uint32_t uid, uint32_t gid);
  // Gives a file from Env::OpenUnnamed the name path, which must not exist
  // yet (EEXIST otherwise).
  virtual int LinkAs(const std::string& path);
  // The status of the open file itself (as Env::Stat gives for a path).
  virtual int GetStatus(FileStatus* out);
  // Extended attributes of the open file, with their namespace
  // ("user.xdg.tags", "system.posix_acl_access"): the names the system lists
  // to the process, one value, setting one (created or replaced), removing
  // one. ENOTSUP (the default) where the file system keeps none.
  virtual int ListAttributes(std::vector<std::string>* names);
  virtual int GetAttribute(const std::string& name, std::string* value);
  virtual int SetAttribute(const std::string& name, const std::string& value);
  virtual int RemoveAttribute(const std::string& name);
};


// How a file is opened. Every open but kOpenReadUnlocked takes a whole-file
// lock, held until it is closed: kOpenRead a shared one, every other mode an
// exclusive one. Readers never block each other, in this process or
// another; an exclusive open fails while any other open holds the file, and
// a shared one while an exclusive open holds it. A create never truncates
// before the lock is held.
enum OpenMode : unsigned {
  kOpenRead = 0,         // existing file, read only, shared lock
  kOpenReadWrite = 1,    // existing file, read and write
  kOpenCreateWrite = 2,  // create or truncate, write only
  kOpenCreateNew = 3,    // create a file that must not exist yet, write only
  // Existing file, read only, without the lock: for files that writers only
  // ever replace whole by rename (profiles), so a reader sees the old or the
  // new file and never waits for a writer.
  kOpenReadUnlocked = 4,
  // Existing file, read only, exclusive lock: holds a file that is about to
  // be replaced, so that no reader or writer has it open meanwhile.
  kOpenReadExclusive = 5,
};

class Env {
 public:
  virtual ~Env() = default;

  // Opens path (a C string, so that an open from a caller's C string makes
  // no copy of it). On failure returns null and sets *osError to the errno
  // value (EWOULDBLOCK when another open's lock keeps this one from its own).
  virtual std::unique_ptr<FileHandle> Open(const char* path, OpenMode mode, int* osError) = 0;
  // Renames from to to, replacing to. Returns 0 or an errno value.
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Removes path. Returns 0 or an errno value.
  virtual int Remove(const std::string& path) = 0;
  // Called before the library allocates a buffer whose size comes from a
  // file. Throws CMemoryException to refuse it. The default refuses nothing.
  virtual void CheckAllocation(size_t bytes);

  // --- For the file-replacement routine (platform/atomic_file.h) ----------
  // Each int result is 0 or an errno value.
  // The status of path, following symbolic links (Stat) or not (Lstat).
  virtual int Stat(const std::string& path, FileStatus* out) = 0;
  virtual int Lstat(const std::string& path, FileStatus* out) = 0;
  // The text of the symbolic link at path.
  virtual int ReadLink(const std::string& path, std::string* target) = 0;
  // Opens a new file in directory dir that has no name yet (write only,
  // permission bits 0666 less the umask, locked exclusively): nothing of it is
  // left if the process dies before FileHandle::LinkAs names it. Fails with
  // EOPNOTSUPP (or EISDIR) where the file system cannot make such files,
  // and EOPNOTSUPP where such a file could not be named (no /proc).
  virtual std::unique_ptr<FileHandle> OpenUnnamed(const std::string& dir, int* osError) = 0;
  // Creates a hard link to an existing file (from must exist, to must not).
  virtual int Link(const std::string& from, const std::string& to) = 0;
  // Flushes a directory's entries to the storage device.
  virtual int SyncDirectory(const std::string& dir) = 0;
  // The names in dir, without "." and "..".
  virtual int ListDirectory(const std::string& dir, std::vector<std::string>* names) = 0;
  // Creates one directory; removes one empty directory.
  virtual int MakeDirectory(const std::string& path, unsigned mode) = 0;
  virtual int RemoveDirectory(const std::string& path) = 0;
  // The process's effective user id.
  virtual uint32_t EffectiveUid() = 0;
  // Seconds since 1970 (wall clock).
  virtual int64_t WallSeconds() = 0;

  // --- The process's environment, clocks and local time zone --------------
  // The value of environment variable name into *value; false (and *value
  // left alone) when it is unset.
  virtual bool GetVariable(const char* name, std::string* value) = 0;
  // The wall clock with nanoseconds. Returns 0 or an errno value.
  virtual int WallClock(int64_t* sec, int64_t* nsec) = 0;
  // A seed for pseudo-random names: from the system's random source when it
  // has one, mixed with a clock, so two calls differ in practice.
  virtual uint64_t RandomSeed() = 0;
  // The home directory the user database records for the process's real
  // user. Returns 0 or an errno value (ENOENT: no entry).
  virtual int UserHome(std::string* dir) = 0;
  // Loads the local time zone's rules afresh ($TZ, else the system's zone).
  virtual void LoadTimeZone() = 0;
  // Breaks t into local calendar fields by the rules last loaded (tm_gmtoff
  // is the zone's offset then). Returns false when it cannot.
  virtual bool LocalFields(int64_t t, struct tm* out) = 0;
  // Seconds since 1970 for the local calendar fields *fields, with their
  // daylight-saving choice (tm_isdst -1: decided by the rules); fields out of
  // range carry into larger ones and *fields is normalised. Returns -1 when
  // there is no such time.
  virtual int64_t LocalSeconds(struct tm* fields) = 0;
  // The compiled zone file the rules of LoadTimeZone come from, whole: the
  // file $TZ names (a path, or a name in the zone database, a leading ':'
  // dropped), else the system's zone. Returns false when the rules do not
  // come from such a file ($TZ holds the rules themselves), when it cannot
  // be read, is not a regular file or is larger than a zone file can be.
  // It must be the file the rules were loaded from: local time answers
  // dates from it where LocalFields bears it out at the points it checks
  // (platform/localtime.cpp), so a file that is another zone's can change
  // an answer to what that file says of the date.
  virtual bool ReadZoneFile(std::string* bytes) = 0;

  // --- Libraries loaded on first use (platform/shared_library.h) ----------
  // Opens the shared library soname for good (it is never closed); with
  // onlyIfLoaded only when the process has loaded it already, loading
  // nothing. Returns null on failure, with the dynamic loader's words in
  // *error. The default is the dynamic loader's (dlopen).
  virtual void* OpenLibrary(const std::string& soname, bool onlyIfLoaded, std::string* error);
  // The address of symbol in a library from OpenLibrary; null when none.
  virtual void* LibrarySymbol(void* library, const char* symbol);

  // --- Buffers of megabytes (platform/page_buffer.h) ----------------------
  // bytes of zero-filled memory straight from the system, on huge pages
  // where the system gives them on request: a buffer filled once from end
  // to end (a whole source file, an encoder's output) then costs a few page
  // faults instead of one per 4 KiB. Null when there is no memory for it.
  // Released with UnmapMemory(p, bytes), bytes as given here.
  virtual void* MapMemory(size_t bytes);
  virtual void UnmapMemory(void* p, size_t bytes);

  // The Env that the library uses now: the POSIX one unless a test installed
  // another with SetCurrent (null restores the default).
  static Env* Current();
  static Env* Default();
  static void SetCurrent(Env* env);
  // Changes with every SetCurrent, so that what was learnt from one Env (a
  // zone's rules) is never taken for another's, even at the same address.
  static uint64_t Generation();
};

// Allocates n value-initialised elements after asking the current Env.
// Throws CMemoryException when the Env refuses or memory runs out.
template <class T>
std::unique_ptr<T[]> NewArray(size_t n) {
  if (n > SIZE_MAX / sizeof(T)) throw CMemoryException();
  Env::Current()->CheckAllocation(n * sizeof(T));
  T* p = new (std::nothrow) T[n]();
  if (!p) throw CMemoryException();
  return std::unique_ptr<T[]>(p);
}

// Allocates one object the same way.
template <class T, class... Args>
std::unique_ptr<T> NewObject(Args&&... args) {
  Env::Current()->CheckAllocation(sizeof(T));
  T* p = new (std::nothrow) T(std::forward<Args>(args)...);
  if (!p) throw CMemoryException();
  return std::unique_ptr<T>(p);
}

// Wraps another Env; a test derives from it and overrides what it injects.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env* target) : target_(target) {}
  std::unique_ptr<FileHandle> Open(const char* path, OpenMode mode, int* osError) override {
    return target_->Open(path, mode, osError);
  }
  int Rename(const std::string& from, const std::string& to) override { return target_->Rename(from, to); }
  int Remove(const std::string& path) override { return target_->Remove(path); }
  void CheckAllocation(size_t bytes) override { target_->CheckAllocation(bytes); }
  int Stat(const std::string& path, FileStatus* out) override { return target_->Stat(path, out); }
  int Lstat(const std::string& path, FileStatus* out) override { return target_->Lstat(path, out); }
  int ReadLink(const std::string& path, std::string* t) override { return target_->ReadLink(path, t); }
  std::unique_ptr<FileHandle> OpenUnnamed(const std::string& dir, int* osError) override {
    return target_->OpenUnnamed(dir, osError);
  }
  int Link(const std::string& from, const std::string& to) override { return target_->Link(from, to); }
  int SyncDirectory(const std::string& dir) override { return target_->SyncDirectory(dir); }
  int ListDirectory(const std::string& dir, std::vector<std::string>* names) override {
    return target_->ListDirectory(dir, names);
  }
  int MakeDirectory(const std::string& path, unsigned mode) override { return target_->MakeDirectory(path, mode); }
  int RemoveDirectory(const std::string& path) override { return target_->RemoveDirectory(path); }
  uint32_t EffectiveUid() override { return target_->EffectiveUid(); }
  int64_t WallSeconds() override { return target_->WallSeconds(); }
  bool GetVariable(const char* name, std::string* value) override { return target_->GetVariable(name, value); }
  int WallClock(int64_t* sec, int64_t* nsec) override { return target_->WallClock(sec, nsec); }
  uint64_t RandomSeed() override { return target_->RandomSeed(); }
  int UserHome(std::string* dir) override { return target_->UserHome(dir); }
  void LoadTimeZone() override { target_->LoadTimeZone(); }
  bool LocalFields(int64_t t, struct tm* out) override { return target_->LocalFields(t, out); }
  int64_t LocalSeconds(struct tm* fields) override { return target_->LocalSeconds(fields); }
  bool ReadZoneFile(std::string* bytes) override { return target_->ReadZoneFile(bytes); }
  void* OpenLibrary(const std::string& soname, bool onlyIfLoaded, std::string* error) override {
    return target_->OpenLibrary(soname, onlyIfLoaded, error);
  }
  void* LibrarySymbol(void* library, const char* symbol) override { return target_->LibrarySymbol(library, symbol); }
  void* MapMemory(size_t bytes) override { return target_->MapMemory(bytes); }
  void UnmapMemory(void* p, size_t bytes) override { target_->UnmapMemory(p, bytes); }
  Env* target() const { return target_; }

 private:
  Env* target_;
};

}  // namespace tsk

#endif  // TSK_PLATFORM_ENV_H
