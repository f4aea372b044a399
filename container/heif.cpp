// The HEIF family (HEIC, HEIF, AVIF): an ISO base media file whose top-level
// `meta` box lists the items of the image. The Exif item is named in `iinf`
// (an `infe` entry of type "Exif") and placed by `iloc`, in the file or in
// the `idat` box; its bytes begin with a 4-byte offset to the TIFF header.
//
// Only the layout's own levels are looked at (the top-level boxes, the
// children of `meta`, the entries of `iinf`), so boxes nested deeper cost
// nothing, and every level's walk stops after kMaxBoxes boxes.
#include <cstring>

#include "container/container.h"
#include "container/read_util.h"

namespace tsk {

namespace {

// The brands of the image files of the family; anything else with an
// `ftyp` box (MP4, QuickTime, CR3) is no HEIF image.
bool IsImageBrand(const uint8_t* b) {
  static const char* const kBrands[] = {"mif1", "mif2", "msf1", "miaf", "heic", "heix", "heim", "heis",
                                        "hevc", "hevx", "hevm", "hevs", "avif", "avis", "avio"};
  for (const char* brand : kBrands)
    if (std::memcmp(b, brand, 4) == 0) return true;
  return false;
}

// The most bytes of an `ftyp`, `iinf` or `iloc` box read into memory; real
// ones hold a few kilobytes even with hundreds of tiles.
constexpr uint64_t kMaxTableBox = kMaxValueBytes;

struct Box {
  char type[4];
  uint64_t start = 0;  // the size field
  uint64_t data = 0;   // the first byte after the header
  uint64_t end = 0;    // one past the last byte
};

// The header of the box at pos, which must end by limit: a 32-bit size, a
// 64-bit one when that is 1, or "up to limit" when it is 0. A size smaller
// than its header or past limit is damage (kAbsent).
Search ReadBox(ByteSource& source, uint64_t pos, uint64_t limit, Box* box) {
  if (limit < pos || limit - pos < 8) return Search::kAbsent;
  uint8_t head[16];
  Search s = ReadExactly(source, pos, head, 8);
  if (s != Search::kFound) return s;
  uint64_t size = Be32(head);
  uint64_t header = 8;
  if (size == 1) {
    if (limit - pos < 16) return Search::kAbsent;
    s = ReadExactly(source, pos + 8, head + 8, 8);
    if (s != Search::kFound) return s;
    size = Be64(head + 8);
    header = 16;
  } else if (size == 0) {
    size = limit - pos;
  }
  if (size < header || size > limit - pos) return Search::kAbsent;
  std::memcpy(box->type, head + 4, 4);
  box->start = pos;
  box->data = pos + header;
  box->end = pos + size;
  return Search::kFound;
}

// The first box of type among those from pos to limit; kAbsent when there
// is none or the walk meets damage before it.
Search FindBox(ByteSource& source, uint64_t pos, uint64_t limit, const char* type, Box* box) {
  for (size_t count = 0; count < kMaxBoxes; ++count) {
    const Search s = ReadBox(source, pos, limit, box);
    if (s != Search::kFound) return s;
    if (std::memcmp(box->type, type, 4) == 0) return Search::kFound;
    pos = box->end;
  }
  return Search::kAbsent;
}

// Reads a box's data (after its header) into memory.
Search ReadBoxData(ByteSource& source, const Box& box, std::vector<uint8_t>* out) {
  if (box.end - box.data > kMaxTableBox) return Search::kAbsent;
  return ReadToVector(source, box.data, static_cast<size_t>(box.end - box.data), out);
}

// Big-endian fields of a box held in memory; a read past the end sets ok
// false and gives 0.
class Fields {
 public:
  Fields(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  uint64_t Get(unsigned bytes) {
    if (bytes > n_ - i_) {
      ok_ = false;
      i_ = n_;
      return 0;
    }
    uint64_t v = 0;
    for (unsigned k = 0; k < bytes; ++k) v = v << 8 | p_[i_ + k];
    i_ += bytes;
    return v;
  }
  const uint8_t* Here() const { return p_ + i_; }
  size_t Left() const { return n_ - i_; }
  void Skip(size_t n) {
    if (n > Left()) ok_ = false;
    i_ = n > Left() ? n_ : i_ + n;
  }
  bool ok() const { return ok_; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t i_ = 0;
  bool ok_ = true;
};

// The item ID of the first `infe` entry of type "Exif" (versions 2 and 3;
// earlier ones carry no type) in the data of an `iinf` box.
bool FindExifItem(const std::vector<uint8_t>& iinf, uint32_t* id) {
  Fields f(iinf.data(), iinf.size());
  const unsigned version = static_cast<unsigned>(f.Get(1));
  f.Skip(3);
  const uint64_t entries = f.Get(version == 0 ? 2 : 4);
  for (uint64_t e = 0; e < entries && e < kMaxItems && f.ok() && f.Left() >= 8; ++e) {
    uint64_t size = f.Get(4);
    const uint8_t* type = f.Here();
    f.Skip(4);
    uint64_t header = 8;
    if (size == 1) {
      size = f.Get(8);
      header = 16;
    } else if (size == 0) {
      size = f.Left() + header;
    }
    if (!f.ok() || size < header || size - header > f.Left()) return false;
    Fields entry(f.Here(), static_cast<size_t>(size - header));
    f.Skip(static_cast<size_t>(size - header));
    if (std::memcmp(type, "infe", 4) != 0) continue;
    const unsigned v = static_cast<unsigned>(entry.Get(1));
    entry.Skip(3);
    if (v < 2) continue;
    const uint32_t item = static_cast<uint32_t>(entry.Get(v == 2 ? 2 : 4));
    entry.Skip(2);  // protection index
    if (entry.Left() >= 4 && std::memcmp(entry.Here(), "Exif", 4) == 0 && entry.ok()) {
      *id = item;
      return true;
    }
  }
  return false;
}

struct Extent {
  uint64_t offset, length;
};

struct ItemPlace {
  unsigned method = 0;  // 0: file offsets, 1: offsets in `idat`
  std::vector<Extent> extents;
};

// Where `iloc` (versions 0, 1 and 2) places item id.
bool FindItemPlace(const std::vector<uint8_t>& iloc, uint32_t id, ItemPlace* place) {
  Fields f(iloc.data(), iloc.size());
  const unsigned version = static_cast<unsigned>(f.Get(1));
  f.Skip(3);
  if (version > 2) return false;
  const unsigned sizes = static_cast<unsigned>(f.Get(1));
  const unsigned more = static_cast<unsigned>(f.Get(1));
  const unsigned offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = more >> 4;
  const unsigned indexSize = version >= 1 ? more & 15 : 0;
  for (unsigned n : {offsetSize, lengthSize, baseSize, indexSize})
    if (n != 0 && n != 4 && n != 8) return false;
  const uint64_t items = f.Get(version < 2 ? 2 : 4);
  for (uint64_t i = 0; i < items && i < kMaxItems && f.ok(); ++i) {
    const uint32_t item = static_cast<uint32_t>(f.Get(version < 2 ? 2 : 4));
    const unsigned method = version >= 1 ? static_cast<unsigned>(f.Get(2) & 15) : 0;
    const uint64_t reference = f.Get(2);
    const uint64_t base = f.Get(baseSize);
    const uint64_t extents = f.Get(2);
    const bool mine = item == id;
    for (uint64_t e = 0; e < extents && f.ok(); ++e) {
      f.Get(indexSize);
      const uint64_t offset = f.Get(offsetSize);
      const uint64_t length = f.Get(lengthSize);
      if (!mine) continue;
      if (offset > UINT64_MAX - base) return false;
      place->extents.push_back({base + offset, length});
    }
    if (mine) {
      // Another file (a data reference) or another item (method 2) is not
      // read.
      place->method = method;
      return f.ok() && reference == 0 && method <= 1 && !place->extents.empty();
    }
  }
  return false;
}

// Bytes before the TIFF block at the start of the Exif item (head: its
// first 6 bytes): the 4-byte offset and what it skips, or nothing where a
// writer left the offset out and "Exif\0\0" comes first (SetTiffWindow and
// SetTiffBytes skip that signature).
bool ItemPrefix(const uint8_t* head, uint64_t length, uint64_t* skip) {
  if (length < 6) return false;
  *skip = IsExifSignature(head, 6) ? 0 : 4 + static_cast<uint64_t>(Be32(head));
  return *skip <= length;
}

}  // namespace

Search FindInHeif(ByteSource& source, TiffBlock* block) {
  uint64_t fileLength;
  Search s = SourceLength(source, &fileLength);
  if (s != Search::kFound) return s;
  Box box;
  s = ReadBox(source, 0, fileLength, &box);
  if (s != Search::kFound) return s;
  if (std::memcmp(box.type, "ftyp", 4) != 0) return Search::kAbsent;
  std::vector<uint8_t> ftyp;
  if ((s = ReadBoxData(source, box, &ftyp)) != Search::kFound) return s;
  bool image = false;
  for (size_t i = 0; i + 4 <= ftyp.size(); i += 4)
    if (i != 4 && IsImageBrand(ftyp.data() + i)) image = true;  // bytes 4..7: the minor version
  if (!image) return Search::kAbsent;

  Box meta;
  if ((s = FindBox(source, box.end, fileLength, "meta", &meta)) != Search::kFound) return s;
  const uint64_t children = meta.data + 4;  // a full box: version and flags first
  Box iinfBox, ilocBox;
  if ((s = FindBox(source, children, meta.end, "iinf", &iinfBox)) != Search::kFound) return s;
  if ((s = FindBox(source, children, meta.end, "iloc", &ilocBox)) != Search::kFound) return s;
  std::vector<uint8_t> iinf, iloc;
  if ((s = ReadBoxData(source, iinfBox, &iinf)) != Search::kFound) return s;
  uint32_t id = 0;
  if (!FindExifItem(iinf, &id)) return Search::kAbsent;
  if ((s = ReadBoxData(source, ilocBox, &iloc)) != Search::kFound) return s;
  ItemPlace place;
  if (!FindItemPlace(iloc, id, &place)) return Search::kAbsent;

  // The extents' room: the file, or the data of `idat`.
  uint64_t origin = 0, room = fileLength;
  if (place.method == 1) {
    Box idat;
    if ((s = FindBox(source, children, meta.end, "idat", &idat)) != Search::kFound) return s;
    origin = idat.data;
    room = idat.end - idat.data;
  }
  uint64_t total = 0;
  for (Extent& e : place.extents) {
    if (e.offset > room) return Search::kAbsent;
    if (e.length == 0) e.length = room - e.offset;  // 0: to the end
    if (e.length > room - e.offset || e.length > room - total) return Search::kAbsent;
    total += e.length;
  }
  uint8_t head[6];
  uint64_t skip = 0;
  if (place.extents.size() == 1) {
    const uint64_t start = origin + place.extents[0].offset;
    if (total < sizeof head) return Search::kAbsent;
    if ((s = ReadExactly(source, start, head, sizeof head)) != Search::kFound) return s;
    if (!ItemPrefix(head, total, &skip)) return Search::kAbsent;
    return SetTiffWindow(source, start + skip, total - skip, block);
  }

  // An item in several pieces is joined in memory; together they fit in
  // the file.
  std::vector<uint8_t> bytes;
  if (total > kMaxValueBytes) return Search::kAbsent;
  if (!ResizeChecked(&bytes, static_cast<size_t>(total))) return Search::kNoMemory;
  uint64_t at = 0;
  for (const Extent& e : place.extents) {
    if ((s = ReadExactly(source, origin + e.offset, bytes.data() + at, static_cast<size_t>(e.length))) !=
        Search::kFound)
      return s;
    at += e.length;
  }
  if (!ItemPrefix(bytes.data(), total, &skip)) return Search::kAbsent;
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(skip));
  return SetTiffBytes(std::move(bytes), block);
}

}  // namespace tsk
