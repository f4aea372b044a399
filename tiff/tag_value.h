// CTagValue: the out-of-line value of one entry, fetched for one query.
#ifndef TSK_TIFF_TAG_VALUE_H
#define TSK_TIFF_TAG_VALUE_H

#include <cstdint>
#include <memory>

#include "base/status.h"
#include "tiff/tiff_ifd.h"

class CTagValue {
 public:
  explicit CTagValue(const TIFF_ENTRY* entry) : m_entry(entry) {}
  CTagValue(const CTagValue&) = delete;  // the data may point into the object
  CTagValue& operator=(const CTagValue&) = delete;

  // Type size times count, computed in 64 bits so that no count wraps it
  // around to a small size.
  uint64_t ValueSize() const { return uint64_t(TypeSize(m_entry->type)) * m_entry->count; }
  bool IsOutOfLine() const { return ValueSize() > 4; }
  // Reads the value from the entry's offset. A value that does not lie
  // inside the file is refused before any allocation (ERR_FILE_IO); a
  // failed allocation is ERR_MEMORY. Reports nothing.
  tsk::Status Fetch(CTiffStream& stream);

  // The fetched bytes: in the object, in memory of its own, or in place in
  // the bytes the stream's source holds (CTiffStream::Held), which stay
  // valid until the source is written or closed.
  const uint8_t* Data() const { return m_data; }
  uint32_t Size() const { return m_size; }
  const TIFF_ENTRY* Entry() const { return m_entry; }

  // Values up to this size (rationals, dates, camera names) are kept in the
  // object itself rather than in memory of their own.
  static constexpr uint32_t kInlineSize = 32;

 private:
  const TIFF_ENTRY* m_entry;
  const uint8_t* m_data = nullptr;  // m_inline or m_heap once fetched
  std::unique_ptr<uint8_t[]> m_heap;
  uint32_t m_size = 0;
  uint8_t m_inline[kInlineSize];

  // Fetch of a value the source does not hold in memory: checked, given
  // memory and read. Out of line, so that the in-place fetch stays short.
  [[gnu::noinline]] tsk::Status FetchCopy(CTiffStream& stream, uint32_t size);
};

#endif  // TSK_TIFF_TAG_VALUE_H
