// Builds TIFF blocks as they stand inside an Exif APP1 segment, in either
// byte order: IFD0 with optional Exif and GPS sub-directories, IFD1 with an
// optional thumbnail, and any raw entry a test needs (wrong types, forged
// offsets, duplicated tags).
#ifndef TSK_BUILDER_TIFF_BUILDER_H
#define TSK_BUILDER_TIFF_BUILDER_H

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tsk::build {

using Bytes = std::vector<uint8_t>;

enum class Order { kLittle, kBig };  // "II" or "MM"

// TIFF field types.
enum Type : uint16_t {
  kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kSByte = 6,
  kUndefined = 7, kSShort = 8, kSLong = 9, kSRational = 10, kFloat = 11, kDouble = 12,
  kLong8 = 16, kSLong8 = 17, kIfd8 = 18,  // BigTIFF's 64-bit integers and offsets
};

// One directory entry. The value is either data (bytes in file order; up to
// 4 bytes are stored in the entry, padded with zeros, longer data out of
// line) or a raw 32-bit value field written as a number in the block's byte
// order (offsets, forged pointers).
struct Entry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  Bytes data;
  std::optional<uint32_t> raw;
};

class Ifd {
 public:
  explicit Ifd(Order order) : order_(order) {}

  Ifd& Ascii(uint16_t tag, const std::string& text);  // adds the terminator
  Ifd& Short(uint16_t tag, uint16_t value);
  Ifd& Long(uint16_t tag, uint32_t value);
  Ifd& Rational(uint16_t tag, uint32_t num, uint32_t den);
  Ifd& SRational(uint16_t tag, int32_t num, int32_t den);
  // Any type and count with the given bytes (already in file order).
  Ifd& Data(uint16_t tag, uint16_t type, uint32_t count, const Bytes& data);
  // Any type and count with a raw value field.
  Ifd& Raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t value);

  bool empty() const { return entries_.empty(); }
  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<Entry>& entries() { return entries_; }
  Order order() const { return order_; }

  // 16- and 32-bit numbers as the block's byte order stores them.
  Bytes U16(uint16_t v) const;
  Bytes U32(uint32_t v) const;

 private:
  Order order_;
  std::vector<Entry> entries_;
};

// RATIONAL values (numerator, denominator pairs) as the directory's byte
// order stores them, for Data(tag, kRational, count, ...).
Bytes Rationals(const Ifd& ifd, std::initializer_list<std::pair<uint32_t, uint32_t>> values);

// Where Build put things, as offsets from the TIFF header.
struct TiffLayout {
  uint32_t ifd0 = 0, exif = 0, gps = 0, ifd1 = 0, thumbnail = 0, interop = 0;
};

class TiffBuilder {
 public:
  explicit TiffBuilder(Order order = Order::kLittle);

  Ifd& ifd0() { return ifd0_; }
  Ifd& exif() { return exif_; }
  Ifd& gps() { return gps_; }
  Ifd& ifd1() { return ifd1_; }
  // The Interoperability directory, pointed to from the Exif directory.
  Ifd& interop() { return interop_; }
  // Places bytes after IFD1 and points tags 513/514 of IFD1 at them.
  TiffBuilder& Thumbnail(const Bytes& jpeg);
  // Writes IFD1 even when it has no entries (with a thumbnail it always is).
  TiffBuilder& ForceIfd1() { forceIfd1_ = true; return *this; }

  // The block: header, IFD0 and its data, Exif, Interoperability and GPS
  // directories (with their pointer tags added to IFD0 or the Exif directory
  // when they have entries), IFD1, the thumbnail. Entries are written in the order they were added.
  Bytes Build(TiffLayout* layout = nullptr) const;
  // The same directories as a BigTIFF file (version 43): 64-bit counts and
  // offsets, 20-byte entries, values of up to 8 bytes in the entry; the
  // pointers of the sub-directories are IFD8 and the thumbnail's LONG8.
  Bytes BuildBig(TiffLayout* layout = nullptr) const;

  Order order() const { return order_; }

 private:
  Bytes BuildAs(bool big, TiffLayout* layout) const;

  Order order_;
  Ifd ifd0_, exif_, gps_, ifd1_, interop_;
  Bytes thumbnail_;
  bool hasThumbnail_ = false;
  bool forceIfd1_ = false;
};

// A camera-like set of fields in both IFD0 and the Exif directory, with
// values chosen so that each is recognisable (used by tests and samples).
struct CameraFields {
  std::string make = "ACME Optical";
  std::string model = "ACME X100";
  std::string dateTaken = "2024:06:15 14:30:45";
  uint16_t flash = 1;
  uint32_t exposureNum = 1, exposureDen = 125;
  uint32_t fNumberNum = 28, fNumberDen = 10;
  uint32_t shutterNum = 7, shutterDen = 1;
  uint32_t apertureNum = 3, apertureDen = 1;
  int32_t biasNum = -2, biasDen = 3;
  uint32_t focalNum = 60, focalDen = 10;
  uint32_t width = 640, height = 480;
  bool dimensionsAsShort = false;
};
void AddCameraFields(TiffBuilder& tiff, const CameraFields& fields);

}  // namespace tsk::build

#endif  // TSK_BUILDER_TIFF_BUILDER_H
