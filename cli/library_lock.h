// Held around the library's calls on files by the host's workers (-j).
// The library's process-wide state (its text buffer, the date formatters)
// is being made safe for several threads at once; until it is, the calls
// take turns, and everything else a worker does (walking, copying streams,
// formatting lines) still runs in parallel.
#ifndef TESSARK_CLI_LIBRARY_LOCK_H
#define TESSARK_CLI_LIBRARY_LOCK_H

#include <mutex>

namespace tessark_cli {

inline std::mutex& LibraryLock() {
  static std::mutex m;
  return m;
}

}  // namespace tessark_cli

#endif  // TESSARK_CLI_LIBRARY_LOCK_H
