/*
 * Finds and rewrites single values in the TIFF directories of an Exif block, directly in the
 * caller's buffer, which must outlive the editor. The constructor settles the byte order and the
 * position of IFD0; while that position is 0, the public methods find and change nothing. From
 * IFD0, Ifd1 follows the link behind the entries and ExifIfd follows a tag's value. FindEntry then
 * locates an entry, and ReadNumber or WriteNumber works on its value field.
 */
#include "orthik/exif_edit.h"

#include <cstring>

namespace orthik {
namespace {

constexpr uint16_t kTagOrientation = 274;
constexpr uint16_t kTagExifIfd = 34665;
constexpr uint16_t kTagPixelX = 40962;
constexpr uint16_t kTagPixelY = 40963;
constexpr uint16_t kTagThumbOffset = 513;
constexpr uint16_t kTagThumbLength = 514;
constexpr uint16_t kTagHiddenThumb = 10;
constexpr uint16_t kShort = 3, kLong = 4;

}  // namespace

// 14 bytes are the 6-byte identifier and the 8-byte TIFF header, so neither compare reads past the
// payload.
bool IsExifPayload(const uint8_t* payload, size_t size) {
  return size >= 14 && std::memcmp(payload, "Exif\0\0", 6) == 0 &&
         (std::memcmp(payload + 6, "II*\0", 4) == 0 || std::memcmp(payload + 6, "MM\0*", 4) == 0);
}

ExifEditor::ExifEditor(uint8_t* tiff, size_t size) : p_(tiff), n_(size) {
  if (n_ < 8) return;
  if (std::memcmp(p_, "II*\0", 4) == 0) little_ = true;
  else if (std::memcmp(p_, "MM\0*", 4) == 0) little_ = false;
  else return;
  const uint32_t first = U32(4);
  // The upper bound keeps the directory's 2-byte entry count inside the block.
  if (first >= 8 && first <= n_ - 2) ifd0_ = first;
}

uint16_t ExifEditor::U16(size_t at) const {
  return little_ ? uint16_t(p_[at] | p_[at + 1] << 8) : uint16_t(p_[at] << 8 | p_[at + 1]);
}

uint32_t ExifEditor::U32(size_t at) const {
  const uint32_t a = p_[at], b = p_[at + 1], c = p_[at + 2], d = p_[at + 3];
  return little_ ? (a | b << 8 | c << 16 | d << 24) : (a << 24 | b << 16 | c << 8 | d);
}

void ExifEditor::Put16(size_t at, uint16_t v) {
  p_[at + (little_ ? 0 : 1)] = uint8_t(v);
  p_[at + (little_ ? 1 : 0)] = uint8_t(v >> 8);
}

void ExifEditor::Put32(size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) p_[at + (little_ ? i : 3 - i)] = uint8_t(v >> (8 * i));
}

size_t ExifEditor::FindEntry(uint32_t dir, uint16_t tag) const {
  // Entries start at dir + 2, so at 10 or later, which leaves 0 free to mean not found.
  if (dir < 8 || dir > n_ - 2) return 0;
  const size_t count = U16(dir);
  // Only entries that lie wholly inside the block are looked at.
  const size_t fit = (n_ - dir - 2) / 12;
  for (size_t i = 0; i < count && i < fit; ++i) {
    const size_t e = dir + 2 + 12 * i;
    if (U16(e) == tag) return e;
  }
  return 0;
}

uint32_t ExifEditor::Ifd1() const {
  if (!ifd0_) return 0;
  // The link to IFD1 follows the last 12-byte entry: IFD0 at 8 with 11 entries puts it at 8 + 2 +
  // 132 = 142.
  const size_t next = size_t(ifd0_) + 2 + 12 * size_t(U16(ifd0_));
  if (next + 4 > n_) return 0;
  const uint32_t ifd1 = U32(next);
  // A link back to IFD0 counts as no IFD1, so thumbnail edits cannot land in IFD0's own entries.
  return ifd1 >= 8 && ifd1 <= n_ - 2 && ifd1 != ifd0_ ? ifd1 : 0;
}

uint32_t ExifEditor::ExifIfd() const {
  uint32_t dir = 0;
  const size_t e = ifd0_ ? FindEntry(ifd0_, kTagExifIfd) : 0;
  if (!e || !ReadNumber(e, &dir)) return 0;
  return dir >= 8 && dir <= n_ - 2 ? dir : 0;
}

