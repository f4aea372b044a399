#include "jpeg/sound_clip.h"

#include "base/errors.h"
#include "jpeg/block_copy.h"
#include "jpeg/fpxr_header.h"

BOOL FindClip(CExifFile& file, const char* outputPath) {
  const std::vector<SEGMENT_INFO>& segments = file.Segments();
  if (segments.size() < 2 || segments[1].app != 2) return 0;
  if (!file.SafeSeek(segments[1].pos, CFile::begin)) return 0;

  CFile& f = file.File();
  CFpxrStreamHeader stream;
  // The size field counts the bytes after itself; in 64 bits the 8 bytes of
  // tag and size cannot wrap a size near 4 GiB around to a few bytes.
  uint64_t n = 0;
  try {
    CFpxrListHeader list;
    if (!list.Read(f)) return 0;
    if (list.type != CFpxrHeader::kContentsList || list.count <= 2) return 0;
    list.SkipToNext(f);

    bool found = false;
    // Every step moves forward by at least 2 bytes and there are at most
    // 65535 of them, so the walk ends on every input.
    for (unsigned i = 0; i < list.count && !found; ++i) {
      if (!stream.Read(f)) return 0;
      if (!stream.IsMarker() || stream.AppNumber() != 2 || stream.type != CFpxrHeader::kStreamData) return 0;
      if (stream.HasRiffTag())
        found = true;
      else
        stream.SkipToNext(f);
    }
    if (!found) return 0;
    if (!outputPath) return 1;
    f.Seek(CFpxrStreamHeader::kRiffTagOffset - stream.Size(), CFile::current);
    n = uint64_t{stream.RiffSize()} + 8;
  } catch (const CException&) {
    return tsk::ReportError(ERR_FILE_IO);
  }
  return tsk::CopyToFile(f, n, outputPath);
}
