#include "base/reader_source.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tsk {

ReaderSource::~ReaderSource() {
  if (reader_.release) reader_.release(reader_.context);
}

bool ReaderSource::Length(uint64_t* length) {
  if (!lengthKnown_ && !lengthFailed_) {
    unsigned long long n = 0;
    if (reader_.length(reader_.context, &n)) {
      length_ = n;
      lengthKnown_ = true;
    } else {
      lengthFailed_ = true;
    }
  }
  if (!lengthKnown_) return false;
  *length = length_;
  return true;
}

const uint8_t* ReaderSource::Span(uint64_t offset, size_t* avail) {
  const uint64_t off = offset - head_.start;  // wraps around below the window
  if (!headFilled_ || off >= head_.len) return nullptr;
  *avail = head_.len - static_cast<size_t>(off);
  return buffer_.get() + off;
}

ReadStatus ReaderSource::Fetch(uint64_t offset, uint8_t* dst, size_t n, size_t* got) {
  *got = 0;
  uint64_t length = 0;
  if (!Length(&length)) return ReadStatus::kError;
  if (offset >= length) return ReadStatus::kShort;
  const size_t want = length - offset < n ? static_cast<size_t>(length - offset) : n;
  size_t done = 0;
  // A reader may hand fewer bytes than asked before the end; ask again for
  // the rest, and take no bytes as the end.
  while (done < want) {
    size_t r = 0;
    if (!reader_.read(reader_.context, offset + done, dst + done, want - done, &r)) return ReadStatus::kError;
    if (r == 0) break;
    done += std::min(r, want - done);
  }
  *got = done;
  return done == n ? ReadStatus::kOk : ReadStatus::kShort;
}

bool ReaderSource::Fill(bool head, uint64_t offset) {
  if (!buffer_) {
    buffer_.reset(new (std::nothrow) uint8_t[kHeadWindow + kSideWindow]);
    if (!buffer_) return false;
  }
  Window& w = head ? head_ : side_;
  w.len = 0;  // nothing valid while it is refilled
  size_t got = 0;
  if (Fetch(offset, buffer_.get() + (head ? 0 : kHeadWindow), head ? kHeadWindow : kSideWindow, &got) ==
      ReadStatus::kError)
    return false;
  w.start = offset;
  w.len = got;
  if (head) headFilled_ = true;
  return true;
}

ReadStatus ReaderSource::ReadAt(uint64_t offset, void* dst, size_t n, size_t* got) {
  uint8_t* out = static_cast<uint8_t*>(dst);
  size_t done = 0;
  while (done < n) {
    const uint64_t pos = offset + done;
    bool held = false;
    for (const Window* w : {&head_, &side_}) {
      const uint64_t off = pos - w->start;
      if (w == &head_ && !headFilled_) continue;
      if (off < w->len) {
        const size_t take = std::min(n - done, w->len - static_cast<size_t>(off));
        std::memcpy(out + done, buffer_.get() + (w == &head_ ? 0 : kHeadWindow) + off, take);
        done += take;
        held = true;
        break;
      }
    }
    if (held) continue;
    const size_t want = n - done;
    if (want >= kSideWindow && headFilled_) {  // large reads go straight to the caller's memory
      size_t r = 0;
      const ReadStatus s = Fetch(pos, out + done, want, &r);
      done += r;
      if (s == ReadStatus::kError) {
        if (got) *got = done;
        return s;
      }
      break;
    }
    // The first read of an image fetches the head from 0 (every container
    // starts its walk there); later small misses fill the side window.
    const bool head = !headFilled_;
    if (!Fill(head, head ? 0 : pos)) {
      if (got) *got = done;
      return ReadStatus::kError;
    }
    const Window& w = head ? head_ : side_;
    const size_t size = head ? kHeadWindow : kSideWindow;
    if (pos - w.start >= w.len && w.len < size) break;  // the data end before pos
  }
  if (got) *got = done;
  return done == n ? ReadStatus::kOk : ReadStatus::kShort;
}

}  // namespace tsk
