#include "jpeg/exif_file.h"

#include <cstring>

#include "base/errors.h"
#include "jpeg/seg_header.h"

tsk::Status CExifFile::Abandon(tsk::Status scan) {
  IdentifyOther();
  tsk::Status closed = Close();
  return scan.reports() || closed ? scan : closed;
}

tsk::Status CExifFile::Open(const char* path, BOOL readOnly) {
  m_other = tsk::Container::kUnknown;
  int err = 0;
  if (!m_file.Open(path, readOnly ? CFile::modeRead : CFile::modeReadWrite, &err))
    return tsk::Status::OsError(ERR_FILE_IO, err);
  m_fileSource.Resync();
  m_source = &m_fileSource;
  m_bOpen = 1;
  if (tsk::Status s = Scan(); !s) return Abandon(s);
  return tsk::Status::Ok();
}

tsk::Status CExifFile::OpenMemory(const void* data, size_t size) {
  m_other = tsk::Container::kUnknown;
  m_memorySource = tsk::MemorySource(data, size);
  m_source = &m_memorySource;
  m_bOpen = 1;
  if (tsk::Status s = Scan(); !s) return Abandon(s);
  return tsk::Status::Ok();
}

bool CExifFile::IdentifyOther() {
  m_other = tsk::Container::kUnknown;
  if (!m_noSoi) return true;
  uint8_t head[tsk::kIdentifyBytes];
  size_t got = 0;
  if (m_source->ReadAt(0, head, sizeof head, &got) == tsk::ReadStatus::kError) return false;
  const tsk::Container other = tsk::Identify(head, got);
  // A JPEG signature now is a file whose first read came back short or
  // changed under the read: no other container.
  if (other != tsk::Container::kJpeg) m_other = other;
  return true;
}

tsk::Status CExifFile::ScanAny(tsk::Container* container) {
  m_bOpen = 1;
  const tsk::Status scan = Scan();
  if (scan) {
    *container = tsk::Container::kJpeg;
    return scan;
  }
  // A file that is no JPEG is told by its first bytes; failing to read
  // them is a read failure of the open, as the scan's own are.
  const bool read = IdentifyOther();
  if (m_other == tsk::Container::kUnknown) {
    tsk::Status closed = Close();
    if (!read) return tsk::Status::Error(ERR_FILE_IO);
    return scan.reports() || closed ? scan : closed;
  }
  *container = m_other;
  return tsk::Status::Ok();
}

tsk::Status CExifFile::OpenAny(const char* path, tsk::Container* container) {
  m_other = tsk::Container::kUnknown;
  int err = 0;
  if (!m_file.Open(path, CFile::modeRead, &err)) return tsk::Status::OsError(ERR_FILE_IO, err);
  m_fileSource.Resync();
  m_source = &m_fileSource;
  return ScanAny(container);
}

tsk::Status CExifFile::OpenAnySource(std::unique_ptr<tsk::ByteSource> source, tsk::Container* container) {
  m_other = tsk::Container::kUnknown;
  m_ownedSource = std::move(source);
  m_source = m_ownedSource.get();
  return ScanAny(container);
}

tsk::Status CExifFile::OpenAnyMemory(const void* data, size_t size, tsk::Container* container) {
  m_other = tsk::Container::kUnknown;
  m_memorySource = tsk::MemorySource(data, size);
  m_source = &m_memorySource;
  return ScanAny(container);
}

