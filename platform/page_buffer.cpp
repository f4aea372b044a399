/*
 * Gets and frees the bytes behind a PageBuffer: mappedBy_ records which source Allocate chose, and
 * Release reads it to pick the matching way to free.
 */
#include "platform/page_buffer.h"

#include <new>

#include "platform/env.h"

namespace tsk {

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = other.data_;
    size_ = other.size_;
    mappedBy_ = other.mappedBy_;
    // Emptied so that other's destructor does not free the bytes a second time.
    other.data_ = nullptr;
    other.size_ = 0;
    other.mappedBy_ = nullptr;
  }
  return *this;
}

bool PageBuffer::Allocate(size_t size) {
  Release();
  if (size == 0) return false;
  if (size >= kLargeBuffer) {
    Env* env = Env::Current();
    data_ = static_cast<uint8_t*>(env->MapMemory(size));
    if (data_) mappedBy_ = env;
  } else {
    data_ = new (std::nothrow) uint8_t[size];
  }
  if (!data_) return false;
  size_ = size;
  return true;
}

void PageBuffer::Release() {
  // Runs before the fields are reset, since unmapping needs size_; an empty buffer reaches
  // delete[] with null, which does nothing.
  if (mappedBy_)
    mappedBy_->UnmapMemory(data_, size_);
  else
    delete[] data_;
  data_ = nullptr;
  size_ = 0;
  mappedBy_ = nullptr;
}

}  // namespace tsk
