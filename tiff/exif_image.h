// CExifImage: the object behind every handle. It owns the open image file
// (a JPEG with its segment list, or an image of another container with the
// TIFF block found in it), the TIFF directories of its Exif block and the
// make and model caches.
#ifndef TSK_TIFF_EXIF_IMAGE_H
#define TSK_TIFF_EXIF_IMAGE_H

#include <cstdint>
#include <ctime>
#include <memory>
#include <new>

#include "jpeg/exif_file.h"
#include "platform/localtime.h"
#include "tessark/types.h"
#include "tiff/tiff_reader.h"

class CExifImage {
 public:
  // User-provided, so that a new object is not zeroed first: every member
  // sets its own value, and the room for directory entries needs none.
  CExifImage() {}
  CExifImage(const CExifImage&) = delete;
  CExifImage& operator=(const CExifImage&) = delete;

  // The memory of the last object destroyed is kept for the next one, since
  // a program opens one file after another: at most one, so memory stays
  // flat however many files are read. Safe from any thread.
  static void* operator new(size_t size);
  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }

  // Opens the file and checks it is an Exif JPEG (see CExifFile::Open).
  tsk::Status Open(const char* path, BOOL readOnly) { return m_jpeg.Open(path, readOnly); }
  // Opens size bytes at data the caller keeps alive and unchanged until
  // Close (see CExifFile::OpenMemory); such an image cannot be written.
  tsk::Status OpenMemory(const void* data, size_t size) { return m_jpeg.OpenMemory(data, size); }
  // Opens an image of any container (see CExifFile::OpenAny) read-only and
  // finds its TIFF block: a JPEG exactly as Open(path, 1) does; another
  // container without one fails, quietly unless a read failed (ERR_FILE_IO)
  // or memory ran out (ERR_MEMORY).
  tsk::Status OpenAny(const char* path);
  // The same on size bytes at data (see OpenMemory).
  tsk::Status OpenAnyMemory(const void* data, size_t size);
  // The same on a source the image owns until Close (CExifFile::OpenAnySource).
  tsk::Status OpenAnySource(std::unique_ptr<tsk::ByteSource> source);
  // See CExifFile::Close.
  tsk::Status Close();
  // The container of the open image.
  tsk::Container Container() const { return m_container; }
  // Reads the TIFF directories of the Exif block afresh. The TIFF header
  // stands 10 bytes after the marker of the APP1 segment whose Exif
  // signature the open verified (ICC profile APP2 segments before it are no
  // matter): 2 marker bytes, 2 length bytes and "Exif\0\0". Fails quietly on a file
  // that is not open or has no segment. The TIFF block of another container
  // is read from its own first byte, and a TIFF file's header may carry a
  // raw maker's magic (tsk::IsTiffMagic).
  tsk::Status LoadData();
  // Renames IFD1's thumbnail pointer tag in place: 513 when enable is
  // nonzero, 10 otherwise (tiff/thumbnail.cpp). A file without IFD1, or one
  // already in the requested state, is left as it is and succeeds.
  tsk::Status SwitchThumbnail(BOOL enable);
  // Success when IFD1 points to a thumbnail of a length other than 0 whose
  // bytes begin with a JPEG start-of-image marker (FF D8; in a JPEG file
  // also when they lie past its end, which the copy reports); in a
  // container other than JPEG, also only when the thumbnail lies inside the
  // TIFF block. Otherwise a quiet failure, or the failure of IFD1's read on
  // demand (Find).
  tsk::Status HasThumbnail();
  // Copies the thumbnail's bytes to path (see tsk::CopyToFile). An IFD1 that
  // lacks the offset or the length tag is ERR_FILE_IO; IFD1's read on
  // demand failing is that read's failure, once (a quiet failure after);
  // no IFD1, a length of 0, or bytes that are not JPEG data (no FF D8 at
  // the offset), is a quiet failure that writes nothing.
  tsk::Status WriteThumbnail(const char* path);
  // The thumbnail's bytes into a caller's buffer: *copied receives its
  // length, at most size bytes are copied (see tsk::CopyToMemory). Absence
  // and faults as for WriteThumbnail.
  tsk::Status ReadThumbnail(void* buffer, size_t size, size_t* copied);

  BOOL IsOpen() const { return m_jpeg.IsOpen(); }
  BOOL IsExif() const { return m_container == tsk::Container::kJpeg ? m_jpeg.IsExif() : m_block.Found(); }
  CExifFile& Jpeg() { return m_jpeg; }
  CExifReader& Reader() { return m_reader; }

  CString m_make;  // filled on the first successful non-empty read
  CString m_model;
  // The date taken as the first successful read since the last load
  // converted it (tsk::ReadDateTaken): seconds since 1970 and the local
  // calendar fields of that time. Kept so that the date query and the date
  // and time texts convert it, and look at the time zone, once per load.
  struct TakenDate {
    bool valid = false;
    int64_t time = 0;
    tsk::KeptFields fields;  // broken out when first asked for
  };
  TakenDate m_taken;

 private:
  tsk::Status ThumbnailEntries(const TIFF_ENTRY*& offset, const TIFF_ENTRY*& length);

  // After CExifFile::OpenAny: finds the TIFF block of a container other
  // than JPEG, or closes the file.
  tsk::Status FindBlock(tsk::Status opened, tsk::Container container);

  CExifFile m_jpeg;
  tsk::Container m_container = tsk::Container::kJpeg;
  tsk::TiffBlock m_block;  // the TIFF block of a container other than JPEG
  CExifReader m_reader;
};

namespace tsk {

// *image = a new image object opened on path (and loaded when load is
// nonzero). On failure *image is null and the status is the allocation's
// (ERR_MEMORY), the open's or the load's.
Status OpenImage(const char* path, int load, std::unique_ptr<CExifImage>* image);
// The same on size bytes at data, which the caller keeps alive and
// unchanged while the image is open.
Status OpenImageMemory(const void* data, size_t size, int load, std::unique_ptr<CExifImage>* image);

// OpenImage, failing as ERR_NOT_JPEG when path is an image of another
// container: for JPEG-only operations that take a path.
Status OpenJpegImage(const char* path, int load, std::unique_ptr<CExifImage>* image);
// The same for an image of any container (CExifImage::OpenAny).
Status OpenAnyImage(const char* path, int load, std::unique_ptr<CExifImage>* image);
Status OpenAnyImageMemory(const void* data, size_t size, int load, std::unique_ptr<CExifImage>* image);
// The same on a source the image takes; a source not taken (the image could
// not be made) is destroyed before the return.
Status OpenAnyImageSource(std::unique_ptr<ByteSource> source, int load, std::unique_ptr<CExifImage>* image);

// Hides (enable 0) or restores (enable 1) the thumbnail of the file at path.
// The file is held for exclusive access from the open to the close, so no
// other handle or process can read or write it in between. A close that
// fails after the tag was written is a failure: the change may not be on
// disk. An image of another container is refused as ERR_NOT_JPEG.
Status EnableThumbnail(const char* path, BOOL enable);

}  // namespace tsk

#endif  // TSK_TIFF_EXIF_IMAGE_H
