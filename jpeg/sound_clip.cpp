#include "jpeg/sound_clip.h"

#include "base/errors.h"
#include "jpeg/block_copy.h"
#include "jpeg/fpxr_header.h"
#include "jpeg/range_read.h"

namespace {

// 1 when the record at pos was read; 0 without a report when the image ended
// inside it, and with ERR_FILE_IO when the read failed.
BOOL ReadRecord(CJpegSegHeader& record, tsk::ByteSource& source, uint64_t pos) {
  const tsk::ReadStatus status = record.Read(source, pos);
  if (status == tsk::ReadStatus::kError) return tsk::ReportError(ERR_FILE_IO);
  return status == tsk::ReadStatus::kOk;
}

}  // namespace

BOOL LocateClip(CExifFile& file, uint64_t* offset, uint64_t* n) {
  tsk::ByteSource& source = file.Source();
  // The contents list is the first APP2 segment after the Exif block that is
  // not part of an ICC profile; APP1 segments (XMP) on the way are passed
  // over too. It must be a FlashPix one of type 1. The walk goes no further
  // than that segment.
  CFpxrListHeader list;
  uint64_t pos = 0;
  for (size_t i = file.ExifSegment() + 1;; ++i) {
    const SEGMENT_INFO* segment = file.Segment(i);
    if (!segment) return 0;
    if (segment->app != 2) continue;
    pos = static_cast<uint64_t>(segment->pos);
    if (!ReadRecord(list, source, pos)) return 0;
    if (!list.IsIccProfile()) break;
  }
  if (!list.IsFlashPix() || list.type != CFpxrHeader::kContentsList || list.count <= 2) return 0;
  pos = list.Next(pos);

  CFpxrStreamHeader stream;
  bool found = false;
  // Every step moves forward by at least 2 bytes and there are at most
  // 65535 of them, so the walk ends on every input.
  for (unsigned i = 0; i < list.count && !found; ++i) {
    if (!ReadRecord(stream, source, pos)) return 0;
    if (!stream.IsMarker() || stream.AppNumber() != 2 || stream.type != CFpxrHeader::kStreamData) return 0;
    if (stream.HasRiffTag())
      found = true;
    else
      pos = stream.Next(pos);
  }
  if (!found) return 0;
  // The size field counts the bytes after itself; in 64 bits the 8 bytes of
  // tag and size cannot wrap a size near 4 GiB around to a few bytes.
  *n = uint64_t{stream.RiffSize()} + 8;
  *offset = pos + CFpxrStreamHeader::kRiffTagOffset;
  return 1;
}

BOOL FindClip(CExifFile& file, const char* outputPath) {
  uint64_t offset, n;
  if (!LocateClip(file, &offset, &n)) return 0;
  if (!outputPath) return 1;
  return tsk::CopyToFile(file.Source(), offset, n, outputPath);
}

BOOL ReadClip(CExifFile& file, void* buffer, size_t size, size_t* length) {
  uint64_t offset, n;
  if (!LocateClip(file, &offset, &n)) return 0;
  return tsk::CopyToMemory(file.Source(), offset, n, buffer, size, length);
}
