#include "jpeg/image_end.h"

#include <memory>

#include "base/errors.h"
#include "jpeg/exif_file.h"
#include "jpeg/seg_header.h"
#include "platform/cfile.h"
#include "platform/env.h"

namespace tsk {
namespace {

// Bytes read at a time when the marker is not at the very end.
constexpr uint64_t kSearchBlock = 64 * 1024;

// Most steps of the walk in JpegFileComplete: far more segments and fill
// bytes than any image has, so a file of 0xFF bytes ends the walk early.
constexpr int kMaxWalkSteps = 1 << 16;

}  // namespace

Status ImageEndFollows(ByteSource& source, uint64_t dataStart, bool* complete) {
  *complete = false;
  uint64_t length = 0;
  if (!source.Length(&length)) return Status::Error(ERR_FILE_IO);
  if (length < dataStart || length - dataStart < 2) return Status::Ok();
  uint8_t last[2];
  if (source.ReadAt(length - 2, last, 2) != ReadStatus::kOk) return Status::Error(ERR_FILE_IO);
  if (last[0] == 0xFF && last[1] == 0xD9) {
    *complete = true;
    return Status::Ok();
  }
  std::unique_ptr<uint8_t[]> block;
  try {
    block = NewArray<uint8_t>(static_cast<size_t>(kSearchBlock));
  } catch (const CException&) {
    return Status::Error(ERR_MEMORY);
  }
  uint64_t end = length;  // the search covers [dataStart, end)
  while (end - dataStart >= 2) {
    const uint64_t from = end - dataStart > kSearchBlock ? end - kSearchBlock : dataStart;
    const size_t n = static_cast<size_t>(end - from);
    if (source.ReadAt(from, block.get(), n) != ReadStatus::kOk) return Status::Error(ERR_FILE_IO);
    for (size_t i = n - 1; i > 0; --i)
      if (block[i - 1] == 0xFF && block[i] == 0xD9) {
        *complete = true;
        return Status::Ok();
      }
    end = from + 1;  // the next block overlaps by one byte: a pair across the boundary
  }
  return Status::Ok();
}

Status JpegComplete(ByteSource& source, bool* complete) {
  *complete = false;
  if (Status s = ReadStartOfImage(source); !s) return s;
  ReadStatus status;
  // The walk of CExifFile: segment by segment, over fill bytes, until a
  // byte that starts no marker (the compressed data).
  uint64_t pos = 2;
  CJpegSegHeader header;
  for (int step = 0; step < kMaxWalkSteps; ++step) {
    status = header.Read(source, pos);
    if (status == ReadStatus::kError) return Status::Error(ERR_FILE_IO);
    if (status == ReadStatus::kShort) return Status::Ok();  // ended inside a segment's header
    if (!header.IsMarker()) break;
    pos = header.marker[1] == 0xFF ? pos + 1 : header.Next(pos);
  }
  return ImageEndFollows(source, pos, complete);
}

Status JpegFileComplete(const char* path, bool* complete) {
  *complete = false;
  CFile file;
  int err = 0;
  if (!file.Open(path, CFile::modeRead, &err)) return Status::OsError(ERR_FILE_IO, err);
  FileSource source(file);
  source.Resync();
  Status found = JpegComplete(source, complete);
  source.Resync();
  return found;
}

}  // namespace tsk

tsk::Status CExifFile::ImageDataComplete(bool* complete) {
  *complete = false;
  const tsk::ReadStatus walk = WalkUntil(SIZE_MAX - 1);
  if (walk == tsk::ReadStatus::kError) return tsk::Status::Error(ERR_FILE_IO);
  if (walk == tsk::ReadStatus::kShort || m_walkShort) return tsk::Status::Ok();
  // The compressed data start where the walk ended; an end-of-image marker
  // before that (a thumbnail's, inside the Exif segment) does not count.
  return tsk::ImageEndFollows(*m_source, m_walkPos, complete);
}
