// TIFF directories: entries as stored in the file, the value-size table and
// the directory object.
#ifndef TSK_TIFF_TIFF_IFD_H
#define TSK_TIFF_TIFF_IFD_H

#include <cstdint>
#include <memory>

#include "tiff/tiff_stream.h"

// One directory entry, 12 bytes exactly as stored. After a directory is read
// all four fields are host-order numbers. In a big-endian file the value
// field is reversed as one 32-bit number, so a 16-bit value stored in the
// field's first two bytes ends up in its upper half.
struct TIFF_ENTRY {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t value;
};
static_assert(sizeof(TIFF_ENTRY) == 12);

// Bytes per value of a TIFF type; 0 for type 0 and for every type above 12.
inline uint32_t TypeSize(uint16_t type) {
  static constexpr uint8_t kSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return type < 13 ? kSizes[type] : 0;
}

// Room for the entries of the few directories one load reads, so that
// they need no memory of their own: directories take entries from it in
// turn, and the owner empties it only when none of them is in use any more
// (at the start of the next load). A directory that does not fit gets
// memory of its own.
class CEntryArena {
 public:
  // n entries, or null when fewer are left.
  TIFF_ENTRY* Take(size_t n) {
    if (n > kEntries - m_used) return nullptr;
    TIFF_ENTRY* p = m_room + m_used;
    m_used += n;
    return p;
  }
  void Clear() { m_used = 0; }

  // IFD0, the Exif and GPS directories and IFD1 of a camera file hold 50
  // to 100 entries together.
  static constexpr size_t kEntries = 160;

 private:
  TIFF_ENTRY m_room[kEntries];
  size_t m_used = 0;
};

class CTiffIfd {
 public:
  CTiffIfd() = default;
  CTiffIfd(const CTiffIfd&) = delete;
  CTiffIfd& operator=(const CTiffIfd&) = delete;

  // Reads the directory at m_offset: the entry count, the entries in one
  // read, and the next-directory offset. The directory must lie inside the
  // file and fit the stream's directory budget (ERR_FILE_IO otherwise, or
  // the stream's quiet failure while it tolerates damage); the entries'
  // memory being refused fails with ERR_MEMORY. Nothing is reported. The
  // entries go into arena when it is given and has room (it must then
  // outlive the directory's use), else into memory of the directory's own.
  tsk::Status Read(CTiffStream& stream, CEntryArena* arena = nullptr);
  // The first entry with the tag, in the order of the file; null when none.
  const TIFF_ENTRY* Lookup(uint16_t tag) const;
  // Byte position of that entry inside the directory (i * 12 + 2), or -1.
  int PositionOf(uint16_t tag) const;
  bool IsRead() const { return m_entries != nullptr; }
  // Whether the last read failed. Such a directory is not read again until
  // the next load, so one failure is reported once, not at every lookup.
  bool HasFailed() const { return m_bFailed; }
  // Whether the failed read found the directory's data missing from the
  // file (rather than a file or memory failure).
  bool WasDamaged() const { return m_bDamaged; }
  // Forgets what was read; the directory is new again.
  void Reset();

  uint32_t m_offset = 0;
  uint16_t m_count = 0;
  const TIFF_ENTRY* m_entries = nullptr;  // m_count entries in host order once read
  uint32_t m_next = 0;
  BOOL m_bLittleEndian = 1;
  bool m_bFailed = false;
  bool m_bDamaged = false;

  // Sorted directories are searched by halves down to a run of this many
  // entries, which is scanned: a scan step costs a third of a halving step,
  // and the Exif directory of a camera file, 20 to 40 entries, is then found
  // in two or three halvings and a short scan.
  static constexpr uint16_t kScanned = 8;

 private:
  std::unique_ptr<TIFF_ENTRY[]> m_own;  // the entries when they are not in an arena
  bool m_sorted = false;  // tags never decrease from one entry to the next
};

#endif  // TSK_TIFF_TIFF_IFD_H
