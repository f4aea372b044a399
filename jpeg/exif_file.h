// CExifFile: an open JPEG image file and the list of its APP1/APP2 segments.
// What a handle holds beside it (the TIFF directories, the make and model
// caches) is tiff/exif_image.h.
#ifndef TSK_JPEG_EXIF_FILE_H
#define TSK_JPEG_EXIF_FILE_H

#include <cstdint>
#include <memory>

#include "base/byte_source.h"
#include "base/status.h"
#include "container/container.h"
#include "jpeg/segment_list.h"
#include "platform/cfile.h"
#include "tessark/types.h"

class CExifFile {
 public:
  CExifFile() = default;
  CExifFile(const CExifFile&) = delete;
  CExifFile& operator=(const CExifFile&) = delete;

  // Opens path read-only with a shared lock (readOnly nonzero) or
  // read-write with an exclusive one, scans the segments and checks the Exif
  // signature. A failed open is ERR_FILE_IO with the OS's error number
  // (EWOULDBLOCK: another open holds the file); a file that is not an Exif
  // JPEG is a quiet failure, closed again. A failure of the close that
  // follows a quiet one is the open's failure.
  tsk::Status Open(const char* path, BOOL readOnly);
  // Works on size bytes at data instead of a file: the caller keeps them
  // alive and unchanged until Close. Scans and checks as Open does; such an
  // image cannot be written in place.
  tsk::Status OpenMemory(const void* data, size_t size);
  // Opens path read-only with a shared lock, as Open(path, 1) does, and
  // tells its container by content. A JPEG is scanned and checked exactly
  // as Open does (failing as it fails); an image of another container is
  // left open unscanned for that container's search (IsExif 0, no
  // segments). *container receives the container; a file of none is a quiet
  // failure, closed again.
  tsk::Status OpenAny(const char* path, tsk::Container* container);
  // The same on size bytes at data (see OpenMemory).
  tsk::Status OpenAnyMemory(const void* data, size_t size, tsk::Container* container);
  // The same on a source the image keeps until Close (bytes a caller's
  // reader fetches); such an image cannot be written in place.
  tsk::Status OpenAnySource(std::unique_ptr<tsk::ByteSource> source, tsk::Container* container);
  // After Open failed on an image without the start-of-image marker: the
  // container its first bytes belong to (kUnknown when none, or when the
  // open failed for another reason).
  tsk::Container OtherContainer() const { return m_other; }
  // Walks the marker segments from the start of the image as far as the
  // first APP1 segment and checks its signature; see exif_file.cpp.
  tsk::Status Scan();
  // Closes the file and empties the segment list. Closing a closed file
  // succeeds; a failing close is ERR_FILE_IO.
  tsk::Status Close();

  BOOL IsOpen() const { return m_bOpen; }
  BOOL IsExif() const { return m_bExif; }
  // Every APP1/APP2 segment of the image, in file order, into *out: the
  // walk that Scan began is finished first. Empty when the file is not
  // open. A read on the way that fails is ERR_FILE_IO, with *out the
  // segments walked so far; the next call reads again.
  tsk::Status Segments(const SegmentList** out);
  // *out is the i-th APP1/APP2 segment, walking only as far as it stands;
  // null when the image has no more. Failures as for Segments. Most callers
  // need only the first one or two, so a file with thousands of segments
  // costs no more to open and read than a file with a few.
  tsk::Status Segment(size_t i, const SEGMENT_INFO** out);
  // Index of the APP1 segment whose Exif signature Scan verified: the first
  // APP1 segment. Meaningful once Open succeeded.
  size_t ExifSegment() const { return m_exifSegment; }
  // The bytes of the open image.
  tsk::ByteSource& Source() { return *m_source; }
  // Whether the image's data are all there (jpeg/image_end.cpp): *complete
  // is true when the walk of the marker segments ends inside the image and
  // an end-of-image marker (FF D9) lies past the segments; bytes after the
  // marker (a maker's trailer) do not matter. The segment walk is finished
  // first. A read that fails is ERR_FILE_IO. Only for a JPEG (IsExif).
  tsk::Status ImageDataComplete(bool* complete);

  // Most segments the list keeps. Only the first few are ever used; the cap
  // keeps a file made of empty segments from costing memory beyond its size.
  static constexpr size_t kMaxSegments = 4096;

 private:
  CFile m_file;
  tsk::FileSource m_fileSource{m_file};
  tsk::MemorySource m_memorySource{nullptr, 0};
  std::unique_ptr<tsk::ByteSource> m_ownedSource;  // a source of OpenAnySource
  tsk::ByteSource* m_source = &m_fileSource;
  // Walks on from m_walkPos until the list holds more than i segments or
  // the walk ends. A header read that fails or comes back short stops it
  // where it is and gives that read's status.
  tsk::ReadStatus WalkUntil(size_t i);
  // WalkUntil after the scan: a failed read is ERR_FILE_IO.
  tsk::Status WalkOn(size_t i);

  // After a failed Scan that found no start-of-image marker: tells the
  // container from the first bytes into m_other. False, with m_other
  // unknown, when those bytes could not be read.
  bool IdentifyOther();
  // Scan, or for an image without the start-of-image marker the container
  // it is of (see OpenAny).
  tsk::Status ScanAny(tsk::Container* container);
  // After a failed Scan: tells the container and closes the file. The
  // scan's failure stands; after a quiet one, the close's.
  tsk::Status Abandon(tsk::Status scan);

  BOOL m_bOpen = 0;
  bool m_noSoi = false;  // the last Scan found no start-of-image marker
  tsk::Container m_other = tsk::Container::kUnknown;
  BOOL m_bExif = 0;
  size_t m_exifSegment = 0;
  SegmentList m_segments;  // the segments walked so far
  uint64_t m_walkPos = 0;  // where the walk goes on: the next segment's marker
  bool m_walkDone = true;
  bool m_walkShort = false;  // the image ended inside a segment's header
};

#endif  // TSK_JPEG_EXIF_FILE_H
