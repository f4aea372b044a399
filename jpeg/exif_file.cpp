#include "jpeg/exif_file.h"

#include <cstring>

#include "base/errors.h"
#include "jpeg/seg_header.h"

BOOL CExifFile::Open(const char* path, BOOL readOnly) {
  int err = 0;
  if (!m_file.Open(path, readOnly ? CFile::modeRead : CFile::modeReadWrite, &err))
    return tsk::ReportOsError(ERR_FILE_IO, err);
  m_fileSource.Resync();
  m_source = &m_fileSource;
  m_bOpen = 1;
  if (!Scan()) {
    Close();
    return 0;
  }
  return 1;
}

BOOL CExifFile::OpenMemory(const void* data, size_t size) {
  m_memorySource = tsk::MemorySource(data, size);
  m_source = &m_memorySource;
  m_bOpen = 1;
  if (!Scan()) {
    Close();
    return 0;
  }
  return 1;
}

// Records every APP1 and APP2 segment from the start of the image until the
// first position that does not hold a 0xFF byte (which is inside the
// compressed data, past the start-of-scan segment) or the image ends. Every
// step moves forward by at least 2 bytes, so the walk ends on every input.
// Then the first APP1 segment must start with "Exif".
//
// The reads of the start-of-image marker and of the Exif signature are the
// walk's own: their failure is reported. A read that fails between them
// fails the walk without a report; one that finds the image ended ends the
// walk, which goes on to the signature with the segments found so far.
BOOL CExifFile::Scan() {
  using tsk::ReadStatus;
  m_segments.clear();
  m_segments.reserve(8);  // camera files have a few APP1/APP2 segments: one allocation
  tsk::ByteSource& source = *m_source;
  uint8_t soi[2];
  ReadStatus status = source.ReadAt(0, soi, 2);
  if (status == ReadStatus::kError) return tsk::ReportError(ERR_FILE_IO);
  if (status != ReadStatus::kOk || soi[0] != 0xFF || soi[1] != 0xD8) return 0;

  CJpegSegHeader header;
  uint64_t pos = 2;
  for (;;) {
    status = header.Read(source, pos);
    if (status == ReadStatus::kError) return 0;
    if (status == ReadStatus::kShort) break;  // the image ended inside a header
    if (!header.IsMarker()) break;
    int n = header.AppNumber();
    if ((n == 1 || n == 2) && m_segments.size() < kMaxSegments) m_segments.push_back({n, static_cast<int64_t>(pos)});
    pos = header.Next(pos);
  }

  const SEGMENT_INFO* app1 = nullptr;
  for (const SEGMENT_INFO& s : m_segments) {
    if (s.app == 1) {
      app1 = &s;
      break;
    }
  }
  if (!app1) return 0;
  // The segment's marker and length, then the signature.
  uint8_t head[8];
  status = source.ReadAt(static_cast<uint64_t>(app1->pos), head, sizeof head);
  if (status == ReadStatus::kError) return tsk::ReportError(ERR_FILE_IO);
  if (status != ReadStatus::kOk || std::memcmp(head + 4, "Exif", 4) != 0) return 0;
  m_bExif = 1;
  return 1;
}

BOOL CExifFile::Close() {
  if (!m_bOpen) return 1;
  m_bOpen = 0;
  if (m_source == &m_memorySource) {
    m_memorySource = tsk::MemorySource(nullptr, 0);
    m_source = &m_fileSource;
    m_segments.clear();
    return 1;
  }
  try {
    m_file.Close();
  } catch (const CException&) {
    return tsk::ReportError(ERR_FILE_IO);
  }
  m_segments.clear();
  return 1;
}