// The walk records every APP1 and APP2 segment from the start of the image
// until the first position that does not hold a 0xFF byte (which is inside
// the compressed data, past the start-of-scan segment) or the image ends.
// A run of 0xFF fill bytes before a marker byte is skipped; a segment's
// position is that of the 0xFF right before its marker byte. Every step
// moves forward (by 1 byte over a fill byte, by at least 2 otherwise), so
// the walk ends on every input. It goes only as far as a caller needs: Scan walks to the first
// APP1 segment, whose signature must be "Exif"; Segment(i) and Segments()
// walk on from there, so every caller sees the list a whole walk gives.
//
// The reads of the start-of-image marker and of the Exif signature are the
// walk's own: their failure is ERR_FILE_IO. A read that fails between them
// is a quiet failure of the scan; one that finds the image ended ends the
// walk, which goes on to the signature with the segments found so far.
tsk::Status CExifFile::Scan() {
  using tsk::Status;
  using tsk::ReadStatus;
  m_noSoi = false;
  m_bExif = 0;
  m_walkShort = false;
  m_segments.clear();
  m_walkDone = true;
  tsk::ByteSource& source = *m_source;
  if (Status s = tsk::ReadStartOfImage(source); !s) {
    m_noSoi = !s.reports();
    return s;
  }
  ReadStatus status;

  m_walkPos = 2;
  m_walkDone = false;
  const SEGMENT_INFO* app1 = nullptr;
  for (size_t i = 0; !app1; ++i) {
    status = WalkUntil(i);
    if (status == ReadStatus::kError) return Status::Quiet();
    if (status == ReadStatus::kShort) m_walkDone = m_walkShort = true;  // the image ended inside a header
    if (i >= m_segments.size()) return Status::Quiet();  // the walk ended without an APP1 segment
    if (m_segments[i].app == 1) {
      app1 = &m_segments[i];
      m_exifSegment = i;
    }
  }
  // The segment's marker and length, then the signature.
  uint8_t head[8];
  status = source.CopyAt(static_cast<uint64_t>(app1->pos), head, sizeof head);
  if (status == ReadStatus::kError) return Status::Error(ERR_FILE_IO);
  if (status != ReadStatus::kOk || std::memcmp(head + 4, "Exif", 4) != 0) return Status::Quiet();
  m_bExif = 1;
  return Status::Ok();
}

tsk::ReadStatus CExifFile::WalkUntil(size_t i) {
  using tsk::ReadStatus;
  CJpegSegHeader header;
  while (!m_walkDone && m_segments.size() <= i) {
    const ReadStatus status = header.Read(*m_source, m_walkPos);
    if (status != ReadStatus::kOk) return status;
    if (!header.IsMarker()) {
      m_walkDone = true;  // past the last segment
      break;
    }
    if (header.marker[1] == 0xFF) {
      ++m_walkPos;  // a fill byte: the marker starts one byte on
      continue;
    }
    const int n = header.AppNumber();
    if (n == 1 || n == 2) {
      if (m_segments.size() >= kMaxSegments) {
        m_walkDone = true;
        break;
      }
      m_segments.push_back({n, static_cast<int64_t>(m_walkPos)});
    }
    m_walkPos = header.Next(m_walkPos);
  }
  return ReadStatus::kOk;
}

// After the scan the walk goes on only when asked. A header read that fails
// is ERR_FILE_IO and one that comes back short gives no more segments, both
// for this call only: the walk stays where it is, so the next call tries
// the same header again (a file cut short there ends there every time).
tsk::Status CExifFile::WalkOn(size_t i) {
  if (!m_bOpen) return tsk::Status::Ok();
  const tsk::ReadStatus status = WalkUntil(i);
  if (status == tsk::ReadStatus::kError) return tsk::Status::Error(ERR_FILE_IO);
  return tsk::Status::Ok();
}

tsk::Status CExifFile::Segment(size_t i, const SEGMENT_INFO** out) {
  *out = nullptr;
  if (tsk::Status s = WalkOn(i); !s) return s;
  if (i < m_segments.size()) *out = &m_segments[i];
  return tsk::Status::Ok();
}

tsk::Status CExifFile::Segments(const SegmentList** out) {
  *out = &m_segments;
  return WalkOn(SIZE_MAX - 1);
}

tsk::Status CExifFile::Close() {
  if (!m_bOpen) return tsk::Status::Ok();
  m_bOpen = 0;
  if (m_source == &m_memorySource || m_source == m_ownedSource.get()) {
    m_memorySource = tsk::MemorySource(nullptr, 0);
    m_source = &m_fileSource;
    m_ownedSource.reset();
    m_segments.clear();
    m_walkDone = true;
    return tsk::Status::Ok();
  }
  m_fileSource.Resync();  // nothing read from the file before stays valid
  try {
    m_file.Close();
  } catch (const CException&) {
    return tsk::Status::Error(ERR_FILE_IO);
  }
  m_segments.clear();
  m_walkDone = true;
  return tsk::Status::Ok();
}
