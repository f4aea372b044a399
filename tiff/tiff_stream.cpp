#include "tiff/tiff_stream.h"

#include <cstring>
#include <utility>

#include "base/errors.h"

void Swap2(void* p) {
  auto* b = static_cast<uint8_t*>(p);
  std::swap(b[0], b[1]);
}

void Swap4(void* p) {
  auto* b = static_cast<uint8_t*>(p);
  std::swap(b[0], b[3]);
  std::swap(b[1], b[2]);
}

void CTiffStream::Attach(tsk::ByteSource* source, int64_t base) {
  m_source = source;
  m_base = base;
  m_pos = 0;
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

BOOL CTiffStream::ReadBytes(void* buffer, uint32_t n) {
  if (!m_source) return tsk::ReportError(ERR_FILE_IO);
  const tsk::ReadStatus status = m_source->ReadAt(m_pos, buffer, n);
  if (status != tsk::ReadStatus::kOk) return tsk::ReportError(ERR_FILE_IO);
  m_pos += n;
  return 1;
}

BOOL CTiffStream::ReadUInt16(BOOL littleEndian, uint16_t& out) {
  uint16_t v;
  if (!ReadBytes(&v, 2)) return 0;
  if (!littleEndian) Swap2(&v);
  out = v;
  return 1;
}

BOOL CTiffStream::ReadUInt32(BOOL littleEndian, uint32_t& out) {
  uint32_t v;
  if (!ReadBytes(&v, 4)) return 0;
  if (!littleEndian) Swap4(&v);
  out = v;
  return 1;
}

BOOL CTiffStream::ReadHeader(TIFF_HEADER& header) {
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
  return header.magic == 42;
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
