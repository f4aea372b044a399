// The Multi-Picture index that cameras and phones put in an APP2 "MPF\0"
// segment of the first image when further images (previews, gain maps,
// other views) follow that image's end in the file. Each entry gives an
// image's size and its offset from the segment's TIFF header, so a transform
// that changes the first image's length must rewrite them.
#ifndef ORTHIK_MPF_H
#define ORTHIK_MPF_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orthik {

// Offset of the TIFF header in an MPF segment: marker, length, "MPF\0".
constexpr size_t kMpfBase = 8;

class MpfIndex {
 public:
  struct Entry {
    uint32_t size;    // bytes, SOI to EOI
    uint32_t offset;  // from the TIFF header; 0 for the first image
  };

  // Reads the index of seg, a whole APPn segment (marker and length
  // included). False, with no entries, unless seg is an MPF segment whose
  // MP Entry list lies wholly inside it. Untrusted input: every offset is
  // checked.
  bool Read(const uint8_t* seg, size_t size);

  const std::vector<Entry>& entries() const { return entries_; }

  // Sets entry i's size and offset in seg, a copy of the segment that Read
  // was given, at the index's byte order.
  void Set(uint8_t* seg, size_t i, uint32_t size, uint32_t offset) const;

 private:
  uint32_t U16(const uint8_t* p) const;
  uint32_t U32(const uint8_t* p) const;
  void Put32(uint8_t* p, uint32_t v) const;

  bool little_ = false;
  size_t list_ = 0;  // offset in the segment of the first entry
  std::vector<Entry> entries_;
};

// True when seg (a whole segment) is an APP2 segment of MPF data.
bool IsMpfSegment(const uint8_t* seg, size_t size);

}  // namespace orthik

#endif  // ORTHIK_MPF_H
