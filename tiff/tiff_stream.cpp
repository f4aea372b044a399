/*
 * Reads a TIFF block that starts at a base position inside a larger byte source, preferring bytes
 * the source already holds in memory to a read through it. Attach comes first: it sets the length
 * on which the range checks and the directory budget rest. The inline reads in the class are
 * served from the remembered span and come here only when it does not cover the request or its
 * epoch has changed.
 */
#include "tiff/tiff_stream.h"

#include <cstring>

#include "base/errors.h"
#include "container/container.h"

void CTiffStream::Attach(tsk::ByteSource* source, int64_t base) {
  m_source = source;
  m_base = base;
  m_pos = 0;
  // A span kept from the previous source could pass the epoch test by chance and serve that
  // source's bytes.
  m_span = nullptr;
  m_spanStart = m_spanLen = 0;
  if (!source || !source->Length(&m_fileLength)) m_fileLength = 0;  // every range check fails and reports
  // Has to follow the length, from which the budget is computed.
  ResetDirectoryBudget();
}

tsk::Status CTiffStream::Seek(int64_t offset, int mode) {
  // TIFF offsets are 32-bit unsigned; added to the base in 64 bits they
  // cannot wrap around to an earlier position.
  int64_t to;
  if (mode == 0)
    to = m_base + offset;
  else if (mode == 1)
    to = static_cast<int64_t>(m_pos) + offset;
  else
    return tsk::Status::Quiet();
  // A position past the end is accepted, since nothing is read here.
  if (to < 0) return Failed();  // as the file would refuse it
  m_pos = static_cast<uint64_t>(to);
  return tsk::Status::Ok();
}

tsk::Status CTiffStream::ReadBytesFromSource(void* buffer, uint32_t n) {
  if (!m_source) return Failed();
  size_t avail = 0;
  if (const uint8_t* span = m_source->Span(m_pos, &avail)) {
    m_span = span;
    m_spanStart = m_pos;
    m_spanLen = avail;
    m_spanEpoch = m_source->Epoch();
    // A span shorter than n is still remembered for smaller reads, while this request goes whole
    // to ReadAt. The position moves only on success.
    if (avail >= n) {
      std::memcpy(buffer, span, n);
      m_pos += n;
      return tsk::Status::Ok();
    }
  }
  const tsk::ReadStatus status = m_source->ReadAt(m_pos, buffer, n);
  if (status != tsk::ReadStatus::kOk) return Failed();
  m_pos += n;
  return tsk::Status::Ok();
}

const uint8_t* CTiffStream::HeldBySource(uint64_t pos, uint64_t n) {
  // With a negative base the caller's unsigned sum may have wrapped, so pos cannot be relied on.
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

tsk::Status CTiffStream::ReadHeader(TIFF_HEADER& header, bool rawMagics) {
  if (tsk::Status s = Seek(0, 0); !s) return s;
  uint8_t raw[8];
  if (tsk::Status s = ReadBytes(raw, 8); !s) return s;
  std::memcpy(&header.byteOrder, raw, 2);
  std::memcpy(&header.magic, raw + 2, 2);
  std::memcpy(&header.firstIfd, raw + 4, 4);
  // The mark reads the same in either byte order, so it needs no swap. The magic does: bytes 00 2A
  // load as 0x2A00 and become 42.
  if (header.byteOrder == 0x4D4D) {
    Swap2(&header.magic);
    Swap4(&header.firstIfd);
    m_bLittleEndian = 0;
  }
  if (header.magic == 42 || (rawMagics && tsk::IsTiffMagic(header.magic))) return tsk::Status::Ok();
  return tsk::Status::Quiet();
}

tsk::Status CTiffStream::CheckRange(uint32_t offset, uint64_t size) {
  const uint64_t start = static_cast<uint64_t>(m_base) + offset;
  // Testing start first keeps the subtraction from wrapping. With length 1000, base 12 and offset
  // 900, start is 912: a size of 88 passes and 89 fails.
  if (m_base < 0 || start > m_fileLength || size > m_fileLength - start) return Damaged();
  return tsk::Status::Ok();
}

tsk::Status CTiffStream::ChargeDirectoryBytes(uint64_t bytes) {
  // A refused charge leaves the budget as it was.
  if (bytes > m_budget) return Damaged();
  m_budget -= bytes;
  return tsk::Status::Ok();
}

void CTiffStream::ResetDirectoryBudget() { m_budget = m_fileLength + kBudgetSlack; }

tsk::Status CTiffStream::Failed() { return tsk::Status::Error(ERR_FILE_IO); }

tsk::Status CTiffStream::Damaged() {
  if (!m_tolerant) return Failed();
  m_damageSeen = true;
  return tsk::Status::Quiet();
}
