#include "platform/file_stat.h"

#include <errno.h>

#include <algorithm>

#include "platform/env.h"

namespace tsk {

bool StatFile(const std::string& path, FileIdentity* id, bool* settled) {
  *id = FileIdentity();
  *settled = false;
  // The clock is read first: a change after it, and so after the stat,
  // bears a time no earlier than this one less a tick.
  Env* env = Env::Current();
  int64_t nowSec = 0, nowNsec = 0;
  if (env->WallClock(&nowSec, &nowNsec) != 0) return false;
  FileStatus st;
  if (const int err = env->Stat(path, &st)) {
    if (err != ENOENT && err != ENOTDIR) return false;
    *settled = true;
    return true;
  }
  id->exists = true;
  id->device = st.device;
  id->inode = st.inode;
  id->size = st.size;
  id->mtimeSec = st.mtimeSec;
  id->mtimeNsec = st.mtimeNsec;
  id->ctimeSec = st.ctimeSec;
  id->ctimeNsec = st.ctimeNsec;

  // In 128 bits: no file time, however far off, overflows.
  using Ns = __int128;
  const Ns kNsPerSec = 1000 * 1000 * 1000;
  const Ns nowNs = Ns(nowSec) * kNsPerSec + nowNsec;
  const Ns changedNs = std::max(Ns(id->mtimeSec) * kNsPerSec + id->mtimeNsec, Ns(id->ctimeSec) * kNsPerSec + id->ctimeNsec);
  const bool wholeSeconds = id->mtimeNsec == 0 || id->ctimeNsec == 0;
  // A time in the future is never settled.
  *settled = changedNs + (wholeSeconds ? kSettleTimeWholeSecondsNs : kSettleTimeNs) <= nowNs;
  return true;
}

}  // namespace tsk
