// Work on many files at once, output in the order of the files: the
// results of a run with N workers are byte-identical to those of a run with
// one.
#ifndef TESSARK_CLI_ORDERED_RUN_H
#define TESSARK_CLI_ORDERED_RUN_H

#include <any>
#include <cstddef>
#include <functional>
#include <string>

#include "file_walk.h"

namespace tessark_cli {

// What working on one file gave: text for stdout and for stderr, and
// whether it failed.
struct FileResult {
  std::string out;
  std::string err;
  bool failed = false;
  bool skipped = false;  // nothing to say (a file of a directory that is no JPEG)
  std::any record;       // what else the command keeps of the file (a report's record)
};

// How far a run with several jobs reaches ahead of its output. The host
// runs with the defaults; a smaller window only makes the walk, the workers
// and the output meet more often, never changes what is emitted.
struct RunLimits {
  // Items walked before any worker starts: a walk that ends within them is
  // worked on the calling thread alone.
  size_t firstItems = 32;
  // Items of the window per job, and at most in all (at least 1). The window
  // is what a held-up worker lets the others run ahead of it before they
  // wait for its result: by default wide enough for them to go on while one
  // is preempted for the tens of milliseconds a busy machine keeps a thread
  // waiting (256 per job was too few there: -j 8 beside other work gave
  // half of what 8 separate processes gave).
  size_t windowPerJob = 1024;
  size_t maxWindow = 16384;
};

// Calls work on each item the walk yields on `jobs` threads in all, this
// one among them, and emit with each result in walk order. With one job
// both run on this thread. With more, this thread walks and jobs - 1
// workers work (started while walked items wait unclaimed, so a walk that
// ends within its first limits.firstItems items runs on this thread alone);
// the walk works items too whenever the window ahead of the output is full,
// so the run uses `jobs` processors, not one more. Whoever finishes the
// next item in order calls emit, one call at a time (each call happens
// before the next, whichever thread makes it), so emit needs no lock of its
// own. Threads that wait (for an item, for room in the window) sleep on a
// condition variable; they never spin. At most a window of 1,024 items per
// job (16,384 in all) is walked ahead of the output, so memory
// does not grow with the number of files. What work returns is destroyed
// on the thread that called it. When the system gives fewer threads than
// jobs (a limit on processes or memory), the run goes on with the workers
// it got, or on this thread alone. work must be safe to call from several
// threads at once.
void RunOrdered(FileWalk& walk, unsigned jobs, const std::function<FileResult(const WalkItem&)>& work,
                const std::function<void(const FileResult&)>& emit, const RunLimits& limits = {});

// The same over any source of items: next fills its argument with the next
// item and returns true, or returns false at the end (as FileWalk::Next);
// it is called on this thread only.
void RunOrdered(const std::function<bool(WalkItem&)>& next, unsigned jobs,
                const std::function<FileResult(const WalkItem&)>& work,
                const std::function<void(const FileResult&)>& emit, const RunLimits& limits = {});

// The number of workers -j gets by default: the processors this process may
// run on.
unsigned DefaultJobs();

}  // namespace tessark_cli

#endif  // TESSARK_CLI_ORDERED_RUN_H
