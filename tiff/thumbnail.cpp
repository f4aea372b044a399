// The DCF thumbnail that IFD1 points to: detection, extraction, and hiding or
// restoring it by renaming its pointer tag in place.
#include "frame/errors.h"
#include "jpeg/block_copy.h"
#include "jpeg/exif_file.h"
#include "tessark/tessark.h"
#include "tiff/tiff_reader.h"

namespace {
constexpr uint16_t kTagThumbnailOffset = 513;  // JPEGInterchangeFormat
constexpr uint16_t kTagThumbnailLength = 514;  // JPEGInterchangeFormatLength
constexpr uint16_t kTagHiddenThumbnail = 10;   // what a hidden pointer is renamed to

CExifFile& FileOf(void* handle) { return *static_cast<CExifFile*>(handle); }
}  // namespace

// The copy refuses a run that does not lie inside the file before it
// touches the output.
BOOL CTiffReader::WriteRange(uint32_t offset, uint32_t length, const char* path) {
  if (!m_stream.Seek(offset, 0)) return 0;
  return tsk::CopyToFile(*m_stream.File(), length, path);
}

BOOL CExifFile::SwitchThumbnail(BOOL enable) {
  if (m_reader.DirectoryCount() < 2) return 1;  // nothing to switch
  CTiffIfd* ifd1 = m_reader.Directory(1);
  if (!ifd1) return 0;
  uint16_t newTag = enable ? kTagThumbnailOffset : kTagHiddenThumbnail;
  const uint16_t oldTag = enable ? kTagHiddenThumbnail : kTagThumbnailOffset;
  const int position = ifd1->PositionOf(oldTag);
  if (position == -1) return 1;  // already in the requested state: nothing is written
  if (!m_reader.SeekToDirectory(1)) return 0;
  if (!m_reader.m_stream.Seek(position, 1)) return 0;
  if (!m_reader.m_stream.IsLittleEndian()) Swap2(&newTag);
  try {
    // Exactly the entry's two tag bytes change; type, count and value stay.
    m_file.Write(&newTag, 2);
  } catch (const CException&) {
    return tsk::ReportError(ERR_FILE_IO);
  }
  return 1;
}

int tskExifHasDCFThumb(void* handle) {
  CExifReader& r = FileOf(handle).Reader();
  return r.DirectoryCount() >= 2 && r.Find(kTagThumbnailOffset, 1) ? 1 : 0;
}

int tskExifGetDCFThumb(void* handle, const char* path) {
  CExifReader& r = FileOf(handle).Reader();
  if (r.DirectoryCount() < 2) return 0;
  const TIFF_ENTRY* offset = r.Find(kTagThumbnailOffset, 1);
  const TIFF_ENTRY* length = r.Find(kTagThumbnailLength, 1);
  // A missing tag is a fault of the file; an IFD1 that could not be read
  // has been reported already.
  if (!offset || !length) return r.Directory(1)->IsRead() ? tsk::ReportError(ERR_FILE_IO) : 0;
  return r.WriteRange(offset->value, length->value, path);
}

// The file is held for exclusive access from the open to the close, so no
// other handle or process can read or write it in between. A close that
// fails after the tag was written is a failure: the change may not be on
// disk.
int tskEnableDCFThumb(const char* path, int enable) {
  CExifFile file;
  if (!file.Open(path, FALSE)) return 0;
  if (!file.LoadData()) return 0;
  const BOOL result = file.SwitchThumbnail(enable);
  if (!file.Close()) return 0;
  return result;
}
