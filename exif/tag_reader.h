// Any tag of a loaded handle, by directory and tag number, decoded by its
// stored type. Values are read through the TIFF stream with its range
// checks; only the bytes of the value asked for are read. Nothing here
// reports: each call returns its status (a quiet failure for a value that
// is simply not there) for the export to report.
#ifndef TSK_EXIF_TAG_READER_H
#define TSK_EXIF_TAG_READER_H

#include <cstdint>
#include <string>

#include "base/status.h"
#include "tiff/exif_image.h"

namespace tsk {

// The directories a tag can be asked for in (the TSK_DIR_ numbers).
enum TagDirectory : int { kDirIfd0 = 0, kDirIfd1 = 1, kDirExif = 2, kDirGps = 3, kDirInterop = 4 };

// The first entry with tag in directory (read on first use), or null with
// *failure saying why (see CTiffReader::Find): quiet for an unknown
// directory or a tag that is not there, the failure of the directory's
// read on demand otherwise.
const TIFF_ENTRY* FindTag(CExifImage& file, int directory, uint16_t tag, Status* failure);

// n bytes of entry's value starting at byte offset within it, in file byte
// order. The whole value must lie inside the file (ERR_FILE_IO when it does
// not, and for a failed read); a value of 4 bytes or fewer comes from the
// entry itself. A range past the value's end is a quiet failure.
Status ReadValueBytes(CExifImage& file, const TIFF_ENTRY& entry, uint64_t offset, uint32_t n, uint8_t* out);

// One element of a numeric value, decoded from the file's byte order.
// kind tells which of the outputs holds it. A quiet failure for an index
// past the count or a type that is not numeric; the read's failure, as
// ReadValueBytes'.
struct TagNumber {
  enum Kind { kInteger, kRational, kReal } kind = kInteger;
  int64_t integer = 0;                // kInteger
  int64_t numerator = 0, denominator = 0;  // kRational
  double real = 0;                    // kReal
};
Status ReadTagNumber(CExifImage& file, const TIFF_ENTRY& entry, uint32_t index, TagNumber& out);

// The whole value as bytes, or an ASCII value up to its first zero byte (a
// quiet failure for another type). A value longer than any TIFF value, or
// outside the file, is ERR_FILE_IO; memory refused for it is ERR_MEMORY.
Status ReadTagBytes(CExifImage& file, const TIFF_ENTRY& entry, std::string& out);
Status ReadTagText(CExifImage& file, const TIFF_ENTRY& entry, std::string& out);

}  // namespace tsk

#endif  // TSK_EXIF_TAG_READER_H
