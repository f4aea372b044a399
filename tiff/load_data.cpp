// Loading the TIFF structure of a handle.
#include "jpeg/exif_file.h"
#include "tessark/tessark.h"

// The TIFF header stands 10 bytes after the first recorded segment's marker:
// 2 marker bytes, 2 length bytes and "Exif\0\0".
BOOL CExifFile::LoadData() {
  if (!m_bOpen || m_segments.empty()) return 0;
  m_reader.m_stream.Attach(&m_file, m_segments[0].pos + 10);
  if (!m_reader.m_stream.ReadHeader(m_reader.m_header)) return 0;
  return m_reader.Load();
}

int tskExifLoadData(void* handle) { return static_cast<CExifFile*>(handle)->LoadData(); }
