/*
 * Collects directory entries in memory and serialises them into one TIFF block in either byte
 * order. The Ifd methods reduce each value to bytes in file order or to a raw number, and Build
 * does the rest in two passes. The first pass adds missing pointer entries and computes each
 * directory's offset from DirectorySize; the second writes the directories with WriteDirectory in
 * the same sequence. The offsets hold only while both passes agree on sizes and sequence.
 */
#include "builder/tiff_builder.h"

#include <cstring>

namespace tsk::build {

Bytes Ifd::U16(uint16_t v) const {
  if (order_ == Order::kLittle) return {uint8_t(v), uint8_t(v >> 8)};
  return {uint8_t(v >> 8), uint8_t(v)};
}

Bytes Ifd::U32(uint32_t v) const {
  if (order_ == Order::kLittle) return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

// The count includes the terminating zero, so "N" is stored with count 2 and still fits inside the
// entry.
Ifd& Ifd::Ascii(uint16_t tag, const std::string& text) {
  Bytes d(text.begin(), text.end());
  d.push_back(0);
  return Data(tag, kAscii, static_cast<uint32_t>(d.size()), d);
}

Ifd& Ifd::Short(uint16_t tag, uint16_t value) { return Data(tag, kShort, 1, U16(value)); }

Ifd& Ifd::Long(uint16_t tag, uint32_t value) { return Data(tag, kLong, 1, U32(value)); }

Ifd& Ifd::Rational(uint16_t tag, uint32_t num, uint32_t den) {
  Bytes d = U32(num), b = U32(den);
  d.insert(d.end(), b.begin(), b.end());
  return Data(tag, kRational, 1, d);
}

// The casts keep the two's complement bit pattern: -2 is written as 0xFFFFFFFE.
Ifd& Ifd::SRational(uint16_t tag, int32_t num, int32_t den) {
  Bytes d = U32(static_cast<uint32_t>(num)), b = U32(static_cast<uint32_t>(den));
  d.insert(d.end(), b.begin(), b.end());
  return Data(tag, kSRational, 1, d);
}

// The count is stored as given and not compared with the data's length, so a test can make the two
// disagree.
Ifd& Ifd::Data(uint16_t tag, uint16_t type, uint32_t count, const Bytes& data) {
  entries_.push_back(Entry{tag, type, count, data, std::nullopt});
  return *this;
}

Ifd& Ifd::Raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
  entries_.push_back(Entry{tag, type, count, {}, value});
  return *this;
}

Bytes Rationals(const Ifd& ifd, std::initializer_list<std::pair<uint32_t, uint32_t>> values) {
  Bytes out;
  for (auto [num, den] : values) {
    Bytes n = ifd.U32(num), d = ifd.U32(den);
    out.insert(out.end(), n.begin(), n.end());
    out.insert(out.end(), d.begin(), d.end());
  }
  return out;
}

TiffBuilder::TiffBuilder(Order order)
    : order_(order), ifd0_(order), exif_(order), gps_(order), ifd1_(order), interop_(order) {}

// The flag is kept apart from the bytes, so even an empty thumbnail gets its 513 and 514 entries,
// with length 0.
TiffBuilder& TiffBuilder::Thumbnail(const Bytes& jpeg) {
  thumbnail_ = jpeg;
  hasThumbnail_ = true;
  return *this;
}

namespace {

// Lets Build detect a pointer entry the caller added, which then stands in place of the automatic
// one.
bool HasTag(const std::vector<Entry>& entries, uint16_t tag) {
  for (const Entry& e : entries)
    if (e.tag == tag) return true;
  return false;
}

// Rounds up to an even number, as TIFF values start on word boundaries: 5 becomes 6, and 6 stays
// 6.
uint32_t Aligned(size_t n) { return static_cast<uint32_t>((n + 1) & ~size_t(1)); }

// Must count exactly what WriteDirectory writes: a 2-byte entry count, 12 bytes per entry, a
// 4-byte link and the padded out-of-line data. Two entries, one of them with 13 data bytes, give 2
// + 24 + 4 + 14 = 44.
uint32_t DirectorySize(const std::vector<Entry>& entries) {
  uint32_t size = 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
  for (const Entry& e : entries)
    if (!e.raw && e.data.size() > 4) size += Aligned(e.data.size());
  return size;
}

// Appends a directory that starts at offset `at` (which must equal the
// block's current size) and its out-of-line data.
void WriteDirectory(const Ifd& fmt, const std::vector<Entry>& entries, uint32_t next, Bytes& out) {
  const uint32_t at = static_cast<uint32_t>(out.size());
  auto put = [&out](const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); };
  put(fmt.U16(static_cast<uint16_t>(entries.size())));
  // Out-of-line data begins right after the link to the next directory. For 9 entries at offset 8
  // that is 8 + 2 + 108 + 4 = 122.
  uint32_t data = at + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
  Bytes tail;
  for (const Entry& e : entries) {
    put(fmt.U16(e.tag));
    put(fmt.U16(e.type));
    put(fmt.U32(e.count));
    if (e.raw) {
      put(fmt.U32(*e.raw));
    } else if (e.data.size() <= 4) {
      // Short values are left-justified in the field in both byte orders: a big-endian SHORT of 1
      // becomes 00 01 00 00.
      Bytes v = e.data;
      v.resize(4, 0);
      put(v);
    } else {
      // The offset must be taken before the value is appended, while tail's size still marks where
      // it will start.
      put(fmt.U32(data + static_cast<uint32_t>(tail.size())));
      tail.insert(tail.end(), e.data.begin(), e.data.end());
      if (tail.size() & 1) tail.push_back(0);
    }
  }
  put(fmt.U32(next));
  put(tail);
}

}  // namespace

