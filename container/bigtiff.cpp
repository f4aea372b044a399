// BigTIFF (version 43: 64-bit counts and offsets, 20-byte entries). Its
// directories are written out again as a classic TIFF block in memory, in
// the file's byte order, so that every reader of the library reads them as
// those of any TIFF file: the main chain, the Exif, GPS and
// Interoperability directories and IFD1's JPEG thumbnail, every value
// byte for byte. 64-bit integers (LONG8, SLONG8, IFD8) that fit in 32 bits
// become LONG and SLONG; pointers into the image data (strips, tiles) keep
// the numbers stored, which point nowhere in the block. The image data
// themselves are never read.
//
// A directory cut short ends the chain as in a classic file; a first
// directory cut short gives a block whose first directory is cut short, so
// that the load says so.
#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <vector>

#include "container/container.h"
#include "container/read_util.h"

namespace tsk {
namespace {

constexpr uint16_t kTagThumbnailOffset = 513;
constexpr uint16_t kTagThumbnailLength = 514;
constexpr uint16_t kTagExifPointer = 34665;
constexpr uint16_t kTagGpsPointer = 34853;
constexpr uint16_t kTagInteropPointer = 40965;

// Caps of the rewrite: main-chain directories taken, entries of one
// directory (a classic directory holds at most 65535), and the bytes of the
// whole block, the cap of any one value held in memory (kMaxValueBytes): a
// sparse file's lengths cost nothing on disk, and no writer's directories
// come near it. A value or thumbnail past what is left is not taken.
constexpr size_t kMaxChain = 256;
constexpr uint64_t kMaxEntries = 65535;
constexpr size_t kMaxBlock = kMaxValueBytes;
constexpr uint64_t kMaxThumbnail = kMaxValueBytes;
// A pointer the classic reader finds no directory at.
constexpr uint32_t kNowhere = 0xFFFFFFF0u;

uint64_t BigTypeSize(uint16_t type) {
  static constexpr uint8_t kSizes[19] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
  return type < 19 ? kSizes[type] : 0;
}

class Rewrite {
 public:
  Rewrite(ByteSource& source, uint64_t length, bool little) : source_(source), length_(length), little_(little) {}

  Search Run(uint64_t first, std::vector<uint8_t>* block);

 private:
  struct Pointer {
    size_t at;        // where the classic value field stands in out_
    uint64_t target;  // the BigTIFF offset it points to
    uint16_t tag;
  };

  uint16_t Get16(const uint8_t* p) const { return little_ ? uint16_t(p[0] | p[1] << 8) : Be16(p); }
  uint32_t Get32(const uint8_t* p) const { return little_ ? Le32(p) : Be32(p); }
  uint64_t Get64(const uint8_t* p) const {
    return little_ ? uint64_t(Le32(p + 4)) << 32 | Le32(p) : Be64(p);
  }
  void Put16(uint16_t v) {
    const uint8_t b[2] = {uint8_t(little_ ? v : v >> 8), uint8_t(little_ ? v >> 8 : v)};
    out_.insert(out_.end(), b, b + 2);
  }
  void Put32(uint32_t v) {
    uint8_t b[4];
    for (int i = 0; i < 4; ++i) b[little_ ? i : 3 - i] = uint8_t(v >> (8 * i));
    out_.insert(out_.end(), b, b + 4);
  }
  void Patch16(size_t at, uint16_t v) {
    out_[at + (little_ ? 0 : 1)] = uint8_t(v);
    out_[at + (little_ ? 1 : 0)] = uint8_t(v >> 8);
  }
  void Set32(uint8_t* p, uint32_t v) const {
    for (int i = 0; i < 4; ++i) p[little_ ? i : 3 - i] = uint8_t(v >> (8 * i));
  }
  void Patch32(size_t at, uint32_t v) { Set32(out_.data() + at, v); }
  // Room for n more bytes of out_: kFound, kAbsent past the cap, kNoMemory
  // when memory is refused.
  Search Room(size_t n) {
    if (n > kMaxBlock - out_.size()) return Search::kAbsent;
    if (out_.size() + n > out_.capacity()) {
      std::vector<uint8_t> grown;
      const size_t want = std::min(std::max(out_.size() + n, out_.capacity() * 2), kMaxBlock);
      if (!ResizeChecked(&grown, want)) return Search::kNoMemory;
      grown.resize(out_.size());
      if (!out_.empty()) std::memcpy(grown.data(), out_.data(), out_.size());
      out_.swap(grown);
    }
    return Search::kFound;
  }
  bool Fits(uint64_t n) const { return n <= kMaxBlock - out_.size(); }

