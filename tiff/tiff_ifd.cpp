#include "tiff/tiff_ifd.h"

#include <new>

#include "base/errors.h"
#include "platform/env.h"

tsk::Status CTiffIfd::Read(CTiffStream& stream, CEntryArena* arena) {
  m_bFailed = true;  // until the read is complete
  // The count must be in the file before it is read.
  if (tsk::Status s = stream.CheckRange(m_offset, 2); !s) return s;
  if (tsk::Status s = stream.Seek(m_offset, 0); !s) return s;
  uint16_t count;
  if (tsk::Status s = stream.ReadUInt16(m_bLittleEndian, count); !s) return s;
  const uint64_t bytes = uint64_t(count) * sizeof(TIFF_ENTRY);
  // The entries and the next offset must be in the file before anything is
  // allocated for them.
  if (tsk::Status s = stream.CheckRange(m_offset, 2 + bytes + 4); !s) return s;
  if (tsk::Status s = stream.ChargeDirectoryBytes(sizeof(CTiffIfd) + bytes); !s) return s;
  m_entries = nullptr;
  m_own.reset();
  m_count = 0;
  TIFF_ENTRY* entries = nullptr;
  std::unique_ptr<TIFF_ENTRY[]> own;
  try {
    // Asked for like any other allocation, also when the arena has room, so
    // that a refusal is the same.
    tsk::Env::Current()->CheckAllocation(bytes);
    if (arena) entries = arena->Take(count);
    if (!entries) {
      own.reset(new (std::nothrow) TIFF_ENTRY[count]());
      if (!own) throw CMemoryException();
      entries = own.get();
    }
  } catch (const CException&) {
    return tsk::Status::Error(ERR_MEMORY);
  }
  if (tsk::Status s = stream.ReadBytes(entries, static_cast<uint32_t>(bytes)); !s) return s;
  uint32_t next;
  if (tsk::Status s = stream.ReadUInt32(m_bLittleEndian, next); !s) return s;
  // Without a branch per entry: the order is checked whole, in a big-endian
  // file within the loop that turns the entries around.
  bool sorted = true;
  if (m_bLittleEndian) {
    for (uint16_t i = 1; i < count; ++i) sorted &= entries[i].tag >= entries[i - 1].tag;
  } else {
    uint16_t previous = 0;
    for (uint16_t i = 0; i < count; ++i) {
      TIFF_ENTRY& e = entries[i];
      const uint16_t tag = __builtin_bswap16(e.tag);
      e.tag = tag;
      e.type = __builtin_bswap16(e.type);
      e.count = __builtin_bswap32(e.count);
      e.value = __builtin_bswap32(e.value);
      sorted &= tag >= previous;
      previous = tag;
    }
  }
  m_own = std::move(own);
  m_entries = entries;
  m_count = count;
  m_next = next;
  m_sorted = sorted;
  m_bFailed = false;
  return tsk::Status::Ok();
}

// Writers store the entries by ascending tag, as TIFF asks: the first entry
// whose tag is not below tag is then the first of equal tags, the one a
// scan from entry 0 finds, and a scan for a missing tag stops early.
const TIFF_ENTRY* CTiffIfd::Lookup(uint16_t tag) const {
  if (!m_entries) return nullptr;
  const TIFF_ENTRY* const end = m_entries + m_count;
  if (!m_sorted) {
    for (const TIFF_ENTRY* e = m_entries; e != end; ++e)
      if (e->tag == tag) return e;
    return nullptr;
  }
  // A tag above the last one is missing; any other is found at or before
  // the last entry, which stops the scan.
  if (!m_count || end[-1].tag < tag) return nullptr;
  const TIFF_ENTRY* first = m_entries;
  size_t n = m_count;
  // Halving steps, without branches to mispredict, down to a short run.
  while (n > kScanned) {
    const size_t half = n / 2;
    first = first[half - 1].tag < tag ? first + half : first;
    n -= half;
  }
  while (first->tag < tag) ++first;
  return first->tag == tag ? first : nullptr;
}

int CTiffIfd::PositionOf(uint16_t tag) const {
  const TIFF_ENTRY* e = Lookup(tag);
  return e ? static_cast<int>(e - m_entries) * 12 + 2 : -1;
}

void CTiffIfd::Reset() {
  m_offset = 0;
  m_count = 0;
  m_entries = nullptr;
  m_own.reset();
  m_next = 0;
  m_bLittleEndian = 1;
  m_bFailed = false;
  m_bDamaged = false;
  m_sorted = false;
}