Bytes TiffBuilder::Build(TiffLayout* layout) const {
  std::vector<Entry> e0 = ifd0_.entries();
  std::vector<Entry> e1 = ifd1_.entries();
  std::vector<Entry> ex = exif_.entries();
  // This comes before the Exif test because the added pointer makes ex non-empty: Interoperability
  // entries alone are enough to bring in an Exif directory.
  const bool withInterop = !interop_.empty() && !HasTag(ex, 40965);
  if (withInterop) ex.push_back(Entry{40965, kLong, 1, {}, 0u});
  const bool withExif = !ex.empty() && !HasTag(e0, 34665);
  const bool withGps = !gps_.empty() && !HasTag(e0, 34853);
  // Pointer values are patched below once the offsets are known.
  if (withExif) e0.push_back(Entry{34665, kLong, 1, {}, 0u});
  if (withGps) e0.push_back(Entry{34853, kLong, 1, {}, 0u});
  if (hasThumbnail_) {
    if (!HasTag(e1, 513)) e1.push_back(Entry{513, kLong, 1, {}, 0u});
    // The length is known already, so unlike the 0 in tag 513 it needs no patching.
    if (!HasTag(e1, 514)) e1.push_back(Entry{514, kLong, 1, {}, static_cast<uint32_t>(thumbnail_.size())});
  }
  const bool withIfd1 = !e1.empty() || forceIfd1_;

  TiffLayout l;
  l.ifd0 = 8;
  // The entry lists are complete by now; adding an entry after this point would shift the offsets
  // that follow. A directory is placed whenever it has entries, even if the caller supplied the
  // pointer to it.
  uint32_t pos = l.ifd0 + DirectorySize(e0);
  if (!ex.empty()) { l.exif = pos; pos += DirectorySize(ex); }
  if (!interop_.empty()) { l.interop = pos; pos += DirectorySize(interop_.entries()); }
  if (!gps_.empty()) { l.gps = pos; pos += DirectorySize(gps_.entries()); }
  if (withIfd1) { l.ifd1 = pos; pos += DirectorySize(e1); }
  if (hasThumbnail_) l.thumbnail = pos;

  // The with flags restrict patching to pointers added above, so a caller's forged Exif or GPS
  // offset survives. A non-zero 513 from the caller is kept too.
  for (Entry& e : e0) {
    if (withExif && e.tag == 34665 && e.raw && *e.raw == 0) e.raw = l.exif;
    if (withGps && e.tag == 34853 && e.raw && *e.raw == 0) e.raw = l.gps;
  }
  for (Entry& e : ex)
    if (withInterop && e.tag == 40965 && e.raw && *e.raw == 0) e.raw = l.interop;
  for (Entry& e : e1)
    if (hasThumbnail_ && e.tag == 513 && e.raw && *e.raw == 0) e.raw = l.thumbnail;

  Bytes out;
  out.reserve(pos + thumbnail_.size());
  const Ifd& fmt = ifd0_;
  if (order_ == Order::kLittle) out = {'I', 'I', 42, 0};
  else out = {'M', 'M', 0, 42};
  Bytes first = fmt.U32(l.ifd0);
  out.insert(out.end(), first.begin(), first.end());
  // l.ifd1 is still 0 when IFD1 is not written, which ends the chain of directories here.
  WriteDirectory(fmt, e0, l.ifd1, out);
  if (!ex.empty()) WriteDirectory(fmt, ex, 0, out);
  if (!interop_.empty()) WriteDirectory(fmt, interop_.entries(), 0, out);
  if (!gps_.empty()) WriteDirectory(fmt, gps_.entries(), 0, out);
  if (withIfd1) WriteDirectory(fmt, e1, 0, out);
  out.insert(out.end(), thumbnail_.begin(), thumbnail_.end());
  if (layout) *layout = l;
  return out;
}

// Appends to whatever the directories already hold. Its own tags ascend within each directory, but
// a caller that adds lower ones afterwards has to sort, as ExifTiff does.
void AddCameraFields(TiffBuilder& tiff, const CameraFields& f) {
  tiff.ifd0().Ascii(271, f.make).Ascii(272, f.model);
  Ifd& x = tiff.exif();
  x.Rational(33434, f.exposureNum, f.exposureDen)
      .Rational(33437, f.fNumberNum, f.fNumberDen)
      .Ascii(36867, f.dateTaken)
      .SRational(37377, static_cast<int32_t>(f.shutterNum), static_cast<int32_t>(f.shutterDen))
      .Rational(37378, f.apertureNum, f.apertureDen)
      .SRational(37380, f.biasNum, f.biasDen)
      .Short(37385, f.flash)
      .Rational(37386, f.focalNum, f.focalDen);
  if (f.dimensionsAsShort)
    x.Short(40962, static_cast<uint16_t>(f.width)).Short(40963, static_cast<uint16_t>(f.height));
  else
    x.Long(40962, f.width).Long(40963, f.height);
}

}  // namespace tsk::build
