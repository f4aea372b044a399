/*
 * Maps reads, length and views of a byte range onto the source beneath, after checking them
 * against the range; with no source beneath, all three fail.
 */
#include "container/window_source.h"

namespace tsk {

ReadStatus WindowSource::ReadAt(uint64_t offset, void* dst, size_t n, size_t* got) {
  if (got) *got = 0;
  if (!under_) return ReadStatus::kError;
  if (offset >= length_) return n == 0 ? ReadStatus::kOk : ReadStatus::kShort;
  const uint64_t room = length_ - offset;
  // With length_ 10, offset 8 and n 4, room is 2: two bytes are read and the result is kShort.
  const size_t want = room < n ? static_cast<size_t>(room) : n;
  size_t read = 0;
  const ReadStatus status = under_->ReadAt(start_ + offset, dst, want, &read);
  if (got) *got = read;
  if (status != ReadStatus::kOk) return status;
  return want < n ? ReadStatus::kShort : ReadStatus::kOk;
}

bool WindowSource::Length(uint64_t* length) {
  if (!under_) return false;
  *length = length_;
  return true;
}

const uint8_t* WindowSource::View(uint64_t offset, size_t n) {
  if (!under_ || offset > length_ || n > length_ - offset) return nullptr;
  return under_->View(start_ + offset, n);
}

}  // namespace tsk
