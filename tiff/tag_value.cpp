#include "tiff/tag_value.h"

#include <cstring>

#include "base/byte_source.h"
#include "base/errors.h"
#include "platform/env.h"

tsk::Status CTagValue::Fetch(CTiffStream& stream) {
  const uint64_t size = ValueSize();
  m_data = nullptr;
  m_heap.reset();
  m_size = 0;
  if (size > UINT32_MAX) return tsk::Status::Error(ERR_FILE_IO);
  // Bytes the source holds are read where they are: nothing to allocate,
  // nothing to copy.
  if (const uint8_t* held = stream.Held(m_entry->value, size)) {
    m_data = held;
    m_size = static_cast<uint32_t>(size);
    return tsk::Status::Ok();
  }
  return FetchCopy(stream, static_cast<uint32_t>(size));
}

tsk::Status CTagValue::FetchCopy(CTiffStream& stream, uint32_t size) {
  if (tsk::Status s = stream.CheckRange(m_entry->value, size); !s) return s;
  if (size > tsk::kMaxValueBytes) return tsk::Status::Message(tsk::kValueTooLarge, ERR_FILE_IO);
  uint8_t* data;
  try {
    if (size <= kInlineSize) {
      // Asked for like any other allocation, so that a refusal is the same.
      tsk::Env::Current()->CheckAllocation(size);
      data = m_inline;
      std::memset(data, 0, size);
    } else {
      m_heap = tsk::NewArray<uint8_t>(size);
      data = m_heap.get();
    }
  } catch (const CException&) {
    return tsk::Status::Error(ERR_MEMORY);
  }
  m_data = data;
  m_size = size;
  if (tsk::Status s = stream.Seek(m_entry->value, 0); !s) return s;
  return stream.ReadBytes(data, m_size);
}
