// A byte buffer for a whole file or an encoder's output.
#ifndef TSK_PLATFORM_PAGE_BUFFER_H
#define TSK_PLATFORM_PAGE_BUFFER_H

#include <cstddef>
#include <cstdint>

namespace tsk {

class Env;

// size bytes, uninitialised as far as the caller may know. From a size of
// kLargeBuffer on they are mapped from the system through the current Env
// (Env::MapMemory: huge pages where granted, so filling megabytes costs a
// few page faults, not one per 4 KiB page) and given back to that same Env;
// smaller ones come from the heap, where a mapping would cost more than it
// saves. Moves only; not thread-safe.
class PageBuffer {
 public:
  static constexpr size_t kLargeBuffer = size_t(2) << 20;

  PageBuffer() = default;
  ~PageBuffer() { Release(); }
  PageBuffer(PageBuffer&& other) noexcept { *this = static_cast<PageBuffer&&>(other); }
  PageBuffer& operator=(PageBuffer&& other) noexcept;
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;

  // Replaces what the buffer held with size new bytes. False, with the
  // buffer empty, when there is no memory for them (or size is 0).
  bool Allocate(size_t size);
  // Gives the bytes back; the buffer is empty after.
  void Release();

  uint8_t* get() const { return data_; }
  size_t size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  Env* mappedBy_ = nullptr;  // null: from the heap
};

}  // namespace tsk

#endif  // TSK_PLATFORM_PAGE_BUFFER_H
