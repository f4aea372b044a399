#include "ordered_run.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using tessark_cli::FileResult;
using tessark_cli::FileWalk;
using tessark_cli::RunLimits;
using tessark_cli::WalkItem;

// How long a run may take before it counts as hung: far beyond what any
// run of the table takes on a loaded machine under ThreadSanitizer.
constexpr auto kHung = std::chrono::seconds(120);

// How a side (the work of an item, the walk's step to the next) spends its
// time. kJitter is mostly nothing with now and then a yield, a spin or a
// sleep, so that threads are preempted in the middle of an item.
enum class Pace { kFast, kJitter, kSlow };

const char* PaceName(Pace p) { return p == Pace::kFast ? "fast" : p == Pace::kJitter ? "jitter" : "slow"; }

void Spend(Pace pace, std::minstd_rand& rng) {
  if (pace == Pace::kFast) return;
  const unsigned r = rng() % 256;
  if (pace == Pace::kSlow) {
    if (r < 64) std::this_thread::sleep_for(std::chrono::microseconds(10 + rng() % 90));
    else std::this_thread::yield();
    return;
  }
  if (r == 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 200));
  } else if (r < 9) {
    std::this_thread::yield();
  } else if (r < 17) {
    for (unsigned i = rng() % 2000; i > 0; --i) std::atomic_signal_fence(std::memory_order_seq_cst);
  }
}

