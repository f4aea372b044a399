// An Env that injects faults into the library's file operations and
// allocations, and counts them. Install it with ScopedEnv for one test.
#ifndef TSK_TESTS_SUPPORT_FAULT_ENV_H
#define TSK_TESTS_SUPPORT_FAULT_ENV_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/env.h"

namespace tsk::test {

// kLink: naming a file (FileHandle::LinkAs, Env::Link); kSetMode: setting a
// new file's mode (its owner is set best-effort and not counted); kSyncDir:
// flushing a directory; kStat: Stat, Lstat and ReadLink; kMkdir: making or
// removing a directory. An unnamed open (Env::OpenUnnamed) counts as kOpen.
// kVariable: an environment lookup (a fault makes the variable unset);
// kClock: the wall clock, the user database and the local time zone (a
// fault makes the call fail). Both are counted but left out of the sweeps
// over file operations. kMap: memory mapped from the system for a large
// buffer (Env::MapMemory; a fault makes it fail, as when the system has no
// memory for it); its unmapping is not a fault site but is counted
// (Unmapped).
enum class Op {
  kOpen, kRead, kWrite, kSeek, kLength, kSync, kClose, kAlloc, kRename, kRemove,
  kLink, kSetMode, kSyncDir, kStat, kMkdir, kVariable, kClock, kMap,
};
// Every kind of file operation (kVariable, kClock and kMap left out), in the
// order of the enum: the sweep fails each, and the fuzz targets pick from it
// by an input byte modulo its length. Their seeds and regression inputs use
// bytes below the length, so what they fail stays the same while new kinds
// are only added at the end.
inline constexpr Op kFileOps[] = {
    Op::kOpen, Op::kRead, Op::kWrite, Op::kSeek, Op::kLength, Op::kSync, Op::kClose, Op::kAlloc,
    Op::kRename, Op::kRemove, Op::kLink, Op::kSetMode, Op::kSyncDir, Op::kStat, Op::kMkdir,
};
enum class Fault {
  kShort,        // a read returns fewer bytes than asked (half, rounded down)
  kEmpty,        // a read returns nothing, as at the end of the file
  kFileError,    // throws CFileException (an open, rename or remove fails)
  kMemoryError,  // throws CMemoryException
};

class FaultEnv : public EnvWrapper {
 public:
  FaultEnv() : EnvWrapper(Env::Default()) {}

  // Injects fault into the n-th (0-based) operation of kind op from now on,
  // counting every file this Env opens.
  void FailAt(Op op, int n, Fault fault) { plan_[op] = {n, fault}; }
  // Injects fault into every operation of kind op.
  void FailAll(Op op, Fault fault) { always_[op] = fault; }
  void Clear() { plan_.clear(); always_.clear(); }
  // Operations of kind op seen so far.
  int Count(Op op) const {
    auto it = counts_.find(op);
    return it == counts_.end() ? 0 : it->second;
  }
  // The largest single allocation the library asked for.
  size_t LargestAllocation() const { return largest_; }
  // The sum of all allocations the library asked for.
  uint64_t TotalAllocation() const { return totalAllocated_; }
  // Bytes that reads returned and that writes put into files, over every
  // file this Env opened.
  uint64_t BytesRead() const { return bytesRead_; }
  uint64_t BytesWritten() const { return bytesWritten_; }
  // Faults that were actually injected.
  int Injected() const { return injected_; }
  // Mappings given back with UnmapMemory, and the bytes still mapped
  // (0 once every mapping was given back at the size it was made).
  int Unmapped() const { return unmapped_; }
  uint64_t BytesMapped() const { return bytesMapped_; }

  // One operation as recorded while Record(true) is in effect: its kind, its
  // 0-based number among the operations of that kind (as FailAt counts),
  // the file it acted on (the new name for a rename; empty for an
  // allocation), the bytes asked for (reads, writes, allocations) and the
  // file position it acted at (reads and writes: where they start; seeks
  // from the start: where they go; 0 otherwise).
  struct TraceEntry {
    Op op;
    int index;
    std::string path;
    uint64_t bytes;
    uint64_t at = 0;
  };
  void Record(bool on) { record_ = on; }
  const std::vector<TraceEntry>& Trace() const { return trace_; }
  // The file of the last injected fault ("" for an allocation).
  const std::string& InjectedPath() const { return injectedPath_; }

