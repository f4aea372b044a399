#include "tiff/tag_value.h"

#include "frame/errors.h"
#include "platform/env.h"

BOOL CTagValue::Fetch(CTiffStream& stream) {
  const uint64_t size = ValueSize();
  m_data.reset();
  m_size = 0;
  if (size > UINT32_MAX) return tsk::ReportError(ERR_FILE_IO);
  if (!stream.CheckRange(m_entry->value, size)) return 0;
  try {
    m_data = tsk::NewArray<uint8_t>(size);
  } catch (const CException&) {
    return tsk::ReportError(ERR_MEMORY);
  }
  m_size = static_cast<uint32_t>(size);
  if (!stream.Seek(m_entry->value, 0)) return 0;
  return stream.ReadBytes(m_data.get(), m_size);
}