  // Writes the directory at BigTIFF offset at: its classic offset into
  // *written and the next directory's BigTIFF offset into *next.
  // kAbsent when its entries are not in the file.
  Search Directory(uint64_t at, bool main, uint32_t* written, uint64_t* next);

  ByteSource& source_;
  uint64_t length_;
  bool little_;
  std::vector<uint8_t> out_;
  std::vector<Pointer> pointers_;
};

Search Rewrite::Directory(uint64_t at, bool main, uint32_t* written, uint64_t* next) {
  uint8_t head[8];
  if (at > length_ || length_ - at < 8) return Search::kAbsent;
  if (Search s = ReadExactly(source_, at, head, 8); s != Search::kFound) return s;
  const uint64_t count = Get64(head);
  if (count > kMaxEntries || count * 20 + 8 > length_ - at - 8) return Search::kAbsent;
  std::vector<uint8_t> entries;
  if (!ResizeChecked(&entries, static_cast<size_t>(count * 20 + 8))) return Search::kNoMemory;
  if (Search s = ReadExactly(source_, at + 8, entries.data(), entries.size()); s != Search::kFound) return s;
  *next = Get64(entries.data() + count * 20);

  // One more byte for the word boundary classic directories start on.
  if (Search s = Room(1 + 2 + count * 12 + 4); s != Search::kFound) return s;
  if (out_.size() & 1) out_.push_back(0);
  *written = static_cast<uint32_t>(out_.size());
  Put16(static_cast<uint16_t>(count));
  const size_t fields = out_.size();
  out_.resize(out_.size() + count * 12 + 4, 0);
  size_t thumbnailAt = 0;
  uint64_t thumbnail = 0, thumbnailLength = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = entries.data() + i * 20;
    const uint16_t tag = Get16(e);
    uint16_t type = Get16(e + 2);
    const uint64_t n = Get64(e + 4);
    const uint8_t* field = e + 12;
    const uint64_t size = BigTypeSize(type) * n;
    std::vector<uint8_t> value;
    bool readable = n <= 0xFFFFFFFFu && size <= length_;
    if (readable && size > 8) {
      const uint64_t offset = Get64(field);
      readable = offset <= length_ && size <= length_ - offset && Fits(size + 1);
      if (readable) {
        if (!ResizeChecked(&value, static_cast<size_t>(size))) return Search::kNoMemory;
        if (Search s = ReadExactly(source_, offset, value.data(), value.size()); s != Search::kFound) {
          if (s != Search::kAbsent) return s;
          readable = false;
        }
      }
    } else if (readable) {
      value.assign(field, field + size);
    }
    // 64-bit integers that all fit in 32 bits become their 32-bit type.
    if (readable && (type == 16 || type == 17 || type == 18)) {
      bool fits = true;
      for (uint64_t k = 0; k < n && fits; ++k) {
        const uint64_t v = Get64(value.data() + k * 8);
        fits = type == 17 ? int64_t(v) == int32_t(v) : v <= 0xFFFFFFFFu;
      }
      if (fits) {
        // In place: each 32-bit value goes where the one before ended.
        for (uint64_t k = 0; k < n; ++k) Set32(value.data() + k * 4, static_cast<uint32_t>(Get64(value.data() + k * 8)));
        value.resize(static_cast<size_t>(n * 4));
        type = type == 17 ? 9 : 4;
      }
    }
    const size_t entry = fields + i * 12;
    Patch16(entry, tag);
    Patch16(entry + 2, type);
    Patch32(entry + 4, static_cast<uint32_t>(n));
    const size_t valueField = entry + 8;
    const bool pointer = (main && (tag == kTagExifPointer || tag == kTagGpsPointer)) ||
                         (!main && tag == kTagInteropPointer);
    if (pointer && readable && n == 1 && (type == 4 || type == 13)) {
      pointers_.push_back(Pointer{valueField, Get32(value.data()), tag});
      Patch32(valueField, kNowhere);
      continue;
    }
    if (main && tag == kTagThumbnailOffset && readable && n == 1 && type == 4) {
      thumbnailAt = valueField;
      thumbnail = Get32(value.data());
    }
    if (main && tag == kTagThumbnailLength && readable && n == 1 && (type == 4 || type == 3))
      thumbnailLength = type == 4 ? Get32(value.data()) : Get16(value.data());
    if (!readable) {
      Patch32(valueField, kNowhere);
    } else if (value.size() <= 4) {
      if (!value.empty()) std::memcpy(out_.data() + valueField, value.data(), value.size());
    } else {
      if (Search s = Room(value.size() + 1); s == Search::kNoMemory) return s;
      else if (s == Search::kAbsent) {
        Patch32(valueField, kNowhere);
        continue;
      }
      if (out_.size() & 1) out_.push_back(0);
      Patch32(valueField, static_cast<uint32_t>(out_.size()));
      out_.insert(out_.end(), value.begin(), value.end());
    }
  }
  // The thumbnail's bytes follow the directory, and its pointer to them.
  if (thumbnailAt) {
    Patch32(thumbnailAt, kNowhere);
    if (thumbnail <= length_ && thumbnailLength <= length_ - thumbnail && thumbnailLength <= kMaxThumbnail) {
      const Search room = Room(thumbnailLength);
      if (room == Search::kNoMemory) return room;
      if (room == Search::kFound) {
        const size_t mark = out_.size();
        out_.resize(mark + thumbnailLength);
        const Search s = ReadExactly(source_, thumbnail, out_.data() + mark, thumbnailLength);
        if (s == Search::kFailed) return s;
        if (s == Search::kFound) Patch32(thumbnailAt, static_cast<uint32_t>(mark));
        else out_.resize(mark);
      }
    }
  }
  return Search::kFound;
}

Search Rewrite::Run(uint64_t first, std::vector<uint8_t>* block) {
  if (Search s = Room(8); s != Search::kFound) return s;
  if (little_) out_ = {'I', 'I', 42, 0};
  else out_ = {'M', 'M', 0, 42};
  Put32(8);
  std::set<uint64_t> seen;
  size_t nextField = 4;  // the header's first-directory offset, then each next
  uint64_t at = first;
  for (size_t i = 0; i < kMaxChain && at != 0 && seen.insert(at).second; ++i) {
    uint32_t written = 0;
    uint64_t next = 0;
    const Search s = Directory(at, true, &written, &next);
    if (s == Search::kFailed || s == Search::kNoMemory) return s;
    if (s == Search::kAbsent) {
      // The first directory cut short: the block's first directory is too.
      if (i == 0) Patch32(nextField, static_cast<uint32_t>(out_.size()));
      break;
    }
    Patch32(nextField, written);
    nextField = written + 2 + Get16(out_.data() + written) * 12;
    at = next;
  }
  // The sub-directories, the Interoperability one they point to included.
  for (size_t i = 0; i < pointers_.size() && i < 16; ++i) {
    const Pointer p = pointers_[i];
    uint32_t written = 0;
    uint64_t next = 0;
    const Search s = Directory(p.target, false, &written, &next);
    if (s == Search::kFailed || s == Search::kNoMemory) return s;
    if (s == Search::kFound) {
      // A sub-directory has no next one.
      Patch32(written + 2 + Get16(out_.data() + written) * 12, 0);
      Patch32(p.at, written);
    }
  }
  block->swap(out_);
  return Search::kFound;
}

Search FindRewritten(ByteSource& source, uint64_t length, TiffBlock* block) {
  uint8_t head[16] = {};
  const size_t n = length < 16 ? static_cast<size_t>(length) : 16;
  if (Search s = ReadExactly(source, 0, head, n); s != Search::kFound) return s;
  const bool little = head[0] == 'I';
  std::vector<uint8_t> bytes;
  Rewrite rewrite(source, length, little);
  // A header cut short (or of another offset size) gives a block cut short
  // in its header.
  const bool whole = n == 16 && (little ? head[4] == 8 && head[5] == 0 : head[4] == 0 && head[5] == 8) &&
                     head[6] == 0 && head[7] == 0;
  if (!whole) {
    block->SetBytes({head[0], head[1], uint8_t(little ? 42 : 0), uint8_t(little ? 0 : 42)});
    return Search::kFound;
  }
  const uint64_t first = little ? uint64_t(Le32(head + 12)) << 32 | Le32(head + 8) : Be64(head + 8);
  if (Search s = rewrite.Run(first, &bytes); s != Search::kFound) return s;
  block->SetBytes(std::move(bytes));
  return Search::kFound;
}

}  // namespace

Search FindInBigTiff(ByteSource& source, uint64_t length, TiffBlock* block) {
  try {
    return FindRewritten(source, length, block);
  } catch (const std::bad_alloc&) {
    return Search::kNoMemory;
  }
}

}  // namespace tsk
