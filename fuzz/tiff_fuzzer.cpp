// The segment walk and the TIFF structure on their own, through the
// library's internal classes: every directory the load reads, and the value
// of every entry in it fetched, not only the tags the queries ask for.
//
// Checks the structural promises: the segment list is capped and points
// inside the file, a load reads no more directory bytes than the file holds
// plus a small allowance, lookups find what the directory holds, a fetched
// value has the size its type and count give, and a repeated load reads the
// same structure again.
#include <cstdint>

#include "fuzz/scratch.h"
#include "tiff/exif_image.h"
#include "tiff/tag_value.h"
#include "tiff/tiff_reader.h"

namespace {

using tsk::fuzz::Check;

void FetchAll(CTiffIfd& dir, CTiffStream& stream) {
  if (!dir.IsRead()) return;
  for (uint16_t i = 0; i < dir.m_count; ++i) {
    const TIFF_ENTRY& e = dir.m_entries[i];
    if (i < 64) {  // every lookup is a scan: a few keep the harness linear
      const TIFF_ENTRY* found = dir.Lookup(e.tag);
      Check(found != nullptr && found->tag == e.tag && found <= &e, "lookup missed an entry the directory holds");
      const int pos = dir.PositionOf(e.tag);
      Check(pos >= 2 && pos <= 2 + 12 * i && (pos - 2) % 12 == 0, "entry position outside the directory");
    }
    CTagValue value(&e);
    if (!value.IsOutOfLine()) continue;
    if (value.Fetch(stream)) {
      Check(value.Data() != nullptr && value.Size() == value.ValueSize(), "fetched value of the wrong size");
    }
  }
}

uint64_t Entries(CExifReader& r) {
  uint64_t n = r.m_exif.m_count + r.m_gps.m_count;
  for (size_t i = 0; i < r.DirectoryCount(); ++i) n += r.Directory(i)->m_count;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tsk::fuzz::ScratchDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = tsk::fuzz::ScratchFile("image.jpg");
  tsk::fuzz::WriteBytes(path, data, size);

  CExifImage file;
  if (!file.Open(path.c_str(), 1)) return 0;
  const SegmentList* segments = nullptr;
  file.Jpeg().Segments(&segments);  // a failed read ends the list where it stands
  Check(!segments->empty() && segments->size() <= CExifFile::kMaxSegments, "segment list size");
  for (const SEGMENT_INFO& s : *segments) {
    Check(s.app == 1 || s.app == 2, "a segment other than APP1/APP2 was recorded");
    Check(s.pos >= 2 && static_cast<uint64_t>(s.pos) + 4 <= size, "a recorded segment lies outside the file");
  }

  CExifReader& r = file.Reader();
  const bool loaded = file.LoadData().ok();
  // Directories of one load are charged against the file's length plus a
  // small allowance; nothing beyond that is ever read into memory.
  Check(Entries(r) * sizeof(TIFF_ENTRY) <= size + CTiffStream::kBudgetSlack, "directories larger than the file");
  const size_t dirs = r.DirectoryCount();
  const uint64_t entries = Entries(r);

  for (size_t i = 0; i < dirs; ++i) FetchAll(*r.Directory(i), r.m_stream);
  FetchAll(r.m_exif, r.m_stream);
  FetchAll(r.m_gps, r.m_stream);
  for (uint16_t tag : {271, 272, 513, 514, 10, 34665, 34853}) {
    r.Find(tag, 0);
    r.Find(tag, 1);
    r.Find(tag, dirs + 1);
  }
  for (uint16_t tag : {33434, 33437, 36867, 37377, 37378, 37380, 37385, 37386, 40962, 40963}) r.FindExif(tag);

  if (loaded) {
    Check(file.LoadData().ok(), "a second load of a file that loaded failed");
    Check(r.DirectoryCount() == dirs && Entries(r) == entries, "a second load read a different structure");
  } else {
    file.LoadData();
  }
  Check(file.Close().ok(), "closing a handle's file failed");
  return 0;
}
