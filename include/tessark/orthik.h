// orthik: lossless JPEG transforms.
//
// Every transform moves the DCT coefficients of the source; no pixel is
// decoded or re-encoded, so quality is never lost. Where the image's width or
// height is not a multiple of the MCU (the block of 8 or 16 pixels that the
// coefficients come in), the partial MCUs at the edge that the operation
// would move to the top or left are trimmed away, as `jpegtran -trim` does,
// so the result never carries a wrongly transformed edge strip; a flip or
// rotation can therefore make the image a few pixels smaller. An operation
// that would have to trim an image less than one MCU wide (or high) in the
// direction it trims is refused; one that trims nothing (a transpose, a
// vertical flip of a narrow image) is done. A progressive source gives a
// progressive result.
//
// All markers of the source (Exif, thumbnail, ICC profile, comments, ...)
// are copied into the destination, unless a request says otherwise: every
// APPn and COM segment before the first scan, byte for byte and in its
// order, placed right after SOI. In the first Exif block, PixelXDimension
// and PixelYDimension are set to the result's size, in place at their
// stored type and byte order; the thumbnail of a JFXX (APP0) segment gets
// the same operation (a JPEG-coded one losslessly, a palette or RGB one
// pixel by pixel; one that cannot be read stays as it was); every other
// byte stays. The bytes after the end-of-image marker (the previews and
// other images that cameras and phones append, indexed by an MPF segment)
// follow the result's end: the JPEG images that the MPF index lists there
// are given the same operation (one that cannot be is carried as it was),
// and the index is rewritten to their new sizes and offsets and the first
// image's new size; everything else there is carried byte for byte. A request to copy only the Exif
// segments, or none, writes nothing after the end.
//
// A source must be read without any error or warning: a truncated or
// damaged file, or one whose coefficients could not be written again, is
// refused rather than transformed with the damage filled in. Sources larger
// than 1 GiB are refused, and so are images whose coefficients would take
// more memory than the limit (1 GiB; the environment variable
// TESSARK_TRANSFORM_LIMIT_MB, or a request, sets another), which is checked
// from the frame header before anything large is allocated.
//
// The destination is written to a temporary file in its own directory and
// renamed into place only when it is complete: on any failure no destination
// is left behind, and an existing destination keeps its bytes. A destination
// that is replaced keeps its permission bits. The destination may be the
// source itself; the source is otherwise never written. A source or an
// existing destination that another open of this system holds (its opens
// are exclusive) makes the operation fail.
//
// The functions keep no state and may be called from several threads.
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

// 1 when source is a JPEG file that the transforms can process: a file it
// accepts transforms successfully (barring I/O failures, lack of memory, and
// an image less than one MCU wide or high where an operation must trim) with
// every operation, and a file it refuses makes every operation fail. It
// reads the whole file, as a transform does. On success fills info
// and zero-fills extra where they are not null; on failure leaves both
// untouched. flags must be 0, else the result is 0.
ORTHIK_API int OrthikGetInfo(const char* source, ORTHIK_INFO* info, ORTHIK_EXTRA* extra, int flags);
// The one-call form of every operation below, with the reason of a failure.
// Returns 1 on success and 0 on failure; fills *result (when not null)
// either way.
enum {
  ORTHIK_OP_HFLIP = 1,       // mirror left to right
  ORTHIK_OP_VFLIP = 2,       // mirror top to bottom
  ORTHIK_OP_ROTATE90 = 3,    // clockwise
  ORTHIK_OP_ROTATE180 = 4,
  ORTHIK_OP_ROTATE270 = 5,
  ORTHIK_OP_TRANSPOSE = 6,   // mirror about the top-left to bottom-right diagonal
  ORTHIK_OP_TRANSVERSE = 7,  // mirror about the other diagonal
  // The operation that the source's Exif Orientation asks for, with
  // Orientation then set to 1 and the IFD1 thumbnail transformed the same
  // way (hidden when it cannot be). A thumbnail that is not whole MCUs in
  // a direction the operation trims is decoded, turned and encoded again
  // (at the quality that keeps its size closest to the old one), so that
  // it keeps its whole view at its turned size; a JPEG thumbnail of whole
  // MCUs there is moved losslessly. A source with Orientation 1 or none
  // (or an ORTHIK_SHOWN operation that leaves pixels and Orientation as
  // they are) is copied unchanged after a check of its markers and frame
  // only: its scans are not decoded, so damaged image data do not stop it;
  // nothing is written when the destination is the source itself.
  ORTHIK_OP_AUTO = 8,
};
enum {
  ORTHIK_COPY_ALL = 0,   // every APPn and COM segment of the source
  ORTHIK_COPY_EXIF = 1,  // the Exif APP1 segments only
  ORTHIK_COPY_NONE = 2,  // none (the encoder writes its own JFIF or Adobe segment)
};
enum {
  ORTHIK_PERFECT = 1,         // fail with ORTHIK_ERR_NOT_EXACT rather than trim
  ORTHIK_HIDE_THUMBNAIL = 2,  // hide the result's IFD1 thumbnail (as tag 10, not 513)
  // The operation acts on the picture a viewer shows (the pixels with the
  // source's Exif Orientation applied), not on the stored pixels: the
  // pixels are given the operation composed with the Orientation, so that
  // the result's shown picture is the source's shown picture transformed.
  // The result's Orientation is 1 (its pixels upright, so that viewers that
  // ignore the tag show it right too), and the IFD1 thumbnail is given the
  // same pixel operation (hidden when it cannot be; ORTHIK_HIDE_THUMBNAIL
  // does not apply). ORTHIK_OP_AUTO is the identity operation of this form.
  ORTHIK_SHOWN = 4,
  // With ORTHIK_SHOWN: the Orientation stays as it is, and the pixels are
  // given the operation that, under that Orientation, shows the asked one.
  // With ORTHIK_OP_AUTO nothing is to be done. With ORTHIK_COPY_NONE there
  // is no tag to keep, and the pixels come out upright as without it.
  ORTHIK_KEEP_ORIENTATION = 8,
};
enum {
  ORTHIK_OK = 0,
  ORTHIK_ERR_NOT_JPEG = 1,      // not a JPEG file that can be read without damage
  ORTHIK_ERR_TOO_LARGE = 2,     // coefficient memory over the limit: see neededBytes, limitBytes
  ORTHIK_ERR_NO_MEMORY = 3,     // an allocation failed
  ORTHIK_ERR_NOT_EXACT = 4,     // ORTHIK_PERFECT, and partial MCUs would be dropped
  ORTHIK_ERR_TOO_SMALL = 5,     // less than one MCU where partial MCUs must be dropped
  ORTHIK_ERR_READ = 6,          // the source could not be opened or read: see osError
  ORTHIK_ERR_WRITE = 7,         // the destination could not be written: see osError
  ORTHIK_ERR_BAD_ARGUMENT = 8,  // null or empty path, unknown operation, copy or flag
  ORTHIK_ERR_THUMBNAIL = 9,     // a thumbnail to hide or transform lies outside the Exif segment
  ORTHIK_ERR_NO_CODEC = 10,     // TurboJPEG, loaded by the first transform, could not be loaded
  ORTHIK_ERR_TRUNCATED = 11,    // the file ends before its image does (cut short)
};

