// The sound clip that FlashPix extension APP2 segments can carry: a contents
// list segment followed by stream-data segments, one of which holds a whole
// RIFF (WAVE) file.
#ifndef TSK_JPEG_SOUND_CLIP_H
#define TSK_JPEG_SOUND_CLIP_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/status.h"
#include "jpeg/exif_file.h"
#include "jpeg/spliced_source.h"

// Looks for the clip and, when outputPath is not null, copies the whole RIFF
// file (its size field + 8 bytes from the "RIFF" tag on, in as many
// stream-data segments as it takes, without their headers) to outputPath.
//
// The contents list is the first APP2 segment after the Exif APP1 segment
// that is not part of an ICC profile (ICC profile segments before or
// between, and APP1 segments between, are passed over); it must carry the
// FlashPix identifier "FPXR" and type 1 and have more than 2 entries. The segments right after it, at most as many as the list has
// entries, must be APP2 stream-data segments (type 2) until one holds "RIFF"
// 45 bytes after its marker. Any other layout, or the image ending
// inside one of these records, is no clip: a quiet failure. A file error
// while walking is ERR_FILE_IO. With outputPath null, success means the clip
// is there (the segments after the tag are not read); otherwise that it was
// written. A clip whose bytes end (with the image, or with the segments
// that continue its stream) before its RIFF size says is ERR_FILE_IO with
// a message, before the output is created: never padded. For the failures
// of the copy itself see tsk::CopyToFile.
tsk::Status FindClip(CExifFile& file, const char* outputPath);

// Where the clip's RIFF file lies in the image: the pieces, in order, that
// make it up, which add up to its RIFF size + 8. Absence and faults as for
// FindClip with an output; memory for the list refused is ERR_MEMORY.
tsk::Status LocateClip(CExifFile& file, std::vector<tsk::SourcePiece>* pieces);

// The clip's bytes into a caller's buffer: *length receives the RIFF file's
// length and at most size bytes are copied (see tsk::CopyToMemory).
tsk::Status ReadClip(CExifFile& file, void* buffer, size_t size, size_t* length);

#endif  // TSK_JPEG_SOUND_CLIP_H
