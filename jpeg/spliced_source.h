// The pieces of one run of bytes that a file holds apart (a FlashPix stream
// whose data continue in later segments, their headers between them), read
// as one source whose offset 0 is the first piece's first byte.
#ifndef TSK_JPEG_SPLICED_SOURCE_H
#define TSK_JPEG_SPLICED_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/byte_source.h"

namespace tsk {

struct SourcePiece {
  uint64_t offset = 0;  // in the underlying source
  uint64_t size = 0;
};

// Reads go to the underlying source, which must outlive this one; a read
// across pieces is one read per piece. Never written.
class SplicedSource : public ByteSource {
 public:
  SplicedSource(ByteSource& base, std::vector<SourcePiece> pieces);
  ReadStatus ReadAt(uint64_t offset, void* dst, size_t n, size_t* got = nullptr) override;
  // The pieces' sizes added up.
  bool Length(uint64_t* length) override {
    *length = length_;
    return true;
  }

 private:
  ByteSource& base_;
  std::vector<SourcePiece> pieces_;
  uint64_t length_ = 0;
};

}  // namespace tsk

#endif  // TSK_JPEG_SPLICED_SOURCE_H
