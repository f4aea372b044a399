#include "tiff/tiff_stream.h"

#include <cstring>

#include "base/errors.h"
#include "container/container.h"

void CTiffStream::Attach(tsk::ByteSource* source, int64_t base) {
  m_source = source;
  m_base = base;
  m_pos = 0;
  m_span = nullptr;
  m_spanStart = m_spanLen = 0;
  if (!source || !source->Length(&m_fileLength)) m_fileLength = 0;  // every range check fails and reports
  ResetDirectoryBudget();
}

BOOL CTiffStream::Seek(int64_t offset, int mode) {
  // TIFF offsets are 32-bit unsigned; added to the base in 64 bits they
  // cannot wrap around to an earlier position.
  int64_t to;
  if (mode == 0)
    to = m_base + offset;
  else if (mode == 1)
    to = static_cast<int64_t>(m_pos) + offset;
  else
    return 0;
  if (to < 0) return tsk::ReportError(ERR_FILE_IO);  // as the file would refuse it
  m_pos = static_cast<uint64_t>(to);
  return 1;
}

BOOL CTiffStream::ReadBytesFromSource(void* buffer, uint32_t n) {
  if (!m_source) return tsk::ReportError(ERR_FILE_IO);
  size_t avail = 0;
  if (const uint8_t* span = m_source->Span(m_pos, &avail)) {
    m_span = span;
    m_spanStart = m_pos;
    m_spanLen = avail;
    m_spanEpoch = m_source->Epoch();
    if (avail >= n) {
      std::memcpy(buffer, span, n);
      m_pos += n;
      return 1;
    }
  }
  const tsk::ReadStatus status = m_source->ReadAt(m_pos, buffer, n);
  if (status != tsk::ReadStatus::kOk) return tsk::ReportError(ERR_FILE_IO);
  m_pos += n;
  return 1;
}

const uint8_t* CTiffStream::HeldBySource(uint64_t pos, uint64_t n) {
  if (!m_source || m_base < 0) return nullptr;
  size_t avail = 0;
  const uint8_t* span = m_source->Span(pos, &avail);
  if (!span) return nullptr;
  m_span = span;
  m_spanStart = pos;
  m_spanLen = avail;
  m_spanEpoch = m_source->Epoch();
  return avail >= n && pos + n <= m_fileLength ? span : nullptr;
}

BOOL CTiffStream::ReadHeader(TIFF_HEADER& header, bool rawMagics) {
  if (!Seek(0, 0)) return 0;
  uint8_t raw[8];
  if (!ReadBytes(raw, 8)) return 0;
  std::memcpy(&header.byteOrder, raw, 2);
  std::memcpy(&header.magic, raw + 2, 2);
  std::memcpy(&header.firstIfd, raw + 4, 4);
  if (header.byteOrder == 0x4D4D) {
    Swap2(&header.magic);
    Swap4(&header.firstIfd);
    m_bLittleEndian = 0;
  }
  return header.magic == 42 || (rawMagics && tsk::IsTiffMagic(header.magic));
}

BOOL CTiffStream::CheckRange(uint32_t offset, uint64_t size) {
  const uint64_t start = static_cast<uint64_t>(m_base) + offset;
  if (m_base < 0 || start > m_fileLength || size > m_fileLength - start) return Damaged();
  return 1;
}

BOOL CTiffStream::ChargeDirectoryBytes(uint64_t bytes) {
  if (bytes > m_budget) return Damaged();
  m_budget -= bytes;
  return 1;
}

void CTiffStream::ResetDirectoryBudget() { m_budget = m_fileLength + kBudgetSlack; }

void CTiffStream::TolerateDamage(bool on) {
  m_tolerant = on;
  m_damageSeen = false;
}

BOOL CTiffStream::Damaged() {
  if (!m_tolerant) return tsk::ReportError(ERR_FILE_IO);
  m_damageSeen = true;
  return 0;
}
