/*
 * Wraps the real Env so that operations on files, memory, variables and clocks can be counted,
 * traced and made to fail on request. Most calls first go through FaultEnv::Take, which advances
 * the counter of their kind and decides whether a fault is due; without one, the call passes on to
 * EnvWrapper. Opened files come back wrapped in a FaultFile, which reports its own operations to
 * the same FaultEnv, so the counters run across all files together. Each FaultFile keeps a plain
 * pointer to that FaultEnv, which must therefore outlive it.
 */
#include "support/fault_env.h"

#include <errno.h>
#include <unistd.h>

namespace tsk::test {
namespace {

// Any fault but kMemoryError ends as a hard I/O error, so kShort or kEmpty planned for a seek,
// sync or close still fails the call.
void Throw(Fault f) {
  if (f == Fault::kMemoryError) throw CMemoryException();
  throw CFileException(CFileException::hardIO, EIO);
}

class FaultFile final : public FileHandle {
 public:
  FaultFile(FaultEnv* env, std::unique_ptr<FileHandle> base, std::string path)
      : env_(env), base_(std::move(base)), path_(std::move(path)) {}

  size_t Read(void* buf, size_t n) override {
    Fault f;
    size_t got;
    // The position is taken before the base file moves, so the trace shows where the read starts.
    // f is set only when Take returns true.
    if (env_->Take(Op::kRead, path_, n, &f, base_->Position())) {
      if (f == Fault::kShort)
        got = base_->Read(buf, n / 2);
      else if (f == Fault::kEmpty)
        got = 0;
      else
        Throw(f);
    } else {
      got = base_->Read(buf, n);
    }
    // Counts what was delivered, not what was asked for: a short read of 5 bytes adds at most 2,
    // and a read that throws adds nothing.
    env_->CountRead(got);
    return got;
  }
  void Write(const void* buf, size_t n) override {
    env_->BeforeWrite(path_, n);
    Fault f;
    // Every fault on a write ends as a full disk, whatever its kind; only kShort lets the first
    // half through before that.
    if (env_->Take(Op::kWrite, path_, n, &f, base_->Position())) {
      // A short write reaches the disk in part before the failure shows.
      if (f == Fault::kShort) {
        base_->Write(buf, env_->AdmitWrite(n / 2));
        env_->ExitIfDue();
      }
      throw CFileException(CFileException::diskFull, ENOSPC);
    }
    env_->ExitIfDue();  // a limit of 0 ends the process before any byte
    // With a limit of 10 and 8 bytes already written, a write of 6 is cut to 2 here, and the check
    // that follows ends the process.
    base_->Write(buf, env_->AdmitWrite(n));
    env_->ExitIfDue();
  }
  uint64_t Seek(int64_t offset, int from) override {
    Fault f;
    // Only a target counted from the start is known without asking the file; other seeks are
    // traced at 0.
    const uint64_t to = from == 0 && offset >= 0 ? static_cast<uint64_t>(offset) : 0;
    if (env_->Take(Op::kSeek, path_, 0, &f, to)) Throw(f == Fault::kMemoryError ? f : Fault::kFileError);
    return base_->Seek(offset, from);
  }
  uint64_t Position() const override { return base_->Position(); }
  uint64_t Length() override {
    Fault f;
    if (env_->Take(Op::kLength, path_, 0, &f)) Throw(f);
    return base_->Length();
  }
  void Sync() override {
    Fault f;
    if (env_->Take(Op::kSync, path_, 0, &f)) Throw(f);
    base_->Sync();
  }
  int SetMode(unsigned mode) override {
    if (env_->Fails(Op::kSetMode, path_)) return EIO;
    return base_->SetMode(mode);
  }
  // Ownership, status and attribute calls go straight to the base file: they are neither counted
  // nor open to faults.
  int SetOwner(uint32_t uid, uint32_t gid) override { return base_->SetOwner(uid, gid); }
  int GetStatus(FileStatus* out) override { return base_->GetStatus(out); }
  int ListAttributes(std::vector<std::string>* names) override { return base_->ListAttributes(names); }
  int GetAttribute(const std::string& name, std::string* value) override { return base_->GetAttribute(name, value); }
  int SetAttribute(const std::string& name, const std::string& value) override {
    return base_->SetAttribute(name, value);
  }
  int RemoveAttribute(const std::string& name) override { return base_->RemoveAttribute(name); }
  int LinkAs(const std::string& path) override {
    // Counted under the new name, not under path_, and reported as an error code where the stream
    // operations throw.
    if (env_->Fails(Op::kLink, path)) return EIO;
    return base_->LinkAs(path);
  }
  void Close() override {
    Fault f;
    const bool fail = env_->Take(Op::kClose, path_, 0, &f);
    base_->Close();  // the file is closed either way
    if (fail) Throw(f);
  }

