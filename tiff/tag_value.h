// CTagValue: the out-of-line value of one entry, fetched for one query.
#ifndef TSK_TIFF_TAG_VALUE_H
#define TSK_TIFF_TAG_VALUE_H

#include <cstdint>
#include <memory>

#include "tiff/tiff_ifd.h"

class CTagValue {
 public:
  explicit CTagValue(const TIFF_ENTRY* entry) : m_entry(entry) {}
  virtual ~CTagValue() = default;

  // Type size times count, computed in 64 bits so that no count wraps it
  // around to a small size.
  uint64_t ValueSize() const { return uint64_t(TypeSize(m_entry->type)) * m_entry->count; }
  bool IsOutOfLine() const { return ValueSize() > 4; }
  // Reads the value from the entry's offset. A value that does not lie
  // inside the file is refused before any allocation (ERR_FILE_IO); a
  // failed allocation reports ERR_MEMORY.
  BOOL Fetch(CTiffStream& stream);

  const uint8_t* Data() const { return m_data.get(); }
  uint32_t Size() const { return m_size; }
  const TIFF_ENTRY* Entry() const { return m_entry; }

 private:
  const TIFF_ENTRY* m_entry;
  std::unique_ptr<uint8_t[]> m_data;
  uint32_t m_size = 0;
};

#endif  // TSK_TIFF_TAG_VALUE_H
