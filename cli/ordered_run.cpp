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
// same order. The walk and the workers meet under the lock once per batch,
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
  // This thread walks and hands out batches; the workers read the files
  // and emit. Batches are in walk order; the front is the next to emit.
  // Workers take the first batch not yet taken. Whoever finishes the front
  // batch emits it and every finished one behind it, one emitter at a
  // time, so the walk never waits for the output and the output never
  // waits for the walk.
  // Enough walked items ahead that no worker waits for the walk, few
  // enough that waiting results stay small (a line each).
  const size_t window = size_t(jobs) * 64;
  std::deque<Batch> batches;
  size_t firstUntaken = 0;  // index into batches
  size_t itemsHeld = 0;     // in batches
  bool ending = false;
  bool emitting = false;
  std::mutex mu;
  // Workers waiting for a batch; changed under mu, read by the walk without it.
  std::atomic<unsigned> idle{0};
  std::condition_variable workReady, roomReady;
  // Memory goes back to the thread that allocated it, to be freed there,
  // in its own arena: results to the worker that made them, walked items
  // to the walk.
  std::vector<std::vector<Batch>> emitted(jobs);
  std::vector<std::vector<WalkItem>> walked;

  // Emits the finished batches at the front unless another thread is at
  // it (it then emits these too). Called and returns with the lock held.
  auto emitFinished = [&](std::unique_lock<std::mutex>& lock) {
    if (emitting) return;
    emitting = true;
    while (!batches.empty() && batches.front().done) {
      Batch b = std::move(batches.front());
      batches.pop_front();
      --firstUntaken;
      itemsHeld -= b.items.size();
      lock.unlock();
      for (const FileResult& r : b.results) emit(r);
      lock.lock();
      walked.push_back(std::move(b.items));
      emitted[b.worker].push_back(std::move(b));
    }
    emitting = false;
    roomReady.notify_one();  // only the walk waits for room
  };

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
      if (&b == &batches.front()) emitFinished(lock);
    }
  };
  // Workers start as batches find none idle, up to jobs: a run of a few
  // files starts as many threads as it can use, and a run whose walk ends
  // within the first batch starts none.
  std::vector<std::thread> threads;
  threads.reserve(jobs);

  Batch filling;
  filling.items.reserve(kBatchItems);
  std::vector<std::vector<WalkItem>> spent;
  bool more = true;
  while (more) {
    more = walk.Next(item);
    if (more) {
      filling.items.push_back(std::move(item));
      item = WalkItem{};
      if (filling.items.size() < kBatchItems && idle.load(std::memory_order_relaxed) == 0) continue;
    }
    if (!more && threads.empty()) {
      // Nothing handed out yet, so these are the first results in order.
      for (const WalkItem& i : filling.items) emit(work(i));
      break;
    }
    {
      std::unique_lock<std::mutex> lock(mu);
      if (!filling.items.empty()) {
        itemsHeld += filling.items.size();
        batches.push_back(std::move(filling));
        // Workers that are busy find the batch themselves when they finish.
        if (idle.load(std::memory_order_relaxed) > 0) {
          workReady.notify_one();
        } else if (threads.size() < jobs) {
          threads.emplace_back(worker, static_cast<unsigned>(threads.size()));
        }
      }
      roomReady.wait(lock, [&] { return itemsHeld < window; });
      spent.swap(walked);
    }
    spent.clear();
    filling = Batch{};
    filling.items.reserve(kBatchItems);
  }
  {
    std::unique_lock<std::mutex> lock(mu);
    roomReady.wait(lock, [&] { return batches.empty() && !emitting; });
    ending = true;
  }
  workReady.notify_all();
  for (std::thread& t : threads) t.join();
}

}  // namespace tessark_cli
