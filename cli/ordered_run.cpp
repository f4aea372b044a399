#include "ordered_run.h"

#include <sched.h>

#include <condition_variable>
#include <deque>
#include <mutex>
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

struct Slot {
  WalkItem item;
  FileResult result;
  bool taken = false;
  bool done = false;
};

}  // namespace

void RunOrdered(FileWalk& walk, unsigned jobs, const std::function<FileResult(const WalkItem&)>& work,
                const std::function<void(const FileResult&)>& emit) {
  WalkItem item;
  if (jobs <= 1) {
    while (walk.Next(item)) emit(work(item));
    return;
  }
  // Slots in walk order; the front is the next to emit. Workers take the
  // first slot not yet taken.
  // Enough walked items ahead that no worker waits for the walk, few
  // enough that waiting results stay small (a line each).
  const size_t window = size_t(jobs) * 64;
  std::deque<Slot> slots;
  size_t firstUntaken = 0;  // index into slots
  bool ending = false;
  unsigned idle = 0;  // workers waiting for an item
  std::mutex mu;
  std::condition_variable workReady, resultReady;

  auto worker = [&] {
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      ++idle;
      workReady.wait(lock, [&] { return ending || firstUntaken < slots.size(); });
      --idle;
      if (firstUntaken == slots.size()) return;  // ending, nothing left
      Slot& s = slots[firstUntaken++];
      s.taken = true;
      lock.unlock();
      FileResult r = work(s.item);
      lock.lock();
      // A deque keeps references to its elements while only its ends change.
      s.result = std::move(r);
      s.done = true;
      // Only the front's result lets the emitter go on: no wake-up for the others.
      if (&s == &slots.front()) resultReady.notify_one();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(jobs);
  for (unsigned i = 0; i < jobs; ++i) threads.emplace_back(worker);

  // Emits the finished results at the front; waits for one when the window
  // is full (or, with wait set, until the front is done).
  auto drain = [&](std::unique_lock<std::mutex>& lock, bool all) {
    for (;;) {
      while (!slots.empty() && slots.front().done) {
        FileResult r = std::move(slots.front().result);
        slots.pop_front();
        --firstUntaken;
        lock.unlock();
        emit(r);
        lock.lock();
      }
      if (all ? slots.empty() : slots.size() < window) return;
      resultReady.wait(lock, [&] { return slots.front().done; });
    }
  };

  bool more = true;
  while (more) {
    more = walk.Next(item);
    std::unique_lock<std::mutex> lock(mu);
    if (more) {
      slots.push_back(Slot{std::move(item), {}, false, false});
      item = WalkItem{};
      // Workers that are busy find the item themselves when they finish.
      if (idle > 0) workReady.notify_one();
    }
    drain(lock, !more);
  }
  {
    std::lock_guard<std::mutex> lock(mu);
    ending = true;
  }
  workReady.notify_all();
  for (std::thread& t : threads) t.join();
}

}  // namespace tessark_cli