typedef struct ORTHIK_REQUEST {
  int operation;                 // ORTHIK_OP_*
  int copy;                      // ORTHIK_COPY_*
  int flags;                     // ORTHIK_PERFECT | ORTHIK_HIDE_THUMBNAIL
  unsigned long long memoryLimit;  // bytes of coefficients allowed; 0: the default
} ORTHIK_REQUEST;

typedef struct ORTHIK_RESULT {
  int status;       // ORTHIK_OK or ORTHIK_ERR_*
  int osError;      // errno value for ORTHIK_ERR_READ, when known (EWOULDBLOCK: a
                    // file turned in place that another open holds); for
                    // ORTHIK_ERR_WRITE the destination's reason: an errno
                    // value, or 0x10001 not a regular file, 0x10002 a link
                    // not followed, 0x10003 a file with other hard links,
                    // 0x10004 attributes that could not be carried over
  int width;        // of the image written (0 when none; for
  int height;       // ORTHIK_ERR_NOT_EXACT, what trimming would have made)
  int mcuWidth;     // of the source, once its header was read
  int mcuHeight;
  int sourceWidth;
  int sourceHeight;
  int orientation;  // ORTHIK_OP_AUTO, ORTHIK_SHOWN: the source's Orientation, 0 when none
  int thumbnail;    // 0: left as it was (or none), 1: hidden, 2: transformed
  int written;      // 1 when the destination was written
  int reserved;
  unsigned long long neededBytes;  // coefficient memory the operation needs
  unsigned long long limitBytes;   // the limit it was checked against
} ORTHIK_RESULT;

ORTHIK_API int OrthikTransform(const char* source, const char* destination, const ORTHIK_REQUEST* request,
                               ORTHIK_RESULT* result);

// OrthikGetInfo with the reason of a failure, the coefficient memory
// checked against memoryLimit bytes (0: the default limit, which
// OrthikGetInfo applies). Returns 1 or 0 as OrthikGetInfo does for the same
// limit and fills info likewise. Fills *result (when not null) either way:
// status ORTHIK_OK, or ORTHIK_ERR_READ (with osError), ORTHIK_ERR_NO_MEMORY,
// ORTHIK_ERR_NOT_JPEG, ORTHIK_ERR_TRUNCATED, ORTHIK_ERR_TOO_LARGE (with
// neededBytes and limitBytes), ORTHIK_ERR_NO_CODEC or
// ORTHIK_ERR_BAD_ARGUMENT (a null or empty source); the source's size and
// MCU size once its header was read (width and height too on success);
// written is 0. Nothing is written.
ORTHIK_API int OrthikGetInfoResult(const char* source, unsigned long long memoryLimit, ORTHIK_INFO* info,
                                   ORTHIK_RESULT* result);

// Each of the following returns 1 on success and 0 on failure, and reports
// nothing else.

// Mirror left to right.
ORTHIK_API int OrthikHFlip(const char* source, const char* destination);
// Mirror top to bottom.
ORTHIK_API int OrthikVFlip(const char* source, const char* destination);
// Rotate clockwise by angle degrees: 90, 180 or 270; any other angle fails.
ORTHIK_API int OrthikRotate(const char* source, const char* destination, int angle);
// Mirror about the diagonal from top left to bottom right (rows become
// columns; nothing is trimmed).
ORTHIK_API int OrthikTranspose(const char* source, const char* destination);
// Mirror about the diagonal from top right to bottom left (rotate 270 and
// flip left to right).
ORTHIK_API int OrthikTransverse(const char* source, const char* destination);

#ifdef __cplusplus
}
#endif

#endif  // TESSARK_ORTHIK_H
