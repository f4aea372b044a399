#include "ordered_run.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace tessark_cli {

unsigned DefaultJobs() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n ? n : 1;
}

namespace {

// Items a worker takes at once at most: claiming and finishing cost one
// lock each, shared by the batch. A worker takes less when few items wait,
// so that each of the others still finds some.
constexpr uint64_t kMaxBatch = 16;
// Items the walk collects before it shows them to the workers (sooner when
// the window is full or the walk ends), so that it takes the lock once per
// a few items rather than once per item.
constexpr uint64_t kPublishEvery = 8;

// One place of the window: the item walked into it and the result worked
// out of it. The result's strings keep their capacity from item to item,
// so a steady run allocates no result memory; what work returns is copied
// in and destroyed on the thread that called it, so the memory of a file's
// work is freed where it was taken (no allocator lock shared between
// threads for it).
struct alignas(64) Slot {
  WalkItem item;
  FileResult result;
  bool done = false;  // the result is in; guarded by the run's lock
};

// Copies a result into a slot's kept one, reusing its capacity.
void Keep(FileResult& kept, FileResult&& r) {
  kept.out.assign(r.out);
  kept.err.assign(r.err);
  kept.failed = r.failed;
  kept.skipped = r.skipped;
  kept.record = std::move(r.record);
}

// The state a run's threads share. Tickets number the items in walk order;
// item t lives in slot t % window. The walk fills slots past `walked` on
// its own (no one else looks there) and makes them visible by moving
// `walked` under the lock; a worker claims a run of tickets from `claimed`
// under the lock, works them without it, and marks them done under it.
// Whoever then finds the next item to emit done becomes the emitter (one at
// a time: `emitting`), takes the done run, emits it without the lock and
// moves `emitted`, which frees the run's slots for the walk.
class Run {
 public:
  Run(unsigned jobs, size_t window, const std::function<FileResult(const WalkItem&)>& work,
      const std::function<void(const FileResult&)>& emit)
      : jobs_(jobs), window_(window), slots_(new Slot[window]), work_(work), emit_(emit) {}

  // A worker: works claimed runs until the walk has ended and every item is
  // claimed.
  void Work() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      while (claimed_ == walked_ && !ended_) {
        ++idle_;
        workReady_.wait(lock);
        --idle_;
      }
      if (claimed_ == walked_) return;
      WorkBatch(lock);
    }
  }

  // The walk (the calling thread): puts item into the next slot, waiting
  // for room or working items itself while the window is full. True when
  // it showed the items to the workers.
  bool Put(WalkItem&& item) {
    if (next_ == roomEnd_) MakeRoom();
    slots_[next_ % window_].item = std::move(item);
    ++next_;
    if (next_ - shown_ < kPublishEvery && next_ != roomEnd_) return false;
    Publish();
    return true;
  }

  // The walk has ended: shows what it holds and lets idle workers go.
  void End() {
    std::lock_guard<std::mutex> lock(m_);
    walked_ = shown_ = next_;
    ended_ = true;
    workReady_.notify_all();
  }

  // After the workers are joined: works and emits whatever is left.
  void Finish() {
    std::unique_lock<std::mutex> lock(m_);
    while (claimed_ != walked_) WorkBatch(lock);
    EmitDone(lock);
  }

  // Whether to start a worker now (asked after the walk showed items):
  // while fewer than jobs - 1 run and more items wait unclaimed than
  // workers run.
  bool WantsWorker(size_t running) {
    if (running + 1 >= jobs_) return false;  // jobs_ is written on this thread only
    std::lock_guard<std::mutex> lock(m_);
    return walked_ - claimed_ > running;
  }

  // The system gave fewer threads than asked: the workers read jobs_ under
  // the lock to size their claims.
  void LimitJobs(unsigned jobs) {
    std::lock_guard<std::mutex> lock(m_);
    jobs_ = jobs;
  }

 private:
  // Claims a run of items, works it without the lock, marks it done and
  // emits what is done in order. Called with the lock held and items
  // unclaimed; returns with the lock held.
  void WorkBatch(std::unique_lock<std::mutex>& lock) {
    const uint64_t waiting = walked_ - claimed_;
    const uint64_t n = std::clamp<uint64_t>(waiting / jobs_, 1, kMaxBatch);
    const uint64_t first = claimed_;
    claimed_ += n;
    lock.unlock();
    for (uint64_t t = first; t < first + n; ++t) {
      Slot& s = slots_[t % window_];
      Keep(s.result, work_(s.item));
    }
    lock.lock();
    for (uint64_t t = first; t < first + n; ++t) slots_[t % window_].done = true;
    EmitDone(lock);
  }

  // Emits the done items in order from the next one on, unless another
  // thread is at it (that one sees these: it looks again before it stops).
  void EmitDone(std::unique_lock<std::mutex>& lock) {
    if (emitting_) return;
    emitting_ = true;
    for (;;) {
      const uint64_t from = emitted_;
      uint64_t to = from;
      while (to < walked_ && slots_[to % window_].done) ++to;
      if (to == from) break;
      lock.unlock();
      // Done slots before `emitted` are touched by no one else: the workers
      // are through with them and the walk waits for `emitted` to pass them.
      for (uint64_t t = from; t < to; ++t) emit_(slots_[t % window_].result);
      lock.lock();
      for (uint64_t t = from; t < to; ++t) slots_[t % window_].done = false;
      emitted_ = to;
      if (walkWaits_) roomReady_.notify_one();
    }
    emitting_ = false;
  }

  // Shows the items walked since the last time to the workers.
  void Publish() {
    std::lock_guard<std::mutex> lock(m_);
    PublishLocked();
  }
  void PublishLocked() {
    const uint64_t added = next_ - shown_;
    walked_ = shown_ = next_;
    roomEnd_ = emitted_ + window_;
    if (idle_ == 0 || added == 0) return;
    if (added >= idle_) {
      workReady_.notify_all();
    } else {
      for (uint64_t i = 0; i < added; ++i) workReady_.notify_one();
    }
  }

  // The window is full up to the walk: the walk works unclaimed items
  // itself (it counts among the jobs) and otherwise sleeps until the output
  // has moved on.
  void MakeRoom() {
    std::unique_lock<std::mutex> lock(m_);
    PublishLocked();
    while (next_ == roomEnd_) {
      if (claimed_ != walked_) {
        WorkBatch(lock);
      } else {
        walkWaits_ = true;
        roomReady_.wait(lock);
        walkWaits_ = false;
      }
      roomEnd_ = emitted_ + window_;
    }
  }

  unsigned jobs_;
  const size_t window_;
  std::unique_ptr<Slot[]> slots_;
  const std::function<FileResult(const WalkItem&)>& work_;
  const std::function<void(const FileResult&)>& emit_;

  // The walk's own: the next ticket it fills, the first it has not shown,
  // and the first it may not fill yet (a window past the last emitted it saw).
  uint64_t next_ = 0;
  uint64_t shown_ = 0;
  uint64_t roomEnd_ = 0;

  std::mutex m_;
  std::condition_variable workReady_;  // items to claim, or the end
  std::condition_variable roomReady_;  // the output moved on
  uint64_t walked_ = 0;                // tickets before it are visible to workers
  uint64_t claimed_ = 0;
  uint64_t emitted_ = 0;
  uint64_t idle_ = 0;  // workers asleep on workReady_
  bool ended_ = false;
  bool emitting_ = false;
  bool walkWaits_ = false;
};

}  // namespace

