// The exports that name the profile file and read and write the factor.
#include "focal/convert_factor.h"

#include <atomic>
#include <mutex>
#include <new>
#include <string>

#include "base/errors.h"
#include "platform/decimal_text.h"
#include "platform/dirs.h"
#include "platform/env.h"
#include "platform/exceptions.h"
#include "platform/file_stat.h"
#include "platform/profile.h"

namespace tsk {
namespace {
constexpr const char* kSection = "Tessark";
constexpr const char* kKey = "E35mmConvertFactor";
constexpr const char* kProfileFile = "varneo32.ini";

// The factor last read, kept with the profile file it was read from: the
// path, and the file's identity as a stat just before the read saw it. A
// call whose stat of the same path gives the same identity returns it
// without opening the file; any difference (another directory, a write, a
// replacement, the file appearing or going) reads the file again. A value
// is kept only when it is certain to be what the file holds: the stat was
// settled (a later change must show in the identity) and the file was read
// to its end or is not there. A file held by another open or that could
// not be read is read again on the next call, which may then succeed. While
// another open holds an unchanged file the kept value is returned, where a
// read would find the file held and give the default: the stat shows the
// file still holds that value (writers replace it whole, by rename).
//
// The stat goes through the Env like the read, so an Env that fails it or
// shows another file gets a read, never a value kept from before.
//
// Process-wide and shared by all threads: the lock is held while the cache
// is looked at or changed, never while the file is read. In front of it
// each thread keeps a copy of the last value it found, so the calls of
// threads at once take no lock and write nothing they share; a drop moves
// the epoch on, which every copy taken before it fails.
struct FactorCache {
  bool valid = false;
  std::string path;
  FileIdentity identity;
  double factor = kDefaultConvertFactor;

  bool Holds(const std::string& p, const FileIdentity& id) const { return valid && identity == id && path == p; }
};
std::mutex g_factorCacheMutex;
FactorCache g_factorCache;  // guarded by g_factorCacheMutex
std::atomic<uint64_t> g_factorCacheEpoch{0};

struct ThreadFactor {
  uint64_t epoch = 0;
  FactorCache kept;
};

ThreadFactor& ThisThreadsFactor() {
  thread_local ThreadFactor mine;
  return mine;
}

// Keeps this thread's copy of the shared cache (the caller holds its lock).
void KeepForThisThread(const FactorCache& shared) {
  ThreadFactor& mine = ThisThreadsFactor();
  mine.kept.valid = false;
  try {
    mine.kept.path = shared.path;
  } catch (const std::bad_alloc&) {
    return;  // no copy; the next call looks at the shared cache again
  }
  mine.kept.identity = shared.identity;
  mine.kept.factor = shared.factor;
  mine.kept.valid = true;
  mine.epoch = g_factorCacheEpoch.load(std::memory_order_relaxed);
}
std::atomic<uint64_t> g_factorFileReads{0};

double ReadFactorFile(const CString& path, bool* complete) {
  g_factorFileReads.fetch_add(1, std::memory_order_relaxed);
  char text[260];
  if (Profile::Read(path.str(), complete).GetString(kSection, kKey, "", text, sizeof text) == 0)
    return kDefaultConvertFactor;
  double factor = ParseDecimal(text);
  return factor > 0 ? factor : kDefaultConvertFactor;
}

}  // namespace

Status GetProfileName(CString& out) {
  std::string dir = UserConfigDir();
  if (dir.empty()) {
    out.Empty();
    return Status::Quiet();
  }
  out = dir + "/" + kProfileFile;
  if (out.GetLength() > kMaxProfileName) return Status::Error(ERR_PATH_TOO_LONG);
  return Status::Ok();
}

double ReadConvertFactor(const CString& path) {
  FileIdentity identity;
  bool settled = false;
  const bool known = StatFile(path.str(), &identity, &settled);
  const ThreadFactor& mine = ThisThreadsFactor();
  if (known && mine.kept.Holds(path.str(), identity) &&
      mine.epoch == g_factorCacheEpoch.load(std::memory_order_acquire))
    return mine.kept.factor;
  FactorCache& cache = g_factorCache;
  {
    std::lock_guard<std::mutex> lock(g_factorCacheMutex);
    if (known && cache.Holds(path.str(), identity)) {
      KeepForThisThread(cache);
      return cache.factor;
    }
  }

  bool complete = false;
  const double factor = ReadFactorFile(path, &complete);
  std::lock_guard<std::mutex> lock(g_factorCacheMutex);
  cache.valid = false;
  if (known && settled && complete) {
    try {
      cache.path = path.str();
    } catch (const std::bad_alloc&) {
      return factor;  // not kept; the value read stands
    }
    cache.identity = identity;
    cache.factor = factor;
    cache.valid = true;
    KeepForThisThread(cache);
  }
  return factor;
}

void DropConvertFactorCache() {
  std::lock_guard<std::mutex> lock(g_factorCacheMutex);
  g_factorCache.valid = false;
  g_factorCacheEpoch.fetch_add(1, std::memory_order_release);
}

uint64_t ConvertFactorFileReads() { return g_factorFileReads.load(std::memory_order_relaxed); }

}  // namespace tsk

// Memory that runs out while a name or text is built is ERR_MEMORY; nothing
// of it escapes an export.
namespace tsk {

Status ProfileName(CString& out) {
  try {
    return GetProfileName(out);
  } catch (const std::bad_alloc&) {
    return Status::Error(ERR_MEMORY);
  }
}

Status CurrentConvertFactor(double* factor) {
  *factor = kDefaultConvertFactor;
  try {
    // An over-long name fails, and is still the file to read.
    CString name;
    const Status named = GetProfileName(name);
    if (name.IsEmpty()) return Status::Ok();
    *factor = ReadConvertFactor(name);
    return named;
  } catch (const std::bad_alloc&) {
    *factor = kDefaultConvertFactor;
    return Status::Error(ERR_MEMORY);
  } catch (const CMemoryException&) {
    *factor = kDefaultConvertFactor;
    return Status::Error(ERR_MEMORY);
  }
}

Status StoreConvertFactor(double factor) {
  try {
    // The value is stored as given: one that is not above 0 reads back as
    // the default. The next read takes it from the file.
    DropConvertFactorCache();
    // A name that is too long is not written to: a call that fails stores
    // nothing.
    CString name;
    if (Status s = GetProfileName(name); !s) return s;
    std::string text = FormatFixed(factor, 2);
    int err = 0;
    if (!WriteProfileString(kSection, kKey, text.c_str(), name, &err)) return Status::Replace(err);
    return Status::Ok();
  } catch (const std::bad_alloc&) {
    return Status::Error(ERR_MEMORY);
  } catch (const CMemoryException&) {
    return Status::Error(ERR_MEMORY);
  }
}

}  // namespace tsk
