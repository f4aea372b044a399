// WindowSource: a run of another source's bytes seen as a source of its own,
// from position 0. A TIFF block found inside a container is read through
// one, so that every offset and range check of the TIFF reader stops at the
// block's end as it stops at a file's end.
#ifndef TSK_CONTAINER_WINDOW_SOURCE_H
#define TSK_CONTAINER_WINDOW_SOURCE_H

#include <cstdint>

#include "base/byte_source.h"

namespace tsk {

class WindowSource : public ByteSource {
 public:
  WindowSource() = default;
  // The length bytes of under from start on; under outlives the window.
  WindowSource(ByteSource* under, uint64_t start, uint64_t length)
      : under_(under), start_(start), length_(length) {}

  // A read past the window's end is short, as at a file's end.
  ReadStatus ReadAt(uint64_t offset, void* dst, size_t n, size_t* got = nullptr) override;
  bool Length(uint64_t* length) override;
  // Writes are refused (the default): a container is never written.
  const uint8_t* View(uint64_t offset, size_t n) override;

 private:
  ByteSource* under_ = nullptr;
  uint64_t start_ = 0;
  uint64_t length_ = 0;
};

}  // namespace tsk

#endif  // TSK_CONTAINER_WINDOW_SOURCE_H