namespace {

// The first value of a SHORT or LONG entry whose values lie in the value
// field: one LONG, or one or two SHORTs (some cameras store a size as two,
// the second 0, and readers take the first).
bool InLine(uint16_t type, uint32_t count) {
  return (type == kShort && (count == 1 || count == 2)) || (type == kLong && count == 1);
}

}  // namespace

bool ExifEditor::ReadNumber(size_t entry, uint32_t* value) const {
  const uint16_t type = U16(entry + 2);
  // An entry holds its tag at 0, type at 2, count at 4 and value at 8. With more values than fit,
  // the last field would be an offset instead.
  if (!InLine(type, U32(entry + 4))) return false;
  *value = type == kShort ? U16(entry + 8) : U32(entry + 8);
  return true;
}

bool ExifEditor::WriteNumber(size_t entry, uint32_t value) {
  const uint16_t type = U16(entry + 2);
  if (!InLine(type, U32(entry + 4))) return false;
  // A value above 65535 is refused for a SHORT rather than truncated; the entry's type is not
  // widened.
  if (type == kShort && value <= 0xFFFF) Put16(entry + 8, uint16_t(value));
  else if (type == kLong) Put32(entry + 8, value);
  else return false;
  return true;
}

int ExifEditor::Orientation() const {
  uint32_t v = 0;
  const size_t e = ifd0_ ? FindEntry(ifd0_, kTagOrientation) : 0;
  if (!e || !ReadNumber(e, &v) || v < 1 || v > 8) return 0;
  return int(v);
}

void ExifEditor::ResetOrientation() {
  if (const size_t e = ifd0_ ? FindEntry(ifd0_, kTagOrientation) : 0) WriteNumber(e, 1);
}

void ExifEditor::SetPixelSize(uint32_t width, uint32_t height) {
  const uint32_t dir = ExifIfd();
  if (!dir) return;
  if (const size_t e = FindEntry(dir, kTagPixelX)) WriteNumber(e, width);
  if (const size_t e = FindEntry(dir, kTagPixelY)) WriteNumber(e, height);
}

bool ExifEditor::Thumbnail(uint32_t* offset, uint32_t* length) const {
  const uint32_t dir = Ifd1();
  if (!dir) return false;
  const size_t eo = FindEntry(dir, kTagThumbOffset), el = FindEntry(dir, kTagThumbLength);
  uint32_t o = 0, l = 0;
  if (!eo || !el || !ReadNumber(eo, &o) || !ReadNumber(el, &l)) return false;
  // Checking o first keeps n_ - o from wrapping: in a block of 1000 bytes, offset 900 allows a
  // length up to 100.
  if (l == 0 || o > n_ || l > n_ - o) return false;
  *offset = o;
  *length = l;
  return true;
}

ExifEditor::Hide ExifEditor::HideThumbnail() {
  if (!ifd0_) return kNoThumbnail;
  // The link is read here again because Ifd1 returns 0 both for no link and for a bad one, and the
  // two need different results.
  const size_t next = size_t(ifd0_) + 2 + 12 * size_t(U16(ifd0_));
  if (next + 4 > n_) return kUnreachable;
  const uint32_t offset = U32(next);
  if (offset == 0) return kNoThumbnail;
  const uint32_t dir = Ifd1();
  if (!dir || dir + 2 + 12 * size_t(U16(dir)) > n_) return kUnreachable;
  const size_t e = FindEntry(dir, kTagThumbOffset);
  if (!e) return kNoThumbnail;
  Put16(e, kTagHiddenThumb);
  return kHidden;
}

bool ExifEditor::PointThumbnail(uint32_t offset, uint32_t length) {
  const uint32_t dir = Ifd1();
  if (!dir) return false;
  const size_t eo = FindEntry(dir, kTagThumbOffset), el = FindEntry(dir, kTagThumbLength);
  if (!eo || !el) return false;
  uint32_t oldO, oldL;
  if (!ReadNumber(eo, &oldO) || !ReadNumber(el, &oldL)) return false;
  if (!WriteNumber(eo, offset)) return false;
  if (!WriteNumber(el, length)) {
    // Puts the old offset back, so a length that does not fit never leaves the new offset paired
    // with the old length. The old value came from this same field, so it fits.
    WriteNumber(eo, oldO);
    return false;
  }
  return true;
}

}  // namespace orthik