 private:
  FaultEnv* env_;
  std::unique_ptr<FileHandle> base_;
  std::string path_;
};

// An open of path counted by env: nullptr with EIO (or a memory exception)
// when a fault is injected, else what open() gives, its reads and writes
// counted by env too.
template <class OpenFn>
std::unique_ptr<FileHandle> OpenUnder(FaultEnv* env, const std::string& path, int* osError, OpenFn open) {
  Fault f;
  if (env->Take(Op::kOpen, path, 0, &f)) {
    if (f == Fault::kMemoryError) throw CMemoryException();
    *osError = EIO;
    return nullptr;
  }
  // When the real open fails, open() has already had osError to fill in, so it is left alone here.
  std::unique_ptr<FileHandle> base = open();
  if (!base) return nullptr;
  return std::make_unique<FaultFile>(env, std::move(base), path);
}

}  // namespace

// Numbers each operation from 0 within its kind, and the count goes up whether or not a fault
// follows. Clear drops the planned faults but leaves the counts, so the n of FailAt is compared
// with the count since this object was made. With FailAt(Op::kRead, 2, ...) the third read fails
// and the fourth passes again.
bool FaultEnv::Take(Op op, const std::string& path, uint64_t bytes, Fault* fault, uint64_t at) {
  int n = counts_[op]++;
  if (record_) trace_.push_back({op, n, path, bytes, at});
  const Fault* chosen = nullptr;
  // A fault set by FailAll hides one set by FailAt for the same kind.
  if (auto a = always_.find(op); a != always_.end())
    chosen = &a->second;
  else if (auto p = plan_.find(op); p != plan_.end() && p->second.first == n)
    chosen = &p->second.second;
  if (!chosen) return false;
  *fault = *chosen;
  ++injected_;
  injectedPath_ = path;
  return true;
}

// Counts the admitted bytes before the caller writes them. The cast loses nothing, since it is
// reached only when room is no larger than n.
size_t FaultEnv::AdmitWrite(size_t n) {
  const uint64_t room = exitAfter_ - bytesWritten_;  // exitAfter_ >= bytesWritten_ always
  const size_t admitted = n < room ? n : static_cast<size_t>(room);
  bytesWritten_ += admitted;
  return admitted;
}

void FaultEnv::ExitIfDue() const {
  // _exit runs no destructors or exit handlers, so the library gets no chance to clean up, just as
  // in a real kill.
  if (bytesWritten_ >= exitAfter_) _exit(exitStatus_);
}

std::unique_ptr<FileHandle> FaultEnv::Open(const char* path, OpenMode mode, int* osError) {
  return OpenUnder(this, path, osError, [&] { return EnvWrapper::Open(path, mode, osError); });
}

int FaultEnv::Rename(const std::string& from, const std::string& to) {
  if (Fails(Op::kRename, to)) return EIO;
  return EnvWrapper::Rename(from, to);
}

int FaultEnv::Remove(const std::string& path) {
  if (Fails(Op::kRemove, path)) return EIO;
  return EnvWrapper::Remove(path);
}

std::unique_ptr<FileHandle> FaultEnv::OpenUnnamed(const std::string& dir, int* osError) {
  // This refusal comes before Take, so it does not use up a kOpen number.
  if (noUnnamed_) {
    *osError = EOPNOTSUPP;
    return nullptr;
  }
  // The file has no name yet, so its operations are traced under the directory, even after LinkAs
  // has named it.
  return OpenUnder(this, dir, osError, [&] { return EnvWrapper::OpenUnnamed(dir, osError); });
}

int FaultEnv::Link(const std::string& from, const std::string& to) {
  if (Fails(Op::kLink, to)) return EIO;
  return EnvWrapper::Link(from, to);
}

int FaultEnv::SyncDirectory(const std::string& dir) {
  if (Fails(Op::kSyncDir, dir)) return EIO;
  return EnvWrapper::SyncDirectory(dir);
}

int FaultEnv::Stat(const std::string& path, FileStatus* out) {
  // Stat, Lstat and ReadLink share one counter: a Stat followed by an Lstat are numbers 0 and 1 of
  // kStat.
  if (Fails(Op::kStat, path)) return EIO;
  return EnvWrapper::Stat(path, out);
}

int FaultEnv::Lstat(const std::string& path, FileStatus* out) {
  if (Fails(Op::kStat, path)) return EIO;
  return EnvWrapper::Lstat(path, out);
}

int FaultEnv::ReadLink(const std::string& path, std::string* target) {
  if (Fails(Op::kStat, path)) return EIO;
  return EnvWrapper::ReadLink(path, target);
}

int FaultEnv::MakeDirectory(const std::string& path, unsigned mode) {
  if (Fails(Op::kMkdir, path)) return EIO;
  return EnvWrapper::MakeDirectory(path, mode);
}

int FaultEnv::RemoveDirectory(const std::string& path) {
  if (Fails(Op::kMkdir, path)) return EIO;
  return EnvWrapper::RemoveDirectory(path);
}

bool FaultEnv::GetVariable(const char* name, std::string* value) {
  if (Fails(Op::kVariable, name)) return false;
  return EnvWrapper::GetVariable(name, value);
}

int FaultEnv::WallClock(int64_t* sec, int64_t* nsec) {
  if (Fails(Op::kClock, "wall clock")) return EIO;
  return EnvWrapper::WallClock(sec, nsec);
}

int FaultEnv::UserHome(std::string* dir) {
  if (Fails(Op::kClock, "user database")) return EIO;
  return EnvWrapper::UserHome(dir);
}

bool FaultEnv::LocalFields(int64_t t, struct tm* out) {
  if (Fails(Op::kClock, "time zone")) return false;
  return EnvWrapper::LocalFields(t, out);
}

int64_t FaultEnv::LocalSeconds(struct tm* fields) {
  // -1 is also what mktime returns on failure.
  if (Fails(Op::kClock, "time zone")) return -1;
  return EnvWrapper::LocalSeconds(fields);
}

void* FaultEnv::MapMemory(size_t bytes) {
  Fault f;
  if (Take(Op::kMap, std::string(), bytes, &f)) return nullptr;
  void* p = EnvWrapper::MapMemory(bytes);
  // Only mappings that succeeded are added, so a refused one needs no UnmapMemory to bring the
  // balance back to 0.
  if (p) bytesMapped_ += bytes;
  return p;
}

void FaultEnv::UnmapMemory(void* p, size_t bytes) {
  if (!p) return;
  ++unmapped_;
  // The size must be the one given to MapMemory: a smaller one leaves a remainder, and one above
  // the balance wraps the unsigned count.
  bytesMapped_ -= bytes;
  EnvWrapper::UnmapMemory(p, bytes);
}

void FaultEnv::CheckAllocation(size_t bytes) {
  // Size and total are noted before the fault is decided, so a refused request still shows in
  // LargestAllocation and TotalAllocation.
  if (bytes > largest_) largest_ = bytes;
  totalAllocated_ += bytes;
  Fault f;
  if (Take(Op::kAlloc, std::string(), bytes, &f)) throw CMemoryException();
}

}  // namespace tsk::test