// A directory made for the test and removed after it: the walk's inputs
// are names in it that do not exist, which a walk yields as given.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + std::string("/tsk-run-XXXXXX");
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~ScratchDir() { rmdir(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct Window {
  const char* name;
  // The limits for a run of `jobs`.
  RunLimits (*limits)(unsigned jobs);
};

const Window kWindows[] = {
    {"default", [](unsigned) { return RunLimits{}; }},
    {"one_per_job", [](unsigned) { return RunLimits{.windowPerJob = 1}; }},
    {"two_per_job", [](unsigned) { return RunLimits{.windowPerJob = 2}; }},
    {"three_per_job", [](unsigned) { return RunLimits{.windowPerJob = 3}; }},
    // Fewer places than workers: several workers wait at one slot, each for
    // its own lap.
    {"half_the_jobs_in_all",
     [](unsigned jobs) { return RunLimits{.windowPerJob = 1, .maxWindow = std::max(jobs / 2, 1u)}; }},
    {"one_in_all_no_first_items",
     [](unsigned) { return RunLimits{.firstItems = 0, .windowPerJob = 1, .maxWindow = 1}; }},
};

struct Case {
  unsigned jobs;
  const Window* window;
};

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (unsigned jobs : {1u, 2u, 3u, 8u, 16u, 64u})
    for (const Window& w : kWindows) cases.push_back({jobs, &w});
  return cases;
}

// One run of a case: the walk yields count items (named by their place in
// it), and the work and the walk each spend their time at a pace.
struct Walk {
  size_t count;
  Pace work;
  Pace walk;
};

std::string Describe(const Case& c, const Walk& r, unsigned seed) {
  return "jobs " + std::to_string(c.jobs) + ", window " + c.window->name + ", " + std::to_string(r.count) +
         " items, work " + PaceName(r.work) + ", walk " + PaceName(r.walk) + ", seed " + std::to_string(seed);
}

size_t IndexOf(const std::string& path) { return std::stoul(path.substr(path.rfind('-') + 1)); }

// Calls run on a thread of its own and waits for it; a run that does not
// return in time ends the test program with a message, since a hung
// thread cannot be joined or abandoned cleanly.
template <typename F>
void WithinTime(const std::string& what, F run) {
  std::mutex m;
  std::condition_variable cv;
  bool finished = false;
  std::thread t([&] {
    run();
    std::lock_guard<std::mutex> lock(m);
    finished = true;
    cv.notify_one();
  });
  std::unique_lock<std::mutex> lock(m);
  if (!cv.wait_for(lock, kHung, [&] { return finished; })) {
    std::fprintf(stderr, "RunOrdered did not return within %lld s: %s\n", static_cast<long long>(kHung.count()),
                 what.c_str());
    std::fflush(stderr);
    std::abort();
  }
  lock.unlock();
  t.join();
}

class OrderedRun : public ::testing::TestWithParam<size_t> {};

// Every item is worked once and emitted once, in walk order, with its own
// result, one emit at a time, and the run returns: for every window over
// walks ending before, at and after the items worked on the calling
// thread alone, and of thousands of items, with work and walk each fast,
// jittery or slow.
TEST_P(OrderedRun, EmitsEachItemOnceInWalkOrder) {
  const Case c = AllCases()[GetParam()];
  const RunLimits limits = c.window->limits(c.jobs);
  static std::atomic<unsigned> runs{0};
  ScratchDir dir;
  const Walk table[] = {
      {0, Pace::kFast, Pace::kFast},       {1, Pace::kJitter, Pace::kFast},    {31, Pace::kJitter, Pace::kFast},
      {32, Pace::kJitter, Pace::kFast},    {33, Pace::kJitter, Pace::kFast},   {33, Pace::kFast, Pace::kSlow},
      {3000, Pace::kFast, Pace::kFast},    {3000, Pace::kJitter, Pace::kFast}, {3000, Pace::kFast, Pace::kJitter},
      {3000, Pace::kJitter, Pace::kJitter}, {400, Pace::kFast, Pace::kSlow},   {400, Pace::kSlow, Pace::kFast},
  };
  for (const Walk& r : table) {
    const unsigned seed = GetParam() * 7919 + runs.fetch_add(1) * 104729;
    const std::string what = Describe(c, r, seed);
    SCOPED_TRACE(what);
    std::vector<std::string> inputs;
    for (size_t i = 0; i < r.count; ++i) inputs.push_back(dir.path() + "/item-" + std::to_string(i));

    std::unique_ptr<std::atomic<uint32_t>[]> worked(new std::atomic<uint32_t>[r.count + 1]());
    std::unique_ptr<std::atomic<uint32_t>[]> emitted(new std::atomic<uint32_t>[r.count + 1]());
    std::atomic<size_t> emits{0}, outOfOrder{0}, wrongResult{0}, overlapping{0}, emitterThreads{0};
    std::atomic<bool> inEmit{false};
    std::thread::id caller;  // the thread that calls RunOrdered
    std::mutex threadsMutex;
    std::set<std::thread::id> workThreads;  // the threads besides the caller that worked items

    auto work = [&](const WalkItem& item) {
      const size_t i = IndexOf(item.path);
      thread_local std::minstd_rand rng;
      rng.seed(seed + static_cast<unsigned>(i));
      Spend(r.work, rng);
      worked[std::min(i, r.count)].fetch_add(1);
      if (std::this_thread::get_id() != caller) {
        std::lock_guard<std::mutex> lock(threadsMutex);
        workThreads.insert(std::this_thread::get_id());
      }
      FileResult result;
      result.out = item.path + "\n";
      if (i % 3 == 0) result.err = "failed: " + item.path + "\n";
      result.failed = i % 3 == 0;
      result.skipped = i % 5 == 0;
      result.record = i;
      return result;
    };
    auto emit = [&](const FileResult& result) {
      if (inEmit.exchange(true)) overlapping.fetch_add(1);
      if (std::this_thread::get_id() != caller) emitterThreads.fetch_add(1);
      const size_t i = IndexOf(result.out.substr(0, result.out.size() - 1));
      if (i != emits.fetch_add(1)) outOfOrder.fetch_add(1);
      emitted[std::min(i, r.count)].fetch_add(1);
      const std::string path = dir.path() + "/item-" + std::to_string(i);
      const std::any* record = &result.record;
      if (result.out != path + "\n" || result.err != (i % 3 == 0 ? "failed: " + path + "\n" : "") ||
          result.failed != (i % 3 == 0) || result.skipped != (i % 5 == 0) || !record->has_value() ||
          std::any_cast<size_t>(*record) != i)
        wrongResult.fetch_add(1);
      inEmit.store(false);
    };

    WithinTime(what, [&] {
      caller = std::this_thread::get_id();
      FileWalk walk(inputs, {});
      std::minstd_rand rng(seed);
      if (r.walk == Pace::kFast) {
        tessark_cli::RunOrdered(walk, c.jobs, work, emit, limits);
      } else {
        tessark_cli::RunOrdered(
            [&](WalkItem& item) {
              Spend(r.walk, rng);
              return walk.Next(item);
            },
            c.jobs, work, emit, limits);
      }
    });

    EXPECT_EQ(emits.load(), r.count);
    EXPECT_EQ(outOfOrder.load(), 0u);
    EXPECT_EQ(wrongResult.load(), 0u);
    EXPECT_EQ(overlapping.load(), 0u);
    size_t workedOnce = 0, emittedOnce = 0;
    for (size_t i = 0; i < r.count; ++i) {
      workedOnce += worked[i].load() == 1;
      emittedOnce += emitted[i].load() == 1;
    }
    EXPECT_EQ(workedOnce, r.count);
    EXPECT_EQ(emittedOnce, r.count);
    EXPECT_EQ(worked[r.count].load(), 0u) << "an item the walk did not yield was worked";
    // One job, or a walk that ends within the first items: everything runs
    // on the calling thread.
    if (c.jobs == 1 || r.count < limits.firstItems) {
      EXPECT_EQ(emitterThreads.load(), 0u);
    }
    // The walk counts among the jobs: no more than jobs threads work, the
    // caller one of them.
    EXPECT_LE(workThreads.size() + 1, std::max(c.jobs, 1u));
    if (HasFailure()) return;
  }
}

std::string CaseName(const ::testing::TestParamInfo<size_t>& info) {
  const Case c = AllCases()[info.param];
  return "jobs" + std::to_string(c.jobs) + "_" + c.window->name;
}

INSTANTIATE_TEST_SUITE_P(Windows, OrderedRun, ::testing::Range<size_t>(0, AllCases().size()), CaseName);

// Runs 8 jobs over 500 items with room in the address space for `stacks`
// more thread stacks and little else, so that the system refuses the
// threads past those: 0 when every item was emitted once in order and no
// more than `stacks` workers ran (all on this thread for none), else 1.
int RunWithRoomFor(size_t stacks) {
  pthread_attr_t attr;
  size_t stack = 0;
  if (pthread_getattr_default_np(&attr) != 0 || pthread_attr_getstacksize(&attr, &stack) != 0) return 2;
  size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const size_t used = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
  ScratchDir dir;
  std::vector<std::string> inputs;
  for (int i = 0; i < 500; ++i) inputs.push_back(dir.path() + "/item-" + std::to_string(i));
  std::mutex m;
  std::set<std::thread::id> workers;
  size_t emitted = 0;
  bool inOrder = true;
  const std::thread::id caller = std::this_thread::get_id();
  // Less than one more stack besides the room for the others.
  const rlimit limit{used + stacks * (stack + (1 << 20)) + stack / 2, RLIM_INFINITY};
  if (setrlimit(RLIMIT_AS, &limit) != 0) return 2;
  FileWalk walk(inputs, {});
  tessark_cli::RunOrdered(
      walk, 8,
      [&](const WalkItem& item) {
        if (std::this_thread::get_id() != caller) {
          std::lock_guard<std::mutex> lock(m);
          workers.insert(std::this_thread::get_id());
        }
        FileResult r;
        r.out = item.path;
        return r;
      },
      [&](const FileResult& r) { inOrder = inOrder && r.out == inputs[emitted++]; }, RunLimits{.windowPerJob = 4});
  return inOrder && emitted == inputs.size() && workers.size() <= stacks ? 0 : 1;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A run the system gives fewer threads than its jobs, or none at all, still
// works and emits every item in order, with the workers it got or on the
// calling thread alone.
TEST(OrderedRunThreads, FewerThreadsThanJobs) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's own reservations do not fit in a small address space";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (size_t stacks : {0u, 2u}) {
    EXPECT_EXIT(_exit(RunWithRoomFor(stacks)), ::testing::ExitedWithCode(0), "") << "room for " << stacks << " threads";
  }
}

}  // namespace
