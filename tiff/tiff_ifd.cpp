#include "tiff/tiff_ifd.h"

#include "base/errors.h"
#include "platform/env.h"

uint32_t TypeSize(uint16_t type) {
  static const uint8_t kSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return type < 13 ? kSizes[type] : 0;
}

BOOL CTiffIfd::Read(CTiffStream& stream) {
  m_bFailed = true;  // until the read is complete
  // The count must be in the file before it is read.
  if (!stream.CheckRange(m_offset, 2)) return 0;
  if (!stream.Seek(m_offset, 0)) return 0;
  uint16_t count;
  if (!stream.ReadUInt16(m_bLittleEndian, count)) return 0;
  const uint64_t bytes = uint64_t(count) * sizeof(TIFF_ENTRY);
  // The entries and the next offset must be in the file before anything is
  // allocated for them.
  if (!stream.CheckRange(m_offset, 2 + bytes + 4)) return 0;
  if (!stream.ChargeDirectoryBytes(sizeof(CTiffIfd) + bytes)) return 0;
  m_entries.reset();
  m_count = 0;
  std::unique_ptr<TIFF_ENTRY[]> entries;
  try {
    entries = tsk::NewArray<TIFF_ENTRY>(count);
  } catch (const CException&) {
    return tsk::ReportError(ERR_MEMORY);
  }
  if (!stream.ReadBytes(entries.get(), static_cast<uint32_t>(bytes))) return 0;
  uint32_t next;
  if (!stream.ReadUInt32(m_bLittleEndian, next)) return 0;
  if (!m_bLittleEndian) {
    for (uint16_t i = 0; i < count; ++i) {
      Swap2(&entries[i].tag);
      Swap2(&entries[i].type);
      Swap4(&entries[i].count);
      Swap4(&entries[i].value);
    }
  }
  m_entries = std::move(entries);
  m_count = count;
  m_next = next;
  m_bFailed = false;
  return 1;
}

const TIFF_ENTRY* CTiffIfd::Lookup(uint16_t tag) const {
  if (!m_entries) return nullptr;
  for (uint16_t i = 0; i < m_count; ++i)
    if (m_entries[i].tag == tag) return &m_entries[i];
  return nullptr;
}

int CTiffIfd::PositionOf(uint16_t tag) const {
  const TIFF_ENTRY* e = Lookup(tag);
  return e ? static_cast<int>(e - m_entries.get()) * 12 + 2 : -1;
}

void CTiffIfd::Reset() {
  m_offset = 0;
  m_count = 0;
  m_entries.reset();
  m_next = 0;
  m_bLittleEndian = 1;
  m_bFailed = false;
  m_bDamaged = false;
}
