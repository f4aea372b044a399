#include "support/fault_env.h"

#include <errno.h>

namespace tsk::test {
namespace {

void Throw(Fault f) {
  if (f == Fault::kMemoryError) throw CMemoryException();
  throw CFileException(CFileException::hardIO, EIO);
}

class FaultFile final : public FileHandle {
 public:
  FaultFile(FaultEnv* env, std::unique_ptr<FileHandle> base) : env_(env), base_(std::move(base)) {}

  size_t Read(void* buf, size_t n) override {
    Fault f;
    if (env_->Take(Op::kRead, &f)) {
      if (f == Fault::kShort) return base_->Read(buf, n / 2);
      if (f == Fault::kEmpty) return 0;
      Throw(f);
    }
    return base_->Read(buf, n);
  }
  void Write(const void* buf, size_t n) override {
    Fault f;
    if (env_->Take(Op::kWrite, &f)) {
      // A short write reaches the disk in part before the failure shows.
      if (f == Fault::kShort) base_->Write(buf, n / 2);
      throw CFileException(CFileException::diskFull, ENOSPC);
    }
    base_->Write(buf, n);
  }
  uint64_t Seek(int64_t offset, int from) override {
    Fault f;
    if (env_->Take(Op::kSeek, &f)) Throw(f == Fault::kMemoryError ? f : Fault::kFileError);
    return base_->Seek(offset, from);
  }
  uint64_t Position() const override { return base_->Position(); }
  uint64_t Length() override {
    Fault f;
    if (env_->Take(Op::kLength, &f)) Throw(f);
    return base_->Length();
  }
  void Sync() override {
    Fault f;
    if (env_->Take(Op::kSync, &f)) Throw(f);
    base_->Sync();
  }
  void Close() override {
    Fault f;
    const bool fail = env_->Take(Op::kClose, &f);
    base_->Close();  // the file is closed either way
    if (fail) Throw(f);
  }

 private:
  FaultEnv* env_;
  std::unique_ptr<FileHandle> base_;
};

}  // namespace

bool FaultEnv::Take(Op op, Fault* fault) {
  int n = counts_[op]++;
  auto a = always_.find(op);
  if (a != always_.end()) {
    *fault = a->second;
    ++injected_;
    return true;
  }
  auto p = plan_.find(op);
  if (p != plan_.end() && p->second.first == n) {
    *fault = p->second.second;
    ++injected_;
    return true;
  }
  return false;
}

std::unique_ptr<FileHandle> FaultEnv::Open(const std::string& path, OpenMode mode, int* osError) {
  Fault f;
  if (Take(Op::kOpen, &f)) {
    if (f == Fault::kMemoryError) throw CMemoryException();
    *osError = EIO;
    return nullptr;
  }
  auto base = EnvWrapper::Open(path, mode, osError);
  if (!base) return nullptr;
  return std::make_unique<FaultFile>(this, std::move(base));
}

int FaultEnv::Rename(const std::string& from, const std::string& to) {
  Fault f;
  if (Take(Op::kRename, &f)) return EIO;
  return EnvWrapper::Rename(from, to);
}

void FaultEnv::CheckAllocation(size_t bytes) {
  if (bytes > largest_) largest_ = bytes;
  Fault f;
  if (Take(Op::kAlloc, &f)) throw CMemoryException();
}

}  // namespace tsk::test
