// The common-services library: per-thread last error record and the
// private temporary directory.
#include "tessark/neskcomm.h"


#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dirs.h"
#include "platform/env.h"

namespace {
// One record per thread; a count of 0 marks it empty, which the getters below test.
thread_local NESK_ERR_INFO t_last = {};
thread_local int t_osError = 0;
}  // namespace

extern "C" {

int c32SetDLLErrInfo(const char* message, int code, int detail, int moduleId, int severity,
                     int category) {
  // Saved first, because snprintf may change errno.
  const int osError = errno;
  // Taken before the reset on the next line wipes the old count.
  unsigned count = t_last.count + 1;
  t_last = NESK_ERR_INFO{};
  if (message) {
    std::snprintf(t_last.message, sizeof t_last.message, "%s", message);
    t_last.hasMessage = 1;
  }
  t_last.code = code;
  t_last.detail = detail;
  t_last.moduleId = moduleId;
  t_last.severity = severity;
  t_last.category = category;
  // A count that wrapped to 0 would read as no error recorded, so it restarts at 1.
  t_last.count = count ? count : 1;
  t_osError = osError;
  return 1;
}

int NeskGetLastErrInfo(NESK_ERR_INFO* out) {
  if (!out) return 0;
  *out = t_last;
  if (t_last.count == 0) {
    *out = NESK_ERR_INFO{};
    return 0;
  }
  return 1;
}

int NeskGetLastOsError(void) { return t_last.count ? t_osError : 0; }

void NeskClearErrInfo(void) {
  t_last = NESK_ERR_INFO{};
  t_osError = 0;
}

// buf needs room for NESK_MAX_PATH bytes; on failure after the null check it holds an empty
// string.
int NeskGetVarneoTempDir(char* buf) {
  if (!buf) return 0;
  buf[0] = '\0';
  char uid[32];
  std::snprintf(uid, sizeof uid, "%u", static_cast<unsigned>(tsk::Env::Current()->EffectiveUid()));
  std::string dir = tsk::TempBaseDir() + "/tessark-" + uid;
  if (!tsk::EnsurePrivateDirectory(dir)) return 0;
  dir += '/';
  // The size leaves out the terminating zero, so a path of exactly NESK_MAX_PATH characters is
  // already too long.
  if (dir.size() >= NESK_MAX_PATH) return 0;
  std::memcpy(buf, dir.c_str(), dir.size() + 1);
  return 1;
}

}  // extern "C"
