// The containers an image's TIFF block can come in, told by content, and
// the search for the block inside each.
//
// A search reads through the image's byte source with every size checked
// against the source's length before it is used: boxes and chunks that run
// past the end, pointers outside the file, nesting and counts beyond the
// caps below end the search with kAbsent, never with a read outside the
// source or an allocation larger than the file (a compressed PNG profile is
// inflated to at most kMaxInflatedProfile bytes). A read that fails
// (kFailed) and memory that runs out (kNoMemory) are the only failures a
// caller reports: ERR_FILE_IO and ERR_MEMORY.
#ifndef TSK_CONTAINER_CONTAINER_H
#define TSK_CONTAINER_CONTAINER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/byte_source.h"
#include "container/window_source.h"

namespace tsk {

// The values are those of TSK_CONTAINER_ in tessark/extra.h.
enum class Container {
  kUnknown = 0,
  kJpeg = 1,
  kHeif = 2,  // HEIC, HEIF, AVIF
  kTiff = 3,  // TIFF and the raw files built on it
  kPng = 4,
  kWebp = 5,
};

// Bytes Identify needs from the start of a file.
constexpr size_t kIdentifyBytes = 16;

// The container whose signature begins head (n bytes, fewer when the file is
// shorter). kUnknown for anything else. BigTIFF is kTiff.
Container Identify(const uint8_t* head, size_t n);

// The TIFF header magics a TIFF-based raw file may carry instead of 42
// (ORF "IIRO"/"MMOR" and "IIRS", RW2 "IIU\0"), as read in the file's byte
// order; 42 for a plain TIFF.
bool IsTiffMagic(uint16_t magic);

// The TIFF block of an image: a window on the image's source, or bytes of
// its own where the container stores the block encoded (PNG's text
// profiles). Source() reads the block from its first byte, the TIFF header.
class TiffBlock {
 public:
  TiffBlock() = default;
  TiffBlock(const TiffBlock&) = delete;
  TiffBlock& operator=(const TiffBlock&) = delete;

  void SetWindow(ByteSource* under, uint64_t start, uint64_t length);
  void SetBytes(std::vector<uint8_t> bytes);
  void Clear();

  ByteSource& Source() { return decoded_ ? static_cast<ByteSource&>(memory_) : window_; }
  bool Found() const { return found_; }

 private:
  WindowSource window_;
  std::vector<uint8_t> bytes_;
  MemorySource memory_{nullptr, 0};
  bool decoded_ = false;
  bool found_ = false;
};

enum class Search {
  kFound,   // block is set
  kAbsent,  // no TIFF block: none stored, or the container is damaged
  kFailed,    // a read failed
  kNoMemory,  // memory ran out
};

// Finds the TIFF block of an image of container kind (as Identify told it;
// not kJpeg) in source.
Search FindTiffBlock(ByteSource& source, Container kind, TiffBlock* block);

// Caps of the walks: top-level boxes or chunks looked at, boxes nested in
// one another, items of a HEIF image, and the text a compressed PNG profile
// may inflate to.
constexpr size_t kMaxBoxes = 100000;
constexpr int kMaxNesting = 8;
constexpr uint32_t kMaxItems = 1u << 16;
constexpr size_t kMaxInflatedProfile = kMaxValueBytes;

// The searches of each container (container/<kind>.cpp).
Search FindInTiff(ByteSource& source, TiffBlock* block);
// A BigTIFF file's directories rewritten as a classic TIFF block in memory
// (container/bigtiff.cpp).
Search FindInBigTiff(ByteSource& source, uint64_t length, TiffBlock* block);
Search FindInHeif(ByteSource& source, TiffBlock* block);
Search FindInPng(ByteSource& source, TiffBlock* block);
Search FindInWebp(ByteSource& source, TiffBlock* block);

}  // namespace tsk

#endif  // TSK_CONTAINER_CONTAINER_H
