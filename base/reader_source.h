// ReaderSource: the bytes of an image fetched through a caller's callbacks
// (TSK_READER, tessark/extra.h), asked for by range. It fetches what a file
// of the same bytes would be read in (platform/posix_env.cpp): the first
// 12 KiB once and kept, then 4 KiB windows for small reads elsewhere, large
// reads straight into the reader's memory, nothing past the length. So a
// remote image costs the bytes and about the number of requests a local
// file costs in reads.
#ifndef TSK_BASE_READER_SOURCE_H
#define TSK_BASE_READER_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/byte_source.h"
#include "tessark/extra.h"

namespace tsk {

class ReaderSource : public ByteSource {
 public:
  static constexpr size_t kHeadWindow = 12 * 1024;
  static constexpr size_t kSideWindow = 4 * 1024;

  // Takes the reader's context: release is called when the source goes.
  explicit ReaderSource(const TSK_READER& reader) : reader_(reader) {}
  ~ReaderSource() override;
  ReaderSource(const ReaderSource&) = delete;
  ReaderSource& operator=(const ReaderSource&) = delete;

  ReadStatus ReadAt(uint64_t offset, void* dst, size_t n, size_t* got = nullptr) override;
  // Asked of the reader once, then kept.
  bool Length(uint64_t* length) override;
  // The first window, once it was fetched.
  const uint8_t* Span(uint64_t offset, size_t* avail) override;

 private:
  struct Window {
    uint64_t start = 0;
    size_t len = 0;
  };
  // Fetches n bytes at offset (cut at the length) into dst.
  ReadStatus Fetch(uint64_t offset, uint8_t* dst, size_t n, size_t* got);
  // Fills the head window at 0, or the side window at offset; false when
  // the reader failed.
  bool Fill(bool head, uint64_t offset);

  TSK_READER reader_;
  bool lengthKnown_ = false;
  bool lengthFailed_ = false;
  uint64_t length_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;  // kHeadWindow + kSideWindow bytes
  Window head_, side_;
  bool headFilled_ = false;
};

}  // namespace tsk

#endif  // TSK_BASE_READER_SOURCE_H
