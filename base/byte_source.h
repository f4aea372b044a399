// ByteSource: the bytes an image is read from. The segment walk, the TIFF
// structure and the field readers read through it, so that they work the
// same on an open file and on a buffer in memory; a container of another
// kind plugs in by handing its Exif block to the same readers.
//
// Reads are positional and return a status; nothing here reports an error.
// The caller decides whether a short read is a fault (a value that should
// be there) or an end (a walk that ran out of file).
#ifndef TSK_BASE_BYTE_SOURCE_H
#define TSK_BASE_BYTE_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/cfile.h"

namespace tsk {

// The most bytes the library holds in memory for one value read from a
// source: a tag value, a PNG text chunk or the profile inflated from one, an
// item joined from its pieces, a table box. The same for every container. A
// source's length bounds what it can hold, but a sparse file (or a device)
// has lengths of gigabytes that cost nothing on disk; a value this long is
// damage, no camera writes one, and refusing it keeps a query's memory and
// time small whatever length a file claims.
constexpr uint64_t kMaxValueBytes = uint64_t(16) << 20;

// The text of the failure of a value longer than kMaxValueBytes.
inline constexpr const char* kValueTooLarge = "value larger than the file: over 16 MiB claimed";

enum class ReadStatus {
  kOk,     // all the bytes asked for
  kShort,  // the source ended first
  kError,  // the read failed
};

class ByteSource {
 public:
  ByteSource() = default;
  virtual ~ByteSource() = default;
  // A source that takes another's place counts as changed: bytes handed out
  // by Span before stay invalid.
  ByteSource(const ByteSource& other) : epoch_(other.epoch_ + 1) {}
  ByteSource& operator=(const ByteSource& other) {
    epoch_ = (epoch_ > other.epoch_ ? epoch_ : other.epoch_) + 1;
    return *this;
  }

  // Reads n bytes at offset into dst. *got (when given) receives the number
  // of bytes placed in dst, fewer than n only with kShort; bytes of dst past
  // them keep what they held.
  virtual ReadStatus ReadAt(uint64_t offset, void* dst, size_t n, size_t* got = nullptr) = 0;
  // The number of bytes in the source; false when it cannot be told.
  virtual bool Length(uint64_t* length) = 0;
  // Writes n bytes at offset in place. False when the write failed or the
  // source cannot be written.
  virtual bool WriteAt(uint64_t offset, const void* src, size_t n);
  // The n bytes at offset when the source holds them in memory, so that a
  // reader may look at them without a copy; null otherwise.
  virtual const uint8_t* View(uint64_t offset, size_t n);
  // The bytes from offset on that the source holds in memory, however many
  // there are: *avail receives how many (at least 1). Null when it holds
  // none there (ReadAt then reads them). Never reads and never fails. The
  // bytes stay valid and unchanged for as long as Epoch() gives the value it
  // gave when they were handed out: a write, a close or a new file changes
  // it. The default holds none.
  virtual const uint8_t* Span(uint64_t offset, size_t* avail);
  uint64_t Epoch() const { return epoch_; }
  // ReadAt for a few bytes: copied from the span when the source holds them
  // all, read otherwise.
  ReadStatus CopyAt(uint64_t offset, void* dst, size_t n) {
    size_t avail = 0;
    const uint8_t* held = Span(offset, &avail);
    if (!held || avail < n) return ReadAt(offset, dst, n);
    std::memcpy(dst, held, n);
    return ReadStatus::kOk;
  }

 protected:
  // Invalidates every span handed out so far.
  void NewEpoch() { ++epoch_; }

 private:
  uint64_t epoch_ = 0;
};

// An open file, read and written through the current Env. The file's own
// position is moved only when a read or write asks for another one, so a
// run of reads that follow each other costs no seek.
class FileSource : public ByteSource {
 public:
  explicit FileSource(CFile& file) : file_(file) {}
  ReadStatus ReadAt(uint64_t offset, void* dst, size_t n, size_t* got = nullptr) override;
  bool Length(uint64_t* length) override;
  bool WriteAt(uint64_t offset, const void* src, size_t n) override;
  // The bytes the open file holds in memory (CFile::Peek).
  const uint8_t* Span(uint64_t offset, size_t* avail) override;
  // Forgets where the file stands and the spans handed out (after the file
  // was opened, moved by other code, or before it is closed): the next read
  // or write seeks first.
  void Resync();

 private:
  bool MoveTo(uint64_t offset);

  CFile& file_;
  uint64_t position_ = 0;
  bool known_ = false;  // position_ is where the file stands
};

// Bytes the caller keeps alive and unchanged while the source is in use.
class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  ReadStatus ReadAt(uint64_t offset, void* dst, size_t n, size_t* got = nullptr) override;
  bool Length(uint64_t* length) override {
    *length = size_;
    return true;
  }
  const uint8_t* View(uint64_t offset, size_t n) override;
  const uint8_t* Span(uint64_t offset, size_t* avail) override;

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace tsk

#endif  // TSK_BASE_BYTE_SOURCE_H
