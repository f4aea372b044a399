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
uint32_t TypeSize(uint16_t type);

class CTiffIfd {
 public:
  // Reads the directory at m_offset: the entry count, the entries in one
  // read, and the next-directory offset. The directory must lie inside the
  // file and fit the stream's directory budget (ERR_FILE_IO otherwise); the
  // entry array's allocation failing reports ERR_MEMORY.
  BOOL Read(CTiffStream& stream);
  // The first entry with the tag, scanning from entry 0; null when none.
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
  std::unique_ptr<TIFF_ENTRY[]> m_entries;
  uint32_t m_next = 0;
  BOOL m_bLittleEndian = 1;
  bool m_bFailed = false;
  bool m_bDamaged = false;
};

#endif  // TSK_TIFF_TIFF_IFD_H
