#include "jpeg/sound_clip.h"

#include "base/errors.h"
#include "base/status.h"
#include "jpeg/block_copy.h"
#include "jpeg/fpxr_header.h"
#include "jpeg/range_read.h"

namespace {

// Success when the record at pos was read; a quiet failure when the image
// ended inside it, ERR_FILE_IO when the read failed.
tsk::Status ReadRecord(CJpegSegHeader& record, tsk::ByteSource& source, uint64_t pos) {
  const tsk::ReadStatus status = record.Read(source, pos);
  if (status == tsk::ReadStatus::kError) return tsk::Status::Error(ERR_FILE_IO);
  return status == tsk::ReadStatus::kOk ? tsk::Status::Ok() : tsk::Status::Quiet();
}

}  // namespace

tsk::Status LocateClip(CExifFile& file, uint64_t* offset, uint64_t* n) {
  tsk::ByteSource& source = file.Source();
  // The contents list is the first APP2 segment after the Exif block that is
  // not part of an ICC profile; APP1 segments (XMP) on the way are passed
  // over too. It must be a FlashPix one of type 1. The walk goes no further
  // than that segment.
  using tsk::Status;
  CFpxrListHeader list;
  uint64_t pos = 0;
  for (size_t i = file.ExifSegment() + 1;; ++i) {
    const SEGMENT_INFO* segment = nullptr;
    if (Status s = file.Segment(i, &segment); !s) return s;
    if (!segment) return Status::Quiet();
    if (segment->app != 2) continue;
    pos = static_cast<uint64_t>(segment->pos);
    if (Status s = ReadRecord(list, source, pos); !s) return s;
    if (!list.IsIccProfile()) break;
  }
  if (!list.IsFlashPix() || list.type != CFpxrHeader::kContentsList || list.count <= 2) return Status::Quiet();
  pos = list.Next(pos);

  CFpxrStreamHeader stream;
  bool found = false;
  // Every step moves forward by at least 2 bytes and there are at most
  // 65535 of them, so the walk ends on every input.
  for (unsigned i = 0; i < list.count && !found; ++i) {
    if (Status s = ReadRecord(stream, source, pos); !s) return s;
    if (!stream.IsMarker() || stream.AppNumber() != 2 || stream.type != CFpxrHeader::kStreamData)
      return Status::Quiet();
    if (stream.HasRiffTag())
      found = true;
    else
      pos = stream.Next(pos);
  }
  if (!found) return Status::Quiet();
  // The size field counts the bytes after itself; in 64 bits the 8 bytes of
  // tag and size cannot wrap a size near 4 GiB around to a few bytes.
  *n = uint64_t{stream.RiffSize()} + 8;
  *offset = pos + CFpxrStreamHeader::kRiffTagOffset;
  return Status::Ok();
}

tsk::Status FindClip(CExifFile& file, const char* outputPath) {
  uint64_t offset, n;
  if (tsk::Status s = LocateClip(file, &offset, &n); !s) return s;
  if (!outputPath) return tsk::Status::Ok();
  return tsk::CopyToFile(file.Source(), offset, n, outputPath);
}

tsk::Status ReadClip(CExifFile& file, void* buffer, size_t size, size_t* length) {
  uint64_t offset, n;
  if (tsk::Status s = LocateClip(file, &offset, &n); !s) return s;
  return tsk::CopyToMemory(file.Source(), offset, n, buffer, size, length);
}
