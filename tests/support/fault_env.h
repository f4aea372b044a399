// An Env that injects faults into the library's file operations and
// allocations, and counts them. Install it with ScopedEnv for one test.
#ifndef TSK_TESTS_SUPPORT_FAULT_ENV_H
#define TSK_TESTS_SUPPORT_FAULT_ENV_H

#include <functional>
#include <map>
#include <string>

#include "platform/env.h"

namespace tsk::test {

enum class Op { kOpen, kRead, kWrite, kSeek, kLength, kSync, kClose, kAlloc, kRename };
enum class Fault {
  kShort,        // a read returns fewer bytes than asked (half, rounded down)
  kEmpty,        // a read returns nothing, as at the end of the file
  kFileError,    // throws CFileException (an open or rename fails)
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
  // Faults that were actually injected.
  int Injected() const { return injected_; }

  // Counts op and returns the fault to inject now, if any.
  bool Take(Op op, Fault* fault);

  std::unique_ptr<FileHandle> Open(const std::string& path, OpenMode mode, int* osError) override;
  int Rename(const std::string& from, const std::string& to) override;
  void CheckAllocation(size_t bytes) override;

 private:
  std::map<Op, std::pair<int, Fault>> plan_;
  std::map<Op, Fault> always_;
  std::map<Op, int> counts_;
  size_t largest_ = 0;
  int injected_ = 0;
};

// Installs env as the library's Env for the life of the object.
class ScopedEnv {
 public:
  explicit ScopedEnv(Env* env) { Env::SetCurrent(env); }
  ~ScopedEnv() { Env::SetCurrent(nullptr); }
};

}  // namespace tsk::test

#endif  // TSK_TESTS_SUPPORT_FAULT_ENV_H
