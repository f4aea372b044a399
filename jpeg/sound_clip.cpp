#include "jpeg/sound_clip.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/status.h"
#include "jpeg/block_copy.h"
#include "jpeg/fpxr_header.h"
#include "jpeg/range_read.h"
#include "jpeg/spliced_source.h"

namespace {

// Success when the record at pos was read; a quiet failure when the image
// ended inside it, ERR_FILE_IO when the read failed.
tsk::Status ReadRecord(CJpegSegHeader& record, tsk::ByteSource& source, uint64_t pos) {
  const tsk::ReadStatus status = record.Read(source, pos);
  if (status == tsk::ReadStatus::kError) return tsk::Status::Error(ERR_FILE_IO);
  return status == tsk::ReadStatus::kOk ? tsk::Status::Ok() : tsk::Status::Quiet();
}

}  // namespace

namespace {

// Finds the stream-data segment whose data
// hold the "RIFF" tag; *segment receives its position and *record its head.
tsk::Status FindRiffSegment(CExifFile& file, uint64_t* segment, CFpxrStreamHeader* record) {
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

  CFpxrStreamHeader& stream = *record;
  // Every step moves forward by at least 2 bytes and there are at most
  // 65535 of them, so the walk ends on every input.
  for (unsigned i = 0; i < list.count; ++i) {
    if (Status s = ReadRecord(stream, source, pos); !s) return s;
    if (!stream.IsMarker() || stream.AppNumber() != 2 || stream.type != CFpxrHeader::kStreamData)
      return Status::Quiet();
    if (stream.HasRiffTag()) {
      *segment = pos;
      return Status::Ok();
    }
    pos = stream.Next(pos);
  }
  return Status::Quiet();
}

uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Bytes of a stream-data segment before its data: marker, length, the
// FlashPix header, the stream index and the 32-bit offset within the stream.
constexpr uint64_t kStreamDataStart = 17;

}  // namespace

// The RIFF file starts in the segment that holds its tag and goes on, when
// its size says so, in the data of the stream-data segments that follow
// with the same stream index, each carrying the offset at which its data
// continue the stream. Their headers are not part of the clip. Segments of
// other streams in between are passed over; anything else, a segment whose
// offset leaves a gap or goes back, or the end of the file ends the walk,
// and a clip that is not whole by then is refused rather than padded.
tsk::Status LocateClip(CExifFile& file, std::vector<tsk::SourcePiece>* pieces) {
  using tsk::Status;
  uint64_t pos = 0;
  CFpxrStreamHeader first;
  if (Status s = FindRiffSegment(file, &pos, &first); !s) return s;
  // The size field counts the bytes after itself; in 64 bits the 8 bytes of
  // tag and size cannot wrap a size near 4 GiB around to a few bytes.
  const uint64_t n = uint64_t{first.RiffSize()} + 8;
  const uint64_t tag = pos + CFpxrStreamHeader::kRiffTagOffset;
  // No piece reaches past the end of the image, whatever a length says.
  uint64_t fileLength = 0;
  if (!file.Source().Length(&fileLength)) return Status::Error(ERR_FILE_IO);
  uint64_t end = std::min(first.Next(pos), fileLength);
  // A segment shorter than its own record holds no clip bytes past the
  // record: those lie in whatever follows.
  uint64_t have = end > tag ? end - tag : 0;
  try {
    pieces->clear();
    if (have >= n) {
      pieces->push_back({tag, n});
      return Status::Ok();
    }
    if (have) pieces->push_back({tag, have});
    tsk::ByteSource& source = file.Source();
    const uint16_t index = first.count;
    uint64_t streamAt = uint64_t{Be32(first.data)} + (end > pos + kStreamDataStart ? end - pos - kStreamDataStart : 0);
    while (have < n) {
      pos = end;
      CFpxrListHeader next;
      uint8_t offset[4];
      if (next.Read(source, pos) != tsk::ReadStatus::kOk || !next.IsMarker() || next.AppNumber() != 2 ||
          !next.IsFlashPix() || next.type != CFpxrHeader::kStreamData || next.Length() + 2 < kStreamDataStart ||
          source.ReadAt(pos + CFpxrListHeader().Size(), offset, 4) != tsk::ReadStatus::kOk)
        break;
      end = std::min(next.Next(pos), fileLength);
      if (end < pos + kStreamDataStart) break;
      if (next.count != index) continue;  // another stream's data
      if (Be32(offset) != streamAt) break;
      const uint64_t size = std::min(end - pos - kStreamDataStart, n - have);
      if (size) pieces->push_back({pos + kStreamDataStart, size});
      have += size;
      streamAt += end - pos - kStreamDataStart;
    }
  } catch (const std::bad_alloc&) {
    return Status::Error(ERR_MEMORY);
  }
  if (have < n) return Status::Message("the sound clip ends before the size its RIFF header gives", ERR_FILE_IO);
  return Status::Ok();
}

tsk::Status FindClip(CExifFile& file, const char* outputPath) {
  if (!outputPath) {
    uint64_t pos;
    CFpxrStreamHeader record;
    return FindRiffSegment(file, &pos, &record);
  }
  std::vector<tsk::SourcePiece> pieces;
  if (tsk::Status s = LocateClip(file, &pieces); !s) return s;
  tsk::SplicedSource clip(file.Source(), std::move(pieces));
  uint64_t n = 0;
  clip.Length(&n);
  return tsk::CopyToFile(clip, 0, n, outputPath);
}

tsk::Status ReadClip(CExifFile& file, void* buffer, size_t size, size_t* length) {
  std::vector<tsk::SourcePiece> pieces;
  if (tsk::Status s = LocateClip(file, &pieces); !s) return s;
  tsk::SplicedSource clip(file.Source(), std::move(pieces));
  uint64_t n = 0;
  clip.Length(&n);
  return tsk::CopyToMemory(clip, 0, n, buffer, size, length);
}
