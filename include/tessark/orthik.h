// orthik: lossless JPEG transforms.
//
// Every transform moves the DCT coefficients of the source; no pixel is
// decoded or re-encoded, so quality is never lost. Where the image's width or
// height is not a multiple of the MCU (the block of 8 or 16 pixels that the
// coefficients come in), the partial MCUs at the edge that the operation
// would move to the top or left are trimmed away, as `jpegtran -trim` does,
// so the result never carries a wrongly transformed edge strip; a flip or
// rotation can therefore make the image a few pixels smaller. An image less
// than one MCU wide or high cannot be trimmed that way and is refused. A
// progressive source gives a progressive result.
//
// All markers of the source (Exif, thumbnail, ICC profile, comments, ...)
// are copied into the destination unchanged: every APPn and COM segment
// before the first scan, byte for byte and in its order, placed right after
// SOI. (The Exif block is not edited, so its pixel dimensions and
// orientation tags describe the source.) Bytes after the end-of-image marker
// are not carried over.
//
// A source must be read without any error or warning: a truncated or
// damaged file, or one whose coefficients could not be written again, is
// refused rather than transformed with the damage filled in. Sources larger
// than 1 GiB are refused.
//
// The destination is written to a temporary file in its own directory and
// renamed into place only when it is complete: on any failure no destination
// is left behind, and an existing destination keeps its bytes. A destination
// that is replaced keeps its permission bits. The destination may be the
// source itself; the source is otherwise never written. A source or an
// existing destination that another open of this system holds (its opens
// are exclusive) makes the operation fail.
//
// Each function returns 1 on success and 0 on failure, and reports nothing
// else. The functions keep no state and may be called from several threads.
#ifndef TESSARK_ORTHIK_H
#define TESSARK_ORTHIK_H

#if defined(ORTHIK_BUILDING_LIBRARY)
#define ORTHIK_API __attribute__((visibility("default")))
#else
#define ORTHIK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Image facts that OrthikGetInfo fills in when info is not null.
typedef struct ORTHIK_INFO {
  int width;
  int height;
  int components;   // 1 (grey), 3 (colour) or 4 (CMYK or YCCK)
  int subsampling;  // TurboJPEG's TJSAMP_* value
  int mcuWidth;     // MCU size in pixels
  int mcuHeight;
  int progressive;  // 1 for a progressive JPEG
  int reserved;
} ORTHIK_INFO;  // 32 bytes

// Extra facts, reserved for later use; zero-filled.
typedef struct ORTHIK_EXTRA {
  int reserved[5];
} ORTHIK_EXTRA;  // 20 bytes

// 1 when source is a JPEG file that the transforms below can process: a file
// it accepts transforms successfully (barring I/O failures and lack of
// memory) with every operation, and a file it refuses makes every operation
// fail. It reads the whole file, as a transform does. On success fills info
// and zero-fills extra where they are not null; on failure leaves both
// untouched. flags must be 0, else the result is 0.
ORTHIK_API int OrthikGetInfo(const char* source, ORTHIK_INFO* info, ORTHIK_EXTRA* extra, int flags);
// Mirror left to right.
ORTHIK_API int OrthikHFlip(const char* source, const char* destination);
// Mirror top to bottom.
ORTHIK_API int OrthikVFlip(const char* source, const char* destination);
// Rotate clockwise by angle degrees: 90, 180 or 270; any other angle fails.
ORTHIK_API int OrthikRotate(const char* source, const char* destination, int angle);

#ifdef __cplusplus
}
#endif

#endif  // TESSARK_ORTHIK_H
