#include "platform/file_stat.h"

#include <errno.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>

namespace tsk {

bool StatFile(const std::string& path, FileIdentity* id, bool* settled) {
  *id = FileIdentity();
  *settled = false;
  // The clock is read first: a change after it, and so after the stat,
  // bears a time no earlier than this one less a tick.
  struct timespec now;
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return false;
    *settled = true;
    return true;
  }
  id->exists = true;
  id->device = static_cast<uint64_t>(st.st_dev);
  id->inode = static_cast<uint64_t>(st.st_ino);
  id->size = static_cast<uint64_t>(st.st_size);
  id->mtimeSec = st.st_mtim.tv_sec;
  id->mtimeNsec = st.st_mtim.tv_nsec;
  id->ctimeSec = st.st_ctim.tv_sec;
  id->ctimeNsec = st.st_ctim.tv_nsec;

  // In 128 bits: no file time, however far off, overflows.
  using Ns = __int128;
  const Ns kNsPerSec = 1000 * 1000 * 1000;
  const Ns nowNs = Ns(now.tv_sec) * kNsPerSec + now.tv_nsec;
  const Ns changedNs = std::max(Ns(id->mtimeSec) * kNsPerSec + id->mtimeNsec, Ns(id->ctimeSec) * kNsPerSec + id->ctimeNsec);
  const bool wholeSeconds = id->mtimeNsec == 0 || id->ctimeNsec == 0;
  // A time in the future is never settled.
  *settled = changedNs + (wholeSeconds ? kSettleTimeWholeSecondsNs : kSettleTimeNs) <= nowNs;
  return true;
}

}  // namespace tsk
