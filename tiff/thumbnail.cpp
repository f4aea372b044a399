// The DCF thumbnail that IFD1 points to: detection, extraction, and hiding or
// restoring it by renaming its pointer tag in place.
#include "base/errors.h"
#include "jpeg/block_copy.h"
#include "jpeg/range_read.h"
#include "tiff/exif_image.h"
#include "tiff/tiff_reader.h"

namespace {
constexpr uint16_t kTagThumbnailOffset = 513;  // JPEGInterchangeFormat
constexpr uint16_t kTagThumbnailLength = 514;  // JPEGInterchangeFormatLength
constexpr uint16_t kTagHiddenThumbnail = 10;   // what a hidden pointer is renamed to
}  // namespace

// The copy refuses a run that does not lie inside the file before it
// touches the output.
tsk::Status CTiffReader::WriteRange(uint32_t offset, uint32_t length, const char* path) {
  if (tsk::Status s = m_stream.Seek(offset, 0); !s) return s;
  if (!m_stream.Source()) return tsk::Status::Quiet();
  return tsk::CopyToFile(*m_stream.Source(), m_stream.Position(), length, path);
}

tsk::Status CTiffReader::ReadRange(uint32_t offset, uint32_t length, void* buffer, size_t size, size_t* copied) {
  if (tsk::Status s = m_stream.Seek(offset, 0); !s) return s;
  if (!m_stream.Source()) return tsk::Status::Quiet();
  return tsk::CopyToMemory(*m_stream.Source(), m_stream.Position(), length, buffer, size, copied);
}

tsk::Status CExifImage::SwitchThumbnail(BOOL enable) {
  if (m_reader.DirectoryCount() < 2) return tsk::Status::Ok();  // nothing to switch
  CTiffIfd* ifd1 = m_reader.Directory(1);
  if (!ifd1) return tsk::Status::Quiet();
  uint16_t newTag = enable ? kTagThumbnailOffset : kTagHiddenThumbnail;
  const uint16_t oldTag = enable ? kTagHiddenThumbnail : kTagThumbnailOffset;
  const int position = ifd1->PositionOf(oldTag);
  if (position == -1) return tsk::Status::Ok();  // already in the requested state: nothing is written
  if (tsk::Status s = m_reader.SeekToDirectory(1); !s) return s;
  if (tsk::Status s = m_reader.m_stream.Seek(position, 1); !s) return s;
  if (!m_reader.m_stream.IsLittleEndian()) Swap2(&newTag);
  // Exactly the entry's two tag bytes change; type, count and value stay.
  if (!m_jpeg.Source().WriteAt(m_reader.m_stream.Position(), &newTag, 2)) return tsk::Status::Error(ERR_FILE_IO);
  return tsk::Status::Ok();
}

namespace {

// What the two bytes at the thumbnail's offset tell.
enum class ThumbnailStart { kJpeg, kOther, kUnreadable };

// A thumbnail shorter than the marker (length given and below 2) holds none.
// Bytes past the end of the source are kUnreadable; a read of bytes the
// source holds that fails or comes back short is ERR_FILE_IO.
tsk::Status StartOf(CTiffStream& stream, uint32_t offset, const TIFF_ENTRY* length, ThumbnailStart* start) {
  *start = ThumbnailStart::kOther;
  if (length && length->value < 2) return tsk::Status::Ok();
  uint8_t soi[2];
  *start = ThumbnailStart::kUnreadable;
  if (!stream.Seek(offset, 0) || !stream.Source()) return tsk::Status::Ok();
  tsk::ByteSource& source = *stream.Source();
  uint64_t size = 0;
  if (!source.Length(&size)) return tsk::Status::Error(ERR_FILE_IO);
  if (stream.Position() > size || size - stream.Position() < 2) return tsk::Status::Ok();
  if (source.CopyAt(stream.Position(), soi, 2) != tsk::ReadStatus::kOk) return tsk::Status::Error(ERR_FILE_IO);
  *start = soi[0] == 0xFF && soi[1] == 0xD8 ? ThumbnailStart::kJpeg : ThumbnailStart::kOther;
  return tsk::Status::Ok();
}

}  // namespace

