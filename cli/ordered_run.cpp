#include "ordered_run.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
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

// A walk that waits for room waits until this share of the window is free,
// so that it is woken once per many items rather than once per item.
constexpr size_t kRoomShare = 8;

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
  // Which pass of the window the item in the slot belongs to: ticket t is
  // in its slot once lap is t / window + 1.
  std::atomic<uint32_t> lap{0};
  std::atomic<bool> done{false};
  // A worker that sleeps at the slot counts itself in sleepers for as long
  // as it may sleep on bell; whoever fills the slot (or ends the walk)
  // rings it only when the count is not 0, so a worker that found its item
  // awake costs no system call. A count rather than one mark, since more
  // than one worker can wait at a slot, each for its own lap: the worker
  // of the slot's last lap on its way out when the one of the next lap
  // comes, or, with a window narrower than the jobs, workers of several
  // laps ahead of the walk. Each takes back only itself, and a ring wakes
  // them all to look again.
  std::atomic<uint32_t> sleepers{0};
  std::atomic<uint32_t> bell{0};
};

void Ring(Slot& s) {
  if (s.sleepers.load() != 0) {
    s.bell.fetch_add(1);
    s.bell.notify_all();
  }
}

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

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
  // Every item has a ticket, its place in walk order. The walk (this
  // thread) puts item t into slot t % window once item t - window is
  // emitted and then publishes it (the slot's lap, then `walked`); each
  // worker claims the next ticket by one atomic step, waits at the slot for
  // the item, works it in place and marks it done; whoever finds the next
  // item in order done emits it and every done one behind it, one emitter
  // at a time. Nothing is locked: a held-up worker holds up only the
  // emission of its one item, and the walk, the workers and the emitter
  // meet on counters. A worker waits at its own slot, so the walk wakes
  // only the worker it has an item for (and any other of a later lap
  // waiting there), and only when one sleeps; the walk waiting for room
  // sleeps until a share of the window is free.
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
  const int spins = limits.spins;
  const uint64_t roomChunk = std::max<uint64_t>(window / kRoomShare, 1);
  std::unique_ptr<Slot[]> slots(new Slot[window]);
  Counter walked, claimed, emitted;
  std::atomic<bool> ended{false};
  // The emitted count the walk sleeps for (none: UINT64_MAX), and what it
  // sleeps on.
  std::atomic<uint64_t> roomWanted{UINT64_MAX};
  std::atomic<uint32_t> roomBell{0};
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
        uint64_t want = roomWanted.load();
        // Only the request seen is taken back: the walk may have made a
        // later one meanwhile, which must stand.
        if (e >= want && roomWanted.compare_exchange_strong(want, UINT64_MAX)) {
          roomBell.fetch_add(1);
          roomBell.notify_one();
        }
      }
      emitting.store(false);
      if (!slots[e % window].done.load()) return;
    }
  };

  auto worker = [&] {
    for (;;) {
      const uint64_t t = claimed.value.fetch_add(1, std::memory_order_relaxed);
      Slot& s = slots[t % window];
      const uint32_t lap = static_cast<uint32_t>(t / window + 1);
      for (int looks = 0; s.lap.load(std::memory_order_acquire) != lap; ++looks) {
        if (ended.load() && t >= walked.value.load()) return;  // the walk ended before ticket t
        if (looks < spins) {
          Pause();
          continue;
        }
        // Counted before the last look: the walk fills the slot (or ends)
        // before it reads the count, or this look sees the item (or the end).
        const uint32_t rung = s.bell.load();
        s.sleepers.fetch_add(1);
        if (s.lap.load() != lap && !ended.load()) s.bell.wait(rung);
        s.sleepers.fetch_sub(1);
      }
      Keep(s.result, work(s.item));
      s.done.store(true);
      emitDone();
    }
  };

  std::vector<std::thread> threads;
  threads.reserve(jobs);
  // Starts one more worker; false when the system gives no more threads
  // (a limit on processes or memory): the run goes on with those it has.
  auto start = [&] {
    try {
      threads.emplace_back(worker);
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  };
  // The first worker starts before any item is published, so that a run
  // that gets no thread at all works every item on this thread instead.
  if (!start()) {
    for (const WalkItem& i : first) emit(work(i));
    while (nextItem(item)) emit(work(item));
    return;
  }
  uint64_t next = 0;  // the ticket the walk fills next
  // Publishes one walked item: into its slot once the item a window before
  // it is out, then visible to the workers; starts a worker while items
  // wait unclaimed and fewer than jobs run.
  auto publish = [&](WalkItem&& walkedItem) {
    if (next - emitted.value.load(std::memory_order_acquire) >= window) {
      // Sleeps until a share of the window is free, not just one place.
      for (;;) {
        roomWanted.store(next - window + roomChunk);
        const uint32_t rung = roomBell.load();
        if (next - emitted.value.load() < window) break;
        roomBell.wait(rung);
      }
      roomWanted.store(UINT64_MAX);
    }
    Slot& s = slots[next % window];
    s.item = std::move(walkedItem);
    s.lap.store(static_cast<uint32_t>(next / window + 1));
    walked.value.store(++next);
    Ring(s);
    if (threads.size() < jobs &&
        int64_t(next - claimed.value.load(std::memory_order_relaxed)) > int64_t(threads.size())) {
      if (!start()) jobs = static_cast<unsigned>(threads.size());
    }
  };
  for (WalkItem& i : first) publish(std::move(i));
  first.clear();
  while (nextItem(item)) {
    publish(std::move(item));
    item = WalkItem{};
  }
  ended.store(true);
  // The workers that claimed tickets past the end wait at their slots.
  for (size_t i = 0; i < window; ++i) Ring(slots[i]);
  for (std::thread& t : threads) t.join();
  emitDone();  // every worker has emitted what it found done; nothing is left
}

}  // namespace tessark_cli
