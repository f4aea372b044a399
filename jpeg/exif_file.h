// CExifFile: an open JPEG image file and the list of its APP1/APP2 segments.
// What a handle holds beside it (the TIFF directories, the make and model
// caches) is tiff/exif_image.h.
#ifndef TSK_JPEG_EXIF_FILE_H
#define TSK_JPEG_EXIF_FILE_H

#include <cstdint>
#include <vector>

#include "base/byte_source.h"
#include "platform/cfile.h"
#include "tessark/types.h"

// An APP1 or APP2 segment: its APP number and the file position of its 0xFF
// marker byte.
struct SEGMENT_INFO {
  int32_t app;
  int64_t pos;
};

class CExifFile {
 public:
  CExifFile() = default;
  CExifFile(const CExifFile&) = delete;
  CExifFile& operator=(const CExifFile&) = delete;

  // Opens path read-only with a shared lock (readOnly nonzero) or
  // read-write with an exclusive one, scans the segments and checks the Exif
  // signature. A failed open reports ERR_FILE_IO with the OS's error number
  // (EWOULDBLOCK: another open holds the file); a file that is not an Exif
  // JPEG returns 0 without a report, closed again.
  BOOL Open(const char* path, BOOL readOnly);
  // Works on size bytes at data instead of a file: the caller keeps them
  // alive and unchanged until Close. Scans and checks as Open does; such an
  // image cannot be written in place.
  BOOL OpenMemory(const void* data, size_t size);
  // Walks the marker segments from the start of the image; see
  // exif_file.cpp.
  BOOL Scan();
  // Closes the file and empties the segment list. Closing a closed file
  // returns 1; a failing close reports ERR_FILE_IO and returns 0.
  BOOL Close();

  BOOL IsOpen() const { return m_bOpen; }
  BOOL IsExif() const { return m_bExif; }
  const std::vector<SEGMENT_INFO>& Segments() const { return m_segments; }
  // The bytes of the open image.
  tsk::ByteSource& Source() { return *m_source; }

  // Most segments the list keeps. Only the first few are ever used; the cap
  // keeps a file made of empty segments from costing memory beyond its size.
  static constexpr size_t kMaxSegments = 4096;

 private:
  CFile m_file;
  tsk::FileSource m_fileSource{m_file};
  tsk::MemorySource m_memorySource{nullptr, 0};
  tsk::ByteSource* m_source = &m_fileSource;
  BOOL m_bOpen = 0;
  BOOL m_bExif = 0;
  std::vector<SEGMENT_INFO> m_segments;
};

#endif  // TSK_JPEG_EXIF_FILE_H
