#include "jpeg/exif_file.h"

#include <cstring>

#include "base/errors.h"
#include "jpeg/seg_header.h"

BOOL CExifFile::Open(const char* path, BOOL readOnly) {
  int err = 0;
  if (!m_file.Open(path, readOnly ? CFile::modeRead : CFile::modeReadWrite, &err))
    return tsk::ReportOsError(ERR_FILE_IO, err);
  m_bOpen = 1;
  BOOL ok;
  try {
    ok = Scan();
  } catch (const CException&) {
    ok = 0;
  }
  if (!ok) {
    Close();
    return 0;
  }
  return 1;
}

// Records every APP1 and APP2 segment from the start of the file until the
// first position that does not hold a 0xFF byte (which is inside the
// compressed data, past the start-of-scan segment) or the file ends. Every
// step moves forward by at least 2 bytes, so the walk ends on every input.
// Then the first APP1 segment must start with "Exif".
BOOL CExifFile::Scan() {
  m_segments.clear();
  m_segments.reserve(8);  // camera files have a few APP1/APP2 segments: one allocation
  if (!SafeSeek(0, CFile::begin)) return 0;
  uint8_t soi[2];
  if (m_file.Read(soi, 2) != 2 || soi[0] != 0xFF || soi[1] != 0xD8) return 0;

  CJpegSegHeader header;
  for (;;) {
    if (!header.Read(m_file)) break;  // the file ended inside a header
    if (!header.IsMarker()) break;
    int n = header.AppNumber();
    if ((n == 1 || n == 2) && m_segments.size() < kMaxSegments)
      m_segments.push_back({n, static_cast<int64_t>(m_file.GetPosition()) - 4});
    header.SkipToNext(m_file);
  }

  if (m_segments.empty()) return 0;
  const SEGMENT_INFO* app1 = nullptr;
  for (const SEGMENT_INFO& s : m_segments) {
    if (s.app == 1) {
      app1 = &s;
      break;
    }
  }
  if (!app1) return 0;
  if (!SafeSeek(app1->pos, CFile::begin)) return 0;
  if (!header.Read(m_file)) return 0;
  char sig[4];
  if (m_file.Read(sig, 4) != 4 || std::memcmp(sig, "Exif", 4) != 0) return 0;
  m_bExif = 1;
  return 1;
}

BOOL CExifFile::Close() {
  if (!m_bOpen) return 1;
  m_bOpen = 0;
  try {
    m_file.Close();
  } catch (const CException&) {
    return tsk::ReportError(ERR_FILE_IO);
  }
  m_segments.clear();
  return 1;
}

BOOL CExifFile::SafeSeek(int64_t offset, CFile::SeekPosition from) {
  try {
    m_file.Seek(offset, from);
  } catch (const CException&) {
    return tsk::ReportError(ERR_FILE_IO);
  }
  return 1;
}
