#include "ordered_run.h"

#include <sched.h>

#include <atomic>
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

// Walked items handed to one worker together, and their results in the
// same order. Workers and the writer meet under the lock once per batch,
// not once per file.
struct Batch {
  std::vector<WalkItem> items;
  std::vector<FileResult> results;
  unsigned worker = 0;  // who made the results
  bool done = false;
};

// Items a batch takes at most. A batch goes out sooner when a worker waits
// for one, so a short run or a slow walk still keeps every worker busy.
constexpr size_t kBatchItems = 32;

}  // namespace

void RunOrdered(FileWalk& walk, unsigned jobs, const std::function<FileResult(const WalkItem&)>& work,
                const std::function<void(const FileResult&)>& emit) {
  WalkItem item;
  if (jobs <= 1) {
    while (walk.Next(item)) emit(work(item));
    return;
  }
  // Batches in walk order; the front is the next to emit. Workers take the
  // first batch not yet taken.
  // Enough walked items ahead that no worker waits for the walk, few
  // enough that waiting results stay small (a line each).
  const size_t window = size_t(jobs) * 64;
  std::deque<Batch> batches;
  size_t firstUntaken = 0;  // index into batches
  size_t itemsHeld = 0;     // in batches
  bool ending = false;
  std::mutex mu;
  // Workers waiting for a batch; changed under mu, read by the walk without it.
  std::atomic<unsigned> idle{0};
  std::condition_variable workReady, resultReady;
  // Emitted batches go back to the worker that made their results, to be
  // freed there: memory is freed by the thread that allocated it, in its
  // own arena, not by the writer under the arena locks of all the workers.
  std::vector<std::vector<Batch>> emitted(jobs);

  auto worker = [&](unsigned me) {
    std::vector<Batch> mine;
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      idle.fetch_add(1, std::memory_order_relaxed);
      workReady.wait(lock, [&] { return ending || firstUntaken < batches.size(); });
      idle.fetch_sub(1, std::memory_order_relaxed);
      if (firstUntaken == batches.size()) return;  // ending, nothing left
      // A deque keeps references to its elements while only its ends change.
      Batch& b = batches[firstUntaken++];
      b.worker = me;
      mine.swap(emitted[me]);
      lock.unlock();
      mine.clear();
      b.results.reserve(b.items.size());
      for (const WalkItem& i : b.items) b.results.push_back(work(i));
      lock.lock();
      b.done = true;
      // Only the front's results let the emitter go on: no wake-up for the others.
      if (&b == &batches.front()) resultReady.notify_one();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(jobs);
  for (unsigned i = 0; i < jobs; ++i) threads.emplace_back(worker, i);

  // Emits the finished batches at the front; waits for one when the window
  // is full (or, with all set, until every batch is emitted).
  auto drain = [&](std::unique_lock<std::mutex>& lock, bool all) {
    for (;;) {
      while (!batches.empty() && batches.front().done) {
        Batch b = std::move(batches.front());
        batches.pop_front();
        --firstUntaken;
        itemsHeld -= b.items.size();
        lock.unlock();
        for (const FileResult& r : b.results) emit(r);
        b.items.clear();  // the walk's, freed by the walk's thread
        lock.lock();
        emitted[b.worker].push_back(std::move(b));
      }
      if (all ? batches.empty() : itemsHeld < window) return;
      resultReady.wait(lock, [&] { return batches.front().done; });
    }
  };

  Batch filling;
  bool more = true;
  while (more) {
    more = walk.Next(item);
    if (more) {
      filling.items.push_back(std::move(item));
      item = WalkItem{};
      if (filling.items.size() < kBatchItems && idle.load(std::memory_order_relaxed) == 0) continue;
    }
    std::unique_lock<std::mutex> lock(mu);
    if (!filling.items.empty()) {
      itemsHeld += filling.items.size();
      batches.push_back(std::move(filling));
      filling = Batch{};
      // Workers that are busy find the batch themselves when they finish.
      if (idle.load(std::memory_order_relaxed) > 0) workReady.notify_one();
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