void RunOrdered(FileWalk& walk, unsigned jobs, const std::function<FileResult(const WalkItem&)>& work,
                const std::function<void(const FileResult&)>& emit, const RunLimits& limits) {
  RunOrdered([&walk](WalkItem& item) { return walk.Next(item); }, jobs, work, emit, limits);
}

void RunOrdered(const std::function<bool(WalkItem&)>& nextItem, unsigned jobs,
                const std::function<FileResult(const WalkItem&)>& work,
                const std::function<void(const FileResult&)>& emit, const RunLimits& limits) {
  WalkItem item;
  if (jobs <= 1) {
    while (nextItem(item)) emit(work(item));
    return;
  }
  std::vector<WalkItem> first;
  first.reserve(limits.firstItems);
  while (first.size() < limits.firstItems && nextItem(item)) {
    first.push_back(std::move(item));
    item = WalkItem{};
  }
  if (first.size() < limits.firstItems) {
    for (const WalkItem& i : first) emit(work(i));
    return;
  }

  const size_t window = std::max<size_t>(std::min(size_t(jobs) * limits.windowPerJob, limits.maxWindow), 1);
  Run run(jobs, window, work, emit);
  std::vector<std::thread> threads;
  threads.reserve(jobs);
  // Starts one more worker; false when the system gives no more threads
  // (a limit on processes or memory): the run goes on with those it has.
  auto start = [&] {
    try {
      threads.emplace_back([&run] { run.Work(); });
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  };
  // The first worker starts before any item is shown, so that a run that
  // gets no thread at all works every item on this thread instead.
  if (!start()) {
    for (const WalkItem& i : first) emit(work(i));
    while (nextItem(item)) emit(work(item));
    return;
  }
  auto put = [&](WalkItem&& walked) {
    if (run.Put(std::move(walked)) && run.WantsWorker(threads.size()) && !start()) run.LimitJobs(static_cast<unsigned>(threads.size() + 1));
  };
  for (WalkItem& i : first) put(std::move(i));
  first.clear();
  while (nextItem(item)) {
    put(std::move(item));
    item = WalkItem{};
  }
  run.End();
  for (std::thread& t : threads) t.join();
  run.Finish();
}

}  // namespace tessark_cli
