#include "exports/handle.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <unordered_map>

#include "base/errors.h"
#include "tessark/extra.h"

namespace tsk {
namespace {

struct Registry {
  std::shared_mutex mutex;
  std::unordered_map<uintptr_t, std::unique_ptr<CExifImage>> images;
  // Tokens count up from a value no small integer a caller might pass by
  // mistake would match; 2^64 of them never run out.
  uintptr_t next = 0x7E550000;
};

// Never destroyed: a host may release handles from its own static
// destructors, after this file's would have run.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

}  // namespace

void* RegisterImage(std::unique_ptr<CExifImage> image) {
  Registry& r = TheRegistry();
  std::unique_lock lock(r.mutex);
  try {
    const uintptr_t token = r.next;
    r.images.emplace(token, std::move(image));
    ++r.next;
    return reinterpret_cast<void*>(token);
  } catch (const std::bad_alloc&) {
    ReportError(ERR_MEMORY);
    return nullptr;
  }
}

std::unique_ptr<CExifImage> ReleaseImage(void* handle) {
  Registry& r = TheRegistry();
  std::unique_ptr<CExifImage> image;
  {
    std::unique_lock lock(r.mutex);
    auto it = r.images.find(reinterpret_cast<uintptr_t>(handle));
    if (it != r.images.end()) {
      image = std::move(it->second);
      r.images.erase(it);
    }
  }
  if (!image) ReportError(TSK_ERR_BAD_ARGUMENT);
  return image;
}

CExifImage* ImageOf(void* handle) {
  if (handle) {
    Registry& r = TheRegistry();
    std::shared_lock lock(r.mutex);
    auto it = r.images.find(reinterpret_cast<uintptr_t>(handle));
    if (it != r.images.end()) return it->second.get();
  }
  ReportError(TSK_ERR_BAD_ARGUMENT);
  return nullptr;
}

}  // namespace tsk