  // Ends the process with _exit(status) once writes have reached n bytes in
  // all: the write that crosses n writes its first part and then exits, as
  // if the process were killed in the middle of it. For tests that fork.
  void ExitAfterBytesWritten(uint64_t n, int status = 1) {
    exitAfter_ = n;
    exitStatus_ = status;
  }

  // Runs hook(path, n) at the start of every write of n bytes to a file
  // this Env opened, before any fault or limit applies: a test can hold the
  // writer there, or watch who writes when.
  void OnWrite(std::function<void(const std::string& path, size_t n)> hook) { writeHook_ = std::move(hook); }
  void BeforeWrite(const std::string& path, size_t n) {
    if (writeHook_) writeHook_(path, n);
  }

  // Counts op and returns the fault to inject now, if any.
  bool Take(Op op, Fault* fault) { return Take(op, std::string(), 0, fault); }
  // Counts op on path; true when it is to fail now, whatever the fault.
  bool Fails(Op op, const std::string& path) {
    Fault f;
    return Take(op, path, 0, &f);
  }
  bool Take(Op op, const std::string& path, uint64_t bytes, Fault* fault, uint64_t at = 0);
  // Called by the files around their writes: the bytes of a write of n that
  // may reach the file before the limit of ExitAfterBytesWritten, counted as
  // written; and the exit once the limit is reached.
  size_t AdmitWrite(size_t n);
  void ExitIfDue() const;
  void CountRead(size_t n) { bytesRead_ += n; }

  std::unique_ptr<FileHandle> Open(const char* path, OpenMode mode, int* osError) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Remove(const std::string& path) override;
  void CheckAllocation(size_t bytes) override;
  std::unique_ptr<FileHandle> OpenUnnamed(const std::string& dir, int* osError) override;
  int Link(const std::string& from, const std::string& to) override;
  int SyncDirectory(const std::string& dir) override;
  int Stat(const std::string& path, FileStatus* out) override;
  int Lstat(const std::string& path, FileStatus* out) override;
  int ReadLink(const std::string& path, std::string* target) override;
  int MakeDirectory(const std::string& path, unsigned mode) override;
  int RemoveDirectory(const std::string& path) override;
  bool GetVariable(const char* name, std::string* value) override;
  int WallClock(int64_t* sec, int64_t* nsec) override;
  int UserHome(std::string* dir) override;
  bool LocalFields(int64_t t, struct tm* out) override;
  int64_t LocalSeconds(struct tm* fields) override;
  void* MapMemory(size_t bytes) override;
  void UnmapMemory(void* p, size_t bytes) override;
  // Makes OpenUnnamed fail with EOPNOTSUPP, as on a file system without
  // unnamed files, so that named temporary files are used.
  void NoUnnamedFiles(bool on) { noUnnamed_ = on; }

 private:
  std::map<Op, std::pair<int, Fault>> plan_;
  std::map<Op, Fault> always_;
  std::map<Op, int> counts_;
  size_t largest_ = 0;
  uint64_t totalAllocated_ = 0;
  uint64_t bytesRead_ = 0;
  uint64_t bytesWritten_ = 0;
  int injected_ = 0;
  int unmapped_ = 0;
  uint64_t bytesMapped_ = 0;
  bool record_ = false;
  std::vector<TraceEntry> trace_;
  std::string injectedPath_;
  std::function<void(const std::string&, size_t)> writeHook_;
  uint64_t exitAfter_ = UINT64_MAX;
  bool noUnnamed_ = false;
  int exitStatus_ = 1;
};

// Installs env as the library's Env for the life of the object.
class ScopedEnv {
 public:
  explicit ScopedEnv(Env* env) { Env::SetCurrent(env); }
  ~ScopedEnv() { Env::SetCurrent(nullptr); }
};

}  // namespace tsk::test

#endif  // TSK_TESTS_SUPPORT_FAULT_ENV_H