// A length tag of 0 says there is no thumbnail, whatever the offset, and so
// do bytes at the offset that do not begin with a JPEG start-of-image
// marker: a thumbnail offered is JPEG data. In a JPEG file a thumbnail that
// runs past the end of the file is still offered (its copy reports the short
// read); in another container it must lie inside the block.
tsk::Status CExifImage::HasThumbnail() {
  if (m_reader.DirectoryCount() < 2) return tsk::Status::Quiet();
  tsk::Status failure;
  const TIFF_ENTRY* offset = m_reader.Find(kTagThumbnailOffset, 1, &failure);
  if (!offset) return failure;
  const TIFF_ENTRY* length = m_reader.Find(kTagThumbnailLength, 1);
  if (length && length->value == 0) return tsk::Status::Quiet();
  ThumbnailStart start;
  if (tsk::Status s = StartOf(m_reader.m_stream, offset->value, length, &start); !s) return s;
  if (m_container == tsk::Container::kJpeg)
    return start == ThumbnailStart::kOther ? tsk::Status::Quiet() : tsk::Status::Ok();
  // Other containers: only JPEG data inside the block count (a HEIF file's
  // own thumbnails are items of its own, never pointed to from IFD1).
  tsk::ByteSource& block = m_block.Source();
  uint64_t size = 0;
  if (!length || !block.Length(&size) || offset->value > size || length->value > size - offset->value)
    return tsk::Status::Quiet();
  return start == ThumbnailStart::kJpeg ? tsk::Status::Ok() : tsk::Status::Quiet();
}

// The thumbnail's offset and length entries. A missing one is a fault of
// the file, ERR_FILE_IO; IFD1's read failing now is that failure, and a
// read that failed before is a quiet failure (its failure was passed up
// then); no IFD1, a length of 0, or bytes that do not begin with a JPEG
// start-of-image marker, is a quiet failure.
tsk::Status CExifImage::ThumbnailEntries(const TIFF_ENTRY*& offset, const TIFF_ENTRY*& length) {
  CExifReader& r = m_reader;
  if (r.DirectoryCount() < 2) return tsk::Status::Quiet();
  tsk::Status failure;
  offset = r.Find(kTagThumbnailOffset, 1, &failure);
  if (!offset && failure.reports()) return failure;
  length = r.Find(kTagThumbnailLength, 1);
  if (!offset || !length) return r.Directory(1)->IsRead() ? tsk::Status::Error(ERR_FILE_IO) : tsk::Status::Quiet();
  if (length->value == 0) return tsk::Status::Quiet();  // no thumbnail: nothing to copy
  // Bytes that are not JPEG data are no thumbnail either; a run that starts
  // past the end of the file is left to the copy, which reports it.
  ThumbnailStart start;
  if (tsk::Status s = StartOf(r.m_stream, offset->value, length, &start); !s) return s;
  if (start == ThumbnailStart::kOther) return tsk::Status::Quiet();
  return tsk::Status::Ok();
}

tsk::Status CExifImage::WriteThumbnail(const char* path) {
  const TIFF_ENTRY *offset, *length;
  if (tsk::Status s = ThumbnailEntries(offset, length); !s) return s;
  return m_reader.WriteRange(offset->value, length->value, path);
}

tsk::Status CExifImage::ReadThumbnail(void* buffer, size_t size, size_t* copied) {
  const TIFF_ENTRY *offset, *length;
  if (tsk::Status s = ThumbnailEntries(offset, length); !s) return s;
  return m_reader.ReadRange(offset->value, length->value, buffer, size, copied);
}

namespace tsk {

Status EnableThumbnail(const char* path, BOOL enable) {
  CExifImage image;
  if (Status s = image.Open(path, 0); !s)
    return image.Jpeg().OtherContainer() != Container::kUnknown ? Status::NotJpeg() : s;
  if (Status s = image.LoadData(); !s) return s;
  const Status result = image.SwitchThumbnail(enable);
  if (Status s = image.Close(); !s) return result.reports() ? result : s;
  return result;
}

}  // namespace tsk
