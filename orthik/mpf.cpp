/*
 * Finds the MP Entry list inside an MPF segment, copies out each entry's size and offset, and
 * later overwrites those two fields in a copy of the segment. Read has to succeed before Set is
 * called, because it records the byte order and the list position that Set relies on.
 */
#include "orthik/mpf.h"

#include <cstring>

namespace orthik {
namespace {

constexpr uint16_t kTagMpEntry = 0xB002;
constexpr uint16_t kUndefined = 7;
constexpr size_t kEntryBytes = 16;  // attribute, size, offset, two dependent entries

}  // namespace

bool IsMpfSegment(const uint8_t* seg, size_t size) {
  return size >= kMpfBase + 8 && seg[1] == 0xE2 && std::memcmp(seg + 4, "MPF\0", 4) == 0;
}

uint32_t MpfIndex::U16(const uint8_t* p) const { return little_ ? (p[0] | p[1] << 8) : (p[0] << 8 | p[1]); }

uint32_t MpfIndex::U32(const uint8_t* p) const {
  const uint32_t a = p[0], b = p[1], c = p[2], d = p[3];
  return little_ ? (a | b << 8 | c << 16 | d << 24) : (a << 24 | b << 16 | c << 8 | d);
}

void MpfIndex::Put32(uint8_t* p, uint32_t v) const {
  for (int i = 0; i < 4; ++i) p[little_ ? i : 3 - i] = uint8_t(v >> (8 * i));
}

bool MpfIndex::Read(const uint8_t* seg, size_t size) {
  entries_.clear();
  if (!IsMpfSegment(seg, size)) return false;
  const uint8_t* tiff = seg + kMpfBase;
  const size_t n = size - kMpfBase;
  if (std::memcmp(tiff, "II*\0", 4) == 0) little_ = true;
  else if (std::memcmp(tiff, "MM\0*", 4) == 0) little_ = false;
  else return false;
  const uint32_t ifd = U32(tiff + 4);
  // IsMpfSegment guarantees n >= 8, so n - 2 cannot wrap, and the two count bytes lie inside the
  // segment.
  if (ifd < 8 || ifd > n - 2) return false;
  const size_t count = U16(tiff + ifd);
  for (size_t i = 0; i < count && ifd + 2 + 12 * (i + 1) <= n; ++i) {
    const uint8_t* e = tiff + ifd + 2 + 12 * i;
    if (U16(e) != kTagMpEntry) continue;
    const uint32_t bytes = U32(e + 4);
    const uint32_t at = U32(e + 8);
    // Testing at first and then bytes against n - at avoids the 32-bit wrap that at + bytes could
    // have. With n = 100 and at = 60, 32 bytes (two entries) pass and 48 do not.
    if (U16(e + 2) != kUndefined || bytes == 0 || bytes % kEntryBytes || at > n || bytes > n - at) return false;
    list_ = kMpfBase + at;
    for (size_t k = 0; k < bytes / kEntryBytes; ++k) {
      const uint8_t* x = seg + list_ + k * kEntryBytes;
      entries_.push_back({U32(x + 4), U32(x + 8)});
    }
    return true;
  }
  return false;
}

void MpfIndex::Set(uint8_t* seg, size_t i, uint32_t size, uint32_t offset) const {
  uint8_t* x = seg + list_ + i * kEntryBytes;
  Put32(x + 4, size);
  Put32(x + 8, offset);
}

}  // namespace orthik
