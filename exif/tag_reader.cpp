#include "exif/tag_reader.h"

#include <cstring>
#include <new>

#include "base/byte_source.h"
#include "base/errors.h"
#include "base/status.h"
#include "platform/env.h"
#include "platform/exceptions.h"
#include "tiff/tag_value.h"

namespace tsk {

const TIFF_ENTRY* FindTag(CExifImage& file, int directory, uint16_t tag, Status* failure) {
  CExifReader& r = file.Reader();
  switch (directory) {
    case kDirIfd0: return r.Find(tag, 0, failure);
    case kDirIfd1: return r.Find(tag, 1, failure);
    case kDirExif: return r.FindExif(tag, failure);
    case kDirGps: return r.FindGps(tag, failure);
    case kDirInterop: return r.FindInterop(tag, failure);
    default: *failure = Status::Quiet(); return nullptr;
  }
}

Status ReadValueBytes(CExifImage& file, const TIFF_ENTRY& entry, uint64_t offset, uint32_t n, uint8_t* out) {
  // The product is taken in 64 bits: 0x20000000 rationals of 8 bytes make 2^32 bytes, which 32
  // bits would wrap to 0 and so pass for an in-line value.
  const uint64_t size = uint64_t(TypeSize(entry.type)) * entry.count;
  if (offset + n > size) return Status::Quiet();
  CTiffStream& stream = file.Reader().m_stream;
  if (size <= 4) {
    // The value field was turned into a host-order number as a whole; its
    // file bytes are that number in the file's order again.
    uint32_t field = entry.value;
    // Big-endian bytes 00 05 00 00 are held as 0x00050000, which a little-endian host stores as 00
    // 00 05 00; the swap restores the file's order, in which offset counts.
    if (!stream.IsLittleEndian()) Swap4(&field);
    std::memcpy(out, reinterpret_cast<const uint8_t*>(&field) + offset, n);
    return Status::Ok();
  }
  if (Status s = stream.CheckRange(entry.value, size); !s) return s;
  if (Status s = stream.Seek(int64_t(entry.value) + int64_t(offset), 0); !s) return s;
  return stream.ReadBytes(out, n);
}

namespace {

// Builds the number from its least significant byte up, so the host's own order plays no part:
// bytes 01 02 give 0x0201 when little, else 0x0102. n may be at most 8, the width of the result.
uint64_t Decode(const uint8_t* p, uint32_t n, bool little) {
  uint64_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v |= uint64_t(p[little ? i : n - 1 - i]) << (8 * i);
  return v;
}

}  // namespace

Status ReadTagNumber(CExifImage& file, const TIFF_ENTRY& entry, uint32_t index, TagNumber& out) {
  const uint32_t width = TypeSize(entry.type);
  if (width == 0 || entry.type == 2 || index >= entry.count) return Status::Quiet();  // no type, or ASCII
  const bool little = file.Reader().m_stream.IsLittleEndian() != 0;
  // An integer standing in the value field is cut from the field's number
  // itself: in a little-endian file its bytes run from the low end, in a
  // big-endian one (the field reversed as one number) from the high end.
  if (uint64_t(width) * entry.count <= 4) {
    const uint32_t bits = 8 * width;
    // A big-endian SHORT pair 5, 7 is held as 0x00050007: index 0 shifts by 16 and gives 5, index
    // 1 by 0 and gives 7. As index is below count and the value fits 4 bytes, the shift stays
    // within 0 to 31.
    const uint32_t shift = little ? bits * index : 32 - bits * (index + 1);
    // A 32-bit element is taken whole because shifting 1u by 32 is undefined.
    const uint32_t v = bits == 32 ? entry.value : (entry.value >> shift) & ((1u << bits) - 1);
    switch (entry.type) {
      case 1: case 3: case 4: case 7: out.kind = TagNumber::kInteger; out.integer = int64_t(v); return Status::Ok();
      // Narrowing to the signed width brings the sign back: 0xFF becomes -1.
      case 6: out.kind = TagNumber::kInteger; out.integer = int8_t(v); return Status::Ok();
      case 8: out.kind = TagNumber::kInteger; out.integer = int16_t(v); return Status::Ok();
      case 9: out.kind = TagNumber::kInteger; out.integer = int32_t(v); return Status::Ok();
      default: break;  // a float: as the bytes are read below
    }
  }
  uint8_t raw[8];
  if (Status s = ReadValueBytes(file, entry, uint64_t(index) * width, width, raw); !s) return s;
  switch (entry.type) {
    case 1: case 3: case 4: case 7:  // BYTE, SHORT, LONG, UNDEFINED
      out.kind = TagNumber::kInteger;
      out.integer = int64_t(Decode(raw, width, little));
      return Status::Ok();
    case 6: out.kind = TagNumber::kInteger; out.integer = int8_t(raw[0]); return Status::Ok();
    case 8: out.kind = TagNumber::kInteger; out.integer = int16_t(Decode(raw, 2, little)); return Status::Ok();
    case 9: out.kind = TagNumber::kInteger; out.integer = int32_t(Decode(raw, 4, little)); return Status::Ok();
    case 5:
      out.kind = TagNumber::kRational;
      out.numerator = int64_t(Decode(raw, 4, little));
      out.denominator = int64_t(Decode(raw + 4, 4, little));
      return Status::Ok();
    // Same layout as type 5, but FFFFFFFF reads as -1 here, not 4294967295.
    case 10:
      out.kind = TagNumber::kRational;
      out.numerator = int32_t(Decode(raw, 4, little));
      out.denominator = int32_t(Decode(raw + 4, 4, little));
      return Status::Ok();
    case 11: {
      const uint32_t bits = uint32_t(Decode(raw, 4, little));
      float f;
      std::memcpy(&f, &bits, 4);
      out.kind = TagNumber::kReal;
      out.real = f;
      return Status::Ok();
    }
    case 12: {
      const uint64_t bits = Decode(raw, 8, little);
      double d;
      std::memcpy(&d, &bits, 8);
      out.kind = TagNumber::kReal;
      out.real = d;
      return Status::Ok();
    }
    default: return Status::Quiet();
  }
}

Status ReadTagBytes(CExifImage& file, const TIFF_ENTRY& entry, std::string& out) {
  const uint64_t size = uint64_t(TypeSize(entry.type)) * entry.count;
  out.clear();
  if (size == 0) return Status::Ok();
  if (size > UINT32_MAX) return Status::Error(ERR_FILE_IO);  // no TIFF value is that long
  if (size > 4)
    if (Status s = file.Reader().m_stream.CheckRange(entry.value, size); !s) return s;
  if (size > kMaxValueBytes) return Status::Message(kValueTooLarge, ERR_FILE_IO);
  try {
    Env::Current()->CheckAllocation(size);
    out.resize(size);
  } catch (const CException&) {
    return Status::Error(ERR_MEMORY);
  } catch (const std::bad_alloc&) {
    return Status::Error(ERR_MEMORY);
  }
  return ReadValueBytes(file, entry, 0, static_cast<uint32_t>(size), reinterpret_cast<uint8_t*>(out.data()));
}

Status ReadTagText(CExifImage& file, const TIFF_ENTRY& entry, std::string& out) {
  if (entry.type != 2) return Status::Quiet();
  if (Status s = ReadTagBytes(file, entry, out); !s) return s;
  // Text with no zero byte keeps its whole length.
  const size_t end = out.find('\0');
  if (end != std::string::npos) out.resize(end);
  return Status::Ok();
}

}  // namespace tsk
