/*
 * Lays out a TIFF or BigTIFF block from up to five directories and a thumbnail. Values become
 * bytes in the chosen order as they are added. Building then copies the entry lists, adds pointer
 * entries the caller left out, works out offsets from sizes alone, and writes everything in that
 * same sequence. The sizing and writing code must agree to the byte, or pointers miss their
 * targets. Building leaves the builder unchanged, so one builder can give both forms.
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

Ifd& Ifd::Ascii(uint16_t tag, const std::string& text) {
  Bytes d(text.begin(), text.end());
  // The terminator counts: "ACME" has count 5, one byte too many for a classic entry's 4-byte
  // value field, so it is stored out of line.
  d.push_back(0);
  return Data(tag, kAscii, static_cast<uint32_t>(d.size()), d);
}

Ifd& Ifd::Short(uint16_t tag, uint16_t value) { return Data(tag, kShort, 1, U16(value)); }

Ifd& Ifd::Long(uint16_t tag, uint32_t value) { return Data(tag, kLong, 1, U32(value)); }

Ifd& Ifd::Rational(uint16_t tag, uint32_t num, uint32_t den) {
  // The two halves are put in byte order separately, numerator first, not swapped as one 64-bit
  // number.
  Bytes d = U32(num), b = U32(den);
  d.insert(d.end(), b.begin(), b.end());
  return Data(tag, kRational, 1, d);
}

Ifd& Ifd::SRational(uint16_t tag, int32_t num, int32_t den) {
  // The cast keeps the two's complement bits, so -1 is stored as four FF bytes.
  Bytes d = U32(static_cast<uint32_t>(num)), b = U32(static_cast<uint32_t>(den));
  d.insert(d.end(), b.begin(), b.end());
  return Data(tag, kSRational, 1, d);
}

Ifd& Ifd::Data(uint16_t tag, uint16_t type, uint32_t count, const Bytes& data) {
  // The bytes must already be in the directory's order, and count is stored without comparing it
  // to their number. Entries keep the order of the calls, and a tag added twice is stored twice.
  entries_.push_back(Entry{tag, type, count, data, std::nullopt});
  return *this;
}

Ifd& Ifd::Raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
  // The value goes straight into the value field whatever the type, so an entry can hold an offset
  // or count with no data behind it.
  entries_.push_back(Entry{tag, type, count, {}, value});
  return *this;
}

// Makes the data for a Data call whose count is the number of pairs. Three pairs give 24 bytes.
// The directory only lends its byte order.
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

TiffBuilder& TiffBuilder::Thumbnail(const Bytes& jpeg) {
  thumbnail_ = jpeg;
  // A separate flag, so that even an empty thumbnail gets its offset and length entries.
  hasThumbnail_ = true;
  return *this;
}

namespace {

bool HasTag(const std::vector<Entry>& entries, uint16_t tag) {
  for (const Entry& e : entries)
    if (e.tag == tag) return true;
  return false;
}

// Rounds up to an even size, 5 to 6 while 6 stays, because TIFF values start on even offsets.
uint32_t Aligned(size_t n) { return static_cast<uint32_t>((n + 1) & ~size_t(1)); }

// The sizes of a classic directory (16-bit count, 12-byte entries, 32-bit
// offsets) or a BigTIFF one (64-bit count, 20-byte entries, 64-bit offsets).
struct Shape {
  bool big = false;
  uint32_t countSize() const { return big ? 8 : 2; }
  uint32_t entrySize() const { return big ? 20 : 12; }
  // This width serves both the value field and the next-directory offset. Data no longer than it
  // stay inside the entry.
  uint32_t fieldSize() const { return big ? 8 : 4; }
};

uint32_t DirectorySize(const std::vector<Entry>& entries, Shape shape = {}) {
  // Two classic entries, one with 5 bytes of data, take 2 + 24 + 4 bytes plus 6 for the padded
  // data: 36.
  uint32_t size = shape.countSize() + shape.entrySize() * static_cast<uint32_t>(entries.size()) + shape.fieldSize();
  for (const Entry& e : entries)
    if (!e.raw && e.data.size() > shape.fieldSize()) size += Aligned(e.data.size());
  return size;
}

Bytes U64(const Ifd& fmt, uint64_t v) {
  Bytes lo = fmt.U32(static_cast<uint32_t>(v)), hi = fmt.U32(static_cast<uint32_t>(v >> 32));
  if (fmt.order() == Order::kLittle) lo.insert(lo.end(), hi.begin(), hi.end());
  else lo.insert(lo.begin(), hi.begin(), hi.end());
  return lo;
}

// Appends a directory that starts at offset `at` (which must equal the
// block's current size) and its out-of-line data. In a BigTIFF directory a
// raw value field of a LONG8 or IFD8 entry is a 64-bit number, of any
// other type a 32-bit one padded with zeros.
void WriteDirectory(const Ifd& fmt, const std::vector<Entry>& entries, uint32_t next, Bytes& out, Shape shape = {}) {
  const uint32_t at = static_cast<uint32_t>(out.size());
  auto put = [&out](const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); };
  auto offset = [&](uint64_t v) { put(shape.big ? U64(fmt, v) : fmt.U32(static_cast<uint32_t>(v))); };
  if (shape.big) put(U64(fmt, entries.size()));
  else put(fmt.U16(static_cast<uint16_t>(entries.size())));
  // Out-of-line data start after the count, all entries and the next offset. For three classic
  // entries at offset 8 that is 8 + 6 + 36 = 50.
  uint32_t data = at + DirectorySize({}, shape) + shape.entrySize() * static_cast<uint32_t>(entries.size());
  Bytes tail;
  for (const Entry& e : entries) {
    put(fmt.U16(e.tag));
    put(fmt.U16(e.type));
    if (shape.big) put(U64(fmt, e.count));
    else put(fmt.U32(e.count));
    if (e.raw) {
      if (shape.big && (e.type == kLong8 || e.type == kIfd8)) {
        put(U64(fmt, *e.raw));
      } else {
        put(fmt.U32(*e.raw));
        if (shape.big) put(Bytes(4, 0));
      }
    } else if (e.data.size() <= shape.fieldSize()) {
      Bytes v = e.data;
      // Short values sit at the start of the field in both byte orders: a big-endian SHORT of 1
      // becomes 00 01 00 00.
      v.resize(shape.fieldSize(), 0);
      put(v);
    } else {
      offset(data + static_cast<uint32_t>(tail.size()));
      tail.insert(tail.end(), e.data.begin(), e.data.end());
      // Pads just as Aligned does in DirectorySize. If the two differed, every later directory
      // would start at a wrong offset.
      if (tail.size() & 1) tail.push_back(0);
    }
  }
  offset(next);
  put(tail);
}

}  // namespace

Bytes TiffBuilder::Build(TiffLayout* layout) const { return BuildAs(false, layout); }

Bytes TiffBuilder::BuildBig(TiffLayout* layout) const { return BuildAs(true, layout); }

Bytes TiffBuilder::BuildAs(bool big, TiffLayout* layout) const {
  const Shape shape{big};
  // BigTIFF writers store the sub-directory pointers as IFD8 and the
  // thumbnail's offset as LONG8.
  const uint16_t pointerType = big ? kIfd8 : kLong;
  std::vector<Entry> e0 = ifd0_.entries();
  std::vector<Entry> e1 = ifd1_.entries();
  std::vector<Entry> ex = exif_.entries();
  // Comes before the Exif test, since this entry alone makes the Exif directory non-empty: a
  // builder with only interoperability data still gets an Exif directory leading to it. A pointer
  // the caller stored by hand is kept.
  const bool withInterop = !interop_.empty() && !HasTag(ex, 40965);
  if (withInterop) ex.push_back(Entry{40965, pointerType, 1, {}, 0u});
  const bool withExif = !ex.empty() && !HasTag(e0, 34665);
  const bool withGps = !gps_.empty() && !HasTag(e0, 34853);
  // Pointer values are patched below once the offsets are known.
  if (withExif) e0.push_back(Entry{34665, pointerType, 1, {}, 0u});
  if (withGps) e0.push_back(Entry{34853, pointerType, 1, {}, 0u});
  if (hasThumbnail_) {
    if (!HasTag(e1, 513)) e1.push_back(Entry{513, big ? kLong8 : kLong, 1, {}, 0u});
    // The length is known already, so it needs no patching, unlike the offset in 513.
    if (!HasTag(e1, 514)) e1.push_back(Entry{514, kLong, 1, {}, static_cast<uint32_t>(thumbnail_.size())});
  }
  const bool withIfd1 = !e1.empty() || forceIfd1_;

  TiffLayout l;
  // The classic header is 8 bytes: order mark, magic and a 32-bit offset. BigTIFF adds 4 bytes of
  // size information and widens the offset to 64 bits, which makes 16.
  l.ifd0 = big ? 16 : 8;
  // All pointer entries must be in place by now, since each adds to its directory's size. The
  // directories are placed here in the order in which they are written below.
  uint32_t pos = l.ifd0 + DirectorySize(e0, shape);
  if (!ex.empty()) { l.exif = pos; pos += DirectorySize(ex, shape); }
  if (!interop_.empty()) { l.interop = pos; pos += DirectorySize(interop_.entries(), shape); }
  if (!gps_.empty()) { l.gps = pos; pos += DirectorySize(gps_.entries(), shape); }
  if (withIfd1) { l.ifd1 = pos; pos += DirectorySize(e1, shape); }
  if (hasThumbnail_) l.thumbnail = pos;

  for (Entry& e : e0) {
    // The flag is set only when the builder added the entry itself, so a pointer from the caller
    // stays as stored, even a 0.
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
  const uint8_t magic = big ? 43 : 42;
  if (order_ == Order::kLittle) out = {'I', 'I', magic, 0};
  else out = {'M', 'M', 0, magic};
  if (big) {  // the offsets' size and a reserved zero
    Bytes sizes = fmt.U16(8), zero = fmt.U16(0);
    out.insert(out.end(), sizes.begin(), sizes.end());
    out.insert(out.end(), zero.begin(), zero.end());
  }
  Bytes first = big ? U64(fmt, l.ifd0) : fmt.U32(l.ifd0);
  out.insert(out.end(), first.begin(), first.end());
  // IFD1 is reached through IFD0's next offset. The sub-directories are reached through pointer
  // tags, so their own next offset is 0.
  WriteDirectory(fmt, e0, l.ifd1, out, shape);
  if (!ex.empty()) WriteDirectory(fmt, ex, 0, out, shape);
  if (!interop_.empty()) WriteDirectory(fmt, interop_.entries(), 0, out, shape);
  if (!gps_.empty()) WriteDirectory(fmt, gps_.entries(), 0, out, shape);
  if (withIfd1) WriteDirectory(fmt, e1, 0, out, shape);
  out.insert(out.end(), thumbnail_.begin(), thumbnail_.end());
  if (layout) *layout = l;
  return out;
}

void AddCameraFields(TiffBuilder& tiff, const CameraFields& f) {
  tiff.ifd0().Ascii(271, f.make).Ascii(272, f.model);
  Ifd& x = tiff.exif();
  // The tags are added in ascending order, as TIFF wants them, because nothing sorts the entries
  // later.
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
