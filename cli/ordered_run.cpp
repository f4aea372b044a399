#include "ordered_run.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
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

// Items walked before any worker starts: a walk that ends within them is
// worked on this thread alone.
constexpr size_t kFirstItems = 32;
// Items of the window per worker, and at most in all. The window is what a
// worker that is held up (preempted on a busy machine) lets the others run
// ahead of it before they wait for its result: it is wide enough for the
// others to go on through a few of the scheduler's time slices.
constexpr size_t kWindowPerJob = 256;
constexpr size_t kMaxWindow = 16384;

// Counters written by one side and read by the other, each on a line of its
// own so that a worker's claim does not slow the walk's publishing.
struct alignas(64) Counter {
  std::atomic<uint64_t> value{0};
};

// One place of the window: the item walked into it and the result worked
// out of it. The result's strings keep their capacity from item to item,
// so a steady run allocates no result memory; what a worker allocates while
// working it is freed on that worker.
struct alignas(64) Slot {
  WalkItem item;
  FileResult result;
  std::atomic<bool> done{false};
};

// Copies a result into a slot's kept one, reusing its capacity.
void Keep(FileResult& kept, FileResult&& r) {
  kept.out.assign(r.out);
  kept.err.assign(r.err);
  kept.failed = r.failed;
  kept.skipped = r.skipped;
  kept.record = std::move(r.record);
}

}  // namespace

void RunOrdered(FileWalk& walk, unsigned jobs, const std::function<FileResult(const WalkItem&)>& work,
                const std::function<void(const FileResult&)>& emit) {
  WalkItem item;
  if (jobs <= 1) {
    while (walk.Next(item)) emit(work(item));
    return;
  }
  // Every item has a ticket, its place in walk order. The walk (this
  // thread) puts item t into slot t % window once item t - window is
  // emitted and then publishes `walked`; each worker claims the next ticket
  // by one atomic step, works it in place and marks it done; whoever finds
  // the next item in order done emits it and every done one behind it, one
  // emitter at a time. Nothing is locked: a held-up worker holds up only
  // the emission of its one item, and the walk, the workers and the
  // emitter meet on counters. Waiting (a worker for the walk, the walk for
  // room) sleeps on an atomic's futex and is woken only when someone waits.
  std::vector<WalkItem> first;
  first.reserve(kFirstItems);
  while (first.size() < kFirstItems && walk.Next(item)) {
    first.push_back(std::move(item));
    item = WalkItem{};
  }
  if (first.size() < kFirstItems) {
    for (const WalkItem& i : first) emit(work(i));
    return;
  }

  const size_t window = std::min(std::max<size_t>(size_t(jobs) * kWindowPerJob, kFirstItems), kMaxWindow);
  std::unique_ptr<Slot[]> slots(new Slot[window]);
  Counter walked, claimed, emitted;
  std::atomic<bool> ended{false};
  // The sleeping sides: a count of sleepers and a generation the waker
  // moves on before it wakes them.
  std::atomic<uint32_t> idleWorkers{0}, workGeneration{0};
  std::atomic<uint64_t> roomWanted{UINT64_MAX};  // emitted count the walk sleeps for
  std::atomic<uint32_t> roomGeneration{0};
  std::atomic<bool> emitting{false};

  // Emits the done items in order from the next one on, unless another
  // thread is at it. After letting go it looks again, so an item marked
  // done while it was letting go is never left behind.
  auto emitDone = [&] {
    for (;;) {
      if (emitting.exchange(true)) return;  // the emitter will see ours
      uint64_t e = emitted.value.load(std::memory_order_relaxed);
      for (;;) {
        Slot& s = slots[e % window];
        if (!s.done.load(std::memory_order_acquire)) break;
        emit(s.result);
        s.done.store(false, std::memory_order_relaxed);
        emitted.value.store(++e);
        if (e >= roomWanted.load()) {
          roomWanted.store(UINT64_MAX, std::memory_order_relaxed);
          roomGeneration.fetch_add(1);
          roomGeneration.notify_one();
        }
      }
      emitting.store(false);
      if (!slots[e % window].done.load()) return;
    }
  };

  auto worker = [&] {
    for (;;) {
      const uint64_t t = claimed.value.fetch_add(1, std::memory_order_relaxed);
      while (t >= walked.value.load(std::memory_order_acquire)) {
        if (ended.load()) {
          if (t >= walked.value.load()) return;  // the walk ended before ticket t
          break;
        }
        idleWorkers.fetch_add(1);
        const uint32_t g = workGeneration.load();
        if (t >= walked.value.load() && !ended.load()) workGeneration.wait(g);
        idleWorkers.fetch_sub(1);
      }
      Slot& s = slots[t % window];
      Keep(s.result, work(s.item));
      s.done.store(true);
      emitDone();
    }
  };

  std::vector<std::thread> threads;
  threads.reserve(jobs);
  uint64_t next = 0;  // the ticket the walk fills next
  // Publishes one walked item: into its slot once the item a window before
  // it is out, then visible to the workers; starts a worker while items
  // wait unclaimed and fewer than jobs run.
  auto publish = [&](WalkItem&& walkedItem) {
    if (next - emitted.value.load(std::memory_order_acquire) >= window) {
      for (;;) {
        roomWanted.store(next - window + 1);
        const uint32_t g = roomGeneration.load();
        if (next - emitted.value.load() < window) break;
        roomGeneration.wait(g);
      }
      roomWanted.store(UINT64_MAX, std::memory_order_relaxed);
    }
    slots[next % window].item = std::move(walkedItem);
    walked.value.store(++next);
    if (idleWorkers.load() > 0) {
      workGeneration.fetch_add(1);
      workGeneration.notify_all();
    } else if (threads.size() < jobs &&
               int64_t(next - claimed.value.load(std::memory_order_relaxed)) > int64_t(threads.size())) {
      threads.emplace_back(worker);
    }
  };
  for (WalkItem& i : first) publish(std::move(i));
  first.clear();
  while (walk.Next(item)) {
    publish(std::move(item));
    item = WalkItem{};
  }
  ended.store(true);
  workGeneration.fetch_add(1);
  workGeneration.notify_all();
  for (std::thread& t : threads) t.join();
  emitDone();  // every worker has emitted what it found done; nothing is left
}

}  // namespace tessark_cli
