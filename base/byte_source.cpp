/*
 * Serves positional reads and writes from an open file or from a memory buffer. The base class
 * defaults refuse writes and offer no direct bytes, so a source overrides just what it supports.
 * For a file, reads and writes go through MoveTo, which trusts position_ while known_ is true;
 * paths that may leave the file elsewhere clear that flag, and file exceptions become status
 * values here.
 */
#include "base/byte_source.h"

#include <cstring>

namespace tsk {

bool ByteSource::WriteAt(uint64_t, const void*, size_t) { return false; }

const uint8_t* ByteSource::View(uint64_t, size_t) { return nullptr; }

const uint8_t* ByteSource::Span(uint64_t, size_t*) { return nullptr; }

bool FileSource::MoveTo(uint64_t offset) {
  if (known_ && position_ == offset) return true;
  // Cleared before the seek, so that if Seek throws, the next access seeks again instead of
  // trusting a stale position_.
  known_ = false;
  // Seek takes a signed offset; a larger value would turn negative in the cast.
  if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
  position_ = file_.Seek(static_cast<int64_t>(offset), CFile::begin);
  known_ = true;
  return true;
}

void FileSource::Resync() {
  known_ = false;
  NewEpoch();
}

const uint8_t* FileSource::Span(uint64_t offset, size_t* avail) { return file_.Peek(offset, avail); }

ReadStatus FileSource::ReadAt(uint64_t offset, void* dst, size_t n, size_t* got) {
  if (got) *got = 0;
  try {
    if (!MoveTo(offset)) return ReadStatus::kError;
    size_t done = 0;
    // CFile reads at most an unsigned's worth at once.
    while (done < n) {
      // Chunks of at most 1 GiB: a request for 2.5 GiB asks for 1, 1 and 0.5 GiB.
      const unsigned ask = n - done > 0x40000000u ? 0x40000000u : static_cast<unsigned>(n - done);
      const unsigned r = file_.Read(static_cast<uint8_t*>(dst) + done, ask);
      done += r;
      position_ += r;
      // Fewer bytes than asked is taken as the end of the file, giving kShort below.
      if (r < ask) break;
    }
    if (got) *got = done;
    return done == n ? ReadStatus::kOk : ReadStatus::kShort;
  } catch (const CException&) {
    // Read may have moved the file before throwing; *got stays 0 even if earlier chunks reached
    // dst.
    known_ = false;
    return ReadStatus::kError;
  }
}

bool FileSource::Length(uint64_t* length) {
  try {
    *length = file_.GetLength();
    return true;
  } catch (const CException&) {
    return false;
  }
}

bool FileSource::WriteAt(uint64_t offset, const void* src, size_t n) {
  NewEpoch();  // the file's buffer is dropped by the write, and the bytes change
  try {
    if (!MoveTo(offset)) return false;
    known_ = false;  // a write that fails part way leaves the position unknown
    file_.Write(src, static_cast<unsigned>(n));
    position_ += n;
    known_ = true;
    return true;
  } catch (const CException&) {
    return false;
  }
}

ReadStatus MemorySource::ReadAt(uint64_t offset, void* dst, size_t n, size_t* got) {
  // With size_ 10, offset 8 and n 4, have is 2 and the result kShort; an offset at or past the end
  // gives 0.
  const size_t have = offset >= size_ ? 0 : (size_ - offset < n ? static_cast<size_t>(size_ - offset) : n);
  if (have) std::memcpy(dst, data_ + offset, have);
  if (got) *got = have;
  return have == n ? ReadStatus::kOk : ReadStatus::kShort;
}

const uint8_t* MemorySource::View(uint64_t offset, size_t n) {
  // Subtracting after the first test avoids the wraparound that offset + n could have. Unlike
  // Span, offset == size_ passes when n is 0.
  if (offset > size_ || n > size_ - offset) return nullptr;
  return data_ + offset;
}

const uint8_t* MemorySource::Span(uint64_t offset, size_t* avail) {
  if (offset >= size_) return nullptr;
  *avail = static_cast<size_t>(size_ - offset);
  return data_ + offset;
}

}  // namespace tsk
