/* tessark/extra.h: functions of libtessark beyond the Exif queries of
 * tessark/tessark.h. Plain C declarations (no C++ types), so that any
 * language that can call C can bind them.
 *
 * Conventions are those of tessark.h: a function returns 1 on success and 0
 * on failure; a fault (an unreadable or cut-short value, memory, a bad
 * argument) is reported once to the error service (tessark/neskcomm.h), an
 * expected absence returns 0 without a report. A handle is one that
 * tskExifGetDataBegin gave, used from one thread at a time.
 */
#ifndef TESSARK_EXTRA_H
#define TESSARK_EXTRA_H

#include <stddef.h>
#include <time.h>

#if defined(TSK_BUILDING_LIBRARY)
#define TSK_EXTRA_API __attribute__((visibility("default")))
#else
#define TSK_EXTRA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* --- Generic tag reader ------------------------------------------------------
 *
 * Any tag of the Exif block, by directory and tag number, read with the same
 * bounds as the typed queries: a value must lie inside the file, and only
 * the bytes asked for are read. The handle must be loaded (tskExifGetDataBegin
 * with load 1, or tskExifLoadData).
 *
 * A tag that is not in the directory, a directory that is not in the file,
 * an index past the tag's count and a value whose type does not fit the
 * function all return 0 without a report. A value that lies outside the file
 * reports TSK_ERR_FILE_IO, memory for it running out TSK_ERR_MEMORY; a null
 * handle, a null text or byte buffer with a nonzero size, a null number
 * output or an unknown directory reports TSK_ERR_BAD_ARGUMENT.
 */

/* Directories. */
enum {
  TSK_DIR_IFD0 = 0,    /* the main image: Make, Model, Orientation, ... */
  TSK_DIR_IFD1 = 1,    /* the thumbnail image */
  TSK_DIR_EXIF = 2,    /* the Exif sub-directory IFD0 points to (tag 34665) */
  TSK_DIR_GPS = 3,     /* the GPS sub-directory IFD0 points to (tag 34853) */
  TSK_DIR_INTEROP = 4, /* the Interoperability directory the Exif directory points to (tag 40965) */
};

/* TIFF value types, as stored in an entry. */
enum {
  TSK_TYPE_BYTE = 1,
  TSK_TYPE_ASCII = 2,
  TSK_TYPE_SHORT = 3,
  TSK_TYPE_LONG = 4,
  TSK_TYPE_RATIONAL = 5,
  TSK_TYPE_SBYTE = 6,
  TSK_TYPE_UNDEFINED = 7,
  TSK_TYPE_SSHORT = 8,
  TSK_TYPE_SLONG = 9,
  TSK_TYPE_SRATIONAL = 10,
  TSK_TYPE_FLOAT = 11,
  TSK_TYPE_DOUBLE = 12,
};

/* Error code of a bad argument to these functions (module TSK_ERR_MODULE_ID). */
enum { TSK_ERR_BAD_ARGUMENT = 3001 };

/* The stored type (TSK_TYPE_, or any other number the file holds) and count
 * of the first entry with the tag. Either output may be null. */
TSK_EXTRA_API int tskExifGetTagInfo(void* handle, int directory, unsigned int tag, unsigned int* type,
                                    unsigned int* count);

/* Value number index (from 0) of an integer type: BYTE, SHORT, LONG, SBYTE,
 * SSHORT, SLONG or UNDEFINED (one byte each). Signed types are
 * sign-extended. */
TSK_EXTRA_API int tskExifGetTagInteger(void* handle, int directory, unsigned int tag, unsigned int index,
                                       long long* value);

/* Value number index of a RATIONAL or SRATIONAL: numerator and denominator
 * exactly as stored (SRATIONAL sign-extended), no division. */
TSK_EXTRA_API int tskExifGetTagRational(void* handle, int directory, unsigned int tag, unsigned int index,
                                        long long* numerator, long long* denominator);

/* Value number index of any numeric type as a double: integers as they are,
 * rationals divided (a zero denominator gives 0, no value), FLOAT and
 * DOUBLE as stored. */
TSK_EXTRA_API int tskExifGetTagNumber(void* handle, int directory, unsigned int tag, unsigned int index,
                                      double* value);

/* An ASCII value up to its first zero byte (or its end when it has none).
 * *length (when not null) receives the text's length in bytes; at most
 * size - 1 bytes of it are copied into buffer, which is always terminated
 * when size > 0. Call with buffer null and size 0 to learn the length. The
 * bytes are the file's: nothing guarantees UTF-8. */
TSK_EXTRA_API int tskExifGetTagText(void* handle, int directory, unsigned int tag, char* buffer, size_t size,
                                    size_t* length);

/* The value's bytes exactly as stored (file byte order), of any type.
 * *length receives the value's size; at most size bytes are copied. */
TSK_EXTRA_API int tskExifGetTagBytes(void* handle, int directory, unsigned int tag, void* buffer, size_t size,
                                     size_t* length);

/* --- The date taken as calendar fields ---------------------------------------
 *
 * The date taken (tskExifGetPictureTakenDate) broken into local calendar
 * fields: *fields receives what localtime_r gives for that time, kept from
 * the one look at the time zone that made the time; for a clock the zone
 * skips (the hour a change to daylight saving leaves out) they hold the
 * clock as the camera wrote it, with the offset the time was made with
 * (tm_gmtoff), so the time shown is the camera's. So a caller that shows
 * the date converts nothing back (localtime_r takes a process-wide lock on
 * every call, which threads reading many files at once queue on). Returns 0
 * without a report where tskExifGetPictureTakenDate does (no date, or one
 * that cannot be represented); a null fields output reports
 * TSK_ERR_BAD_ARGUMENT. */
TSK_EXTRA_API int tskExifGetPictureTakenFields(void* handle, struct tm* fields);

/* --- Lossless transforms and the Orientation tag ----------------------------
 *
 * The transforms of tskExifJpgFlip and tskExifJpgRotate with every
 * operation and option. Compressed data are moved, never decoded; partial
 * MCUs (the 8 or 16 pixel blocks the data come in) at an edge that would
 * move to the top or left are trimmed, unless TSK_XFORM_PERFECT refuses
 * instead. In the destination's Exif block PixelXDimension and
 * PixelYDimension hold the result's size, in place at their stored type
 * and byte order; every other byte of every segment stays as the source had
 * it, except for the thumbnail and Orientation as told below. The
 * destination is written to a temporary file and renamed into place when
 * complete; on failure it is left as it was. The destination may be the
 * source.
 *
 * Failures report TSK_ERR_NOT_JPEG (a source that is not a JPEG file that
 * can be read without damage), TSK_ERR_IMAGE_TOO_LARGE (message "image too
 * large: needs N MB, limit M MB"), TSK_ERR_NOT_EXACT (partial MCUs that
 * TSK_XFORM_PERFECT forbids dropping, or an image less than one MCU wide or
 * high where the operation must trim), TSK_ERR_MEMORY, TSK_ERR_FILE_IO
 * (source unreadable, destination not written; the message says which and
 * why), TSK_ERR_NO_CODEC (TurboJPEG, which the library loads with its first
 * transform, cannot be loaded; the message gives the loader's reason) and
 * TSK_ERR_BAD_ARGUMENT (null or empty path, unknown operation). */

enum {
  TSK_ERR_IMAGE_TOO_LARGE = 5001, /* coefficient memory over the transform limit */
  TSK_ERR_NOT_EXACT = 5002,       /* the transform cannot be done without dropping pixels */
  TSK_ERR_NO_CODEC = 5003,        /* the JPEG codec (TurboJPEG, loaded by the first transform) is missing */
};

/* Operations; in brackets the Orientation that each one turns upright. */
enum {
  TSK_XFORM_HFLIP = 1,      /* mirror left to right (2) */
  TSK_XFORM_VFLIP = 2,      /* mirror top to bottom (4) */
  TSK_XFORM_ROTATE90 = 3,   /* clockwise (6) */
  TSK_XFORM_ROTATE180 = 4,  /* (3) */
  TSK_XFORM_ROTATE270 = 5,  /* (8) */
  TSK_XFORM_TRANSPOSE = 6,  /* mirror about the top-left to bottom-right diagonal (5) */
  TSK_XFORM_TRANSVERSE = 7, /* mirror about the other diagonal (7) */
  /* What the source's Orientation asks for; see tskExifJpgApplyOrientation. */
  TSK_XFORM_AUTO = 8,
};

/* Which marker segments of the source the destination carries. */
enum {
  TSK_COPY_ALL = 0,  /* every APPn and COM segment, in order */
  TSK_COPY_EXIF = 1, /* the Exif APP1 segments only */
  TSK_COPY_NONE = 2, /* none (the encoder's own JFIF or Adobe segment only) */
};

/* Flags.
 *
 * Without TSK_XFORM_SHOWN an operation moves the stored pixels and leaves
 * the Orientation tag as it is, as tskExifJpgFlip and tskExifJpgRotate do:
 * on a file whose Orientation is not 1 the picture a viewer shows then moves
 * otherwise than asked (a left-to-right flip of a portrait photo stored
 * sideways shows flipped top to bottom).
 *
 * With TSK_XFORM_SHOWN the operation acts on the picture a viewer shows (the
 * pixels with the Orientation applied): the destination's shown picture is
 * the source's shown picture flipped or rotated as asked, whatever the
 * Orientation. The pixels are given the operation composed with the
 * Orientation and the Orientation is set to 1, so viewers that ignore the
 * tag show it right too; with TSK_XFORM_KEEP_ORIENTATION as well the
 * Orientation stays and the pixels get the operation that, under it, shows
 * the asked one (with TSK_COPY_NONE there is no tag to keep, and the pixels
 * come out upright). The IFD1 thumbnail is given the same pixel operation and
 * stays visible: a thumbnail that is not whole MCUs in a direction the
 * operation trims is decoded, turned and encoded again (at the quality
 * that keeps its size closest to the old one), so that it keeps the whole
 * view at its full turned size; the picture itself is always moved
 * losslessly. A thumbnail that cannot be turned is hidden. A source whose
 * pixels and Orientation would stay as they are is treated as by
 * TSK_XFORM_AUTO on an upright file. TSK_XFORM_AUTO is the shown form's
 * operation that does nothing (with TSK_XFORM_KEEP_ORIENTATION nothing is
 * to be done); TSK_XFORM_KEEP_ORIENTATION without TSK_XFORM_SHOWN, for
 * another operation, reports TSK_ERR_BAD_ARGUMENT. */
enum {
  TSK_XFORM_PERFECT = 1,          /* refuse rather than trim */
  TSK_XFORM_SHOWN = 2,            /* act on the picture a viewer shows */
  TSK_XFORM_KEEP_ORIENTATION = 4, /* with TSK_XFORM_SHOWN: keep the Orientation tag */
};

typedef struct TSK_TRANSFORM {
  int operation;                  /* TSK_XFORM_HFLIP .. TSK_XFORM_AUTO */
  int copy;                       /* TSK_COPY_ */
  int flags;                      /* TSK_XFORM_ flags, or 0 */
  unsigned long long memoryLimit; /* bytes the image's coefficients may take; 0: the
                                     default, 1 GiB or $TESSARK_TRANSFORM_LIMIT_MB MiB */
} TSK_TRANSFORM;

/* The Orientation of IFD0 (tag 274), 1 to 8, for a loaded handle. A value
 * outside 1..8 is taken as absent. 0 without a report when there is none. */
TSK_EXTRA_API int tskExifGetOrientation(void* handle, unsigned int* orientation);

/* Transforms source into destination as how says. For every operation but
 * TSK_XFORM_AUTO, and without TSK_XFORM_SHOWN, the destination's IFD1
 * thumbnail, when it carries one, is hidden (as tskEnableDCFThumb(destination,
 * 0) hides it), since it no longer shows the picture. */
TSK_EXTRA_API int tskExifJpgTransform(const char* source, const char* destination, const TSK_TRANSFORM* how);

/* Shows the picture upright: the operation the source's Orientation asks
 * for, Orientation set to 1 in place, the size tags updated, and the IFD1
 * thumbnail transformed the same way and written back into the Exif block
 * (its offset and length tags and the segment's length updated), so that it
 * stays visible and right; a thumbnail that cannot be transformed (damaged,
 * or too large for the segment once transformed) is hidden instead. A
 * source with Orientation 1 or none is copied to destination unchanged, or
 * left alone when destination is the source: its markers and frame are
 * checked, its image data are not decoded. Partial MCUs of the picture are
 * trimmed; a thumbnail that would lose some is turned through its pixels
 * instead (see TSK_XFORM_SHOWN). */
TSK_EXTRA_API int tskExifJpgApplyOrientation(const char* source, const char* destination);

/* --- The 35 mm equivalent and the camera data file ---------------------------
 *
 * tskExifGetE35mmFocalLength takes, with auto-detection on, the first of
 * these rules the file allows (with it off, the last alone):
 *   TSK_FOCAL_FILE          FocalLengthIn35mmFilm, when not 0 (detected 1);
 *   TSK_FOCAL_CAMERA_TABLE  FocalLength times the camera's factor from the
 *                           camera data file (detected 1);
 *   TSK_FOCAL_SENSOR        FocalLength times 43.27 mm over the sensor's
 *                           diagonal, the sensor being the image size
 *                           (PixelX/YDimension, else the JPEG's main frame)
 *                           over FocalPlaneX/YResolution in its unit (1 and
 *                           2 inches, 3 cm, 4 mm, 5 um; the TIFF/EP tags
 *                           37390 to 37392 when the Exif ones are absent),
 *                           when that factor
 *                           lies between 0.3 and 15 (detected 1);
 *   TSK_FOCAL_USER_FACTOR   FocalLength times the user-wide factor
 *                           (detected 0; display text 1006 ends in "*").
 *
 * The camera table is read once per process, on the first query that
 * consults it, from the first of these files that holds a camera:
 *   Camera.dat in the private temporary directory (tessark/neskcomm.h);
 *   $XDG_DATA_HOME/tessark/Camera.dat (default ~/.local/share);
 *   DIR/tessark/Camera.dat for each DIR of $XDG_DATA_DIRS (default
 *     /usr/local/share:/usr/share);
 *   the file named by tskSetCameraDataFallback;
 *   the installed prefix's share/tessark/Camera.dat. */

enum {
  TSK_FOCAL_FILE = 1,
  TSK_FOCAL_CAMERA_TABLE = 2,
  TSK_FOCAL_SENSOR = 3,
  TSK_FOCAL_USER_FACTOR = 4,
};

/* tskExifGetE35mmFocalLength, and *rule (when not null) the TSK_FOCAL_ rule
 * that gave the length. Fails and reports exactly as it does; null
 * millimetres or detected outputs report TSK_ERR_BAD_ARGUMENT. */
TSK_EXTRA_API int tskExifGetE35mmFocalLengthRule(void* handle, double* millimetres, int* detected, int* rule);

/* The index-th place (from 0) the camera table is looked for, copied into
 * buffer as tskExifGetTagText copies (*length, when not null, gets its
 * length). *state (when not null): 0 no file there, 1 a file there, 2 the
 * file the table was loaded from (the call loads the table if no query has
 * yet). 0 without a report past the last place. */
TSK_EXTRA_API int tskGetCameraDataPlace(unsigned int index, char* buffer, size_t size, size_t* length, int* state);

/* A host that installs a camera data file beside itself names it here, a
 * place looked in before the installed prefix's. Call before the first 35 mm
 * query; null or "" forgets the name. Returns 1. */
TSK_EXTRA_API int tskSetCameraDataFallback(const char* path);

/* --- Images in memory -------------------------------------------------------
 *
 * An image handle over a caller's buffer instead of a file: every query,
 * text, the tag reader and the functions below answer as for a file with
 * the same bytes, with the same bounds, reports and results. The buffer is
 * not copied: the caller keeps it alive and unchanged until
 * tskExifGetDataEnd releases the handle. Such a handle cannot be written
 * (thumbnail hiding and transforms take paths). */

/* Opens size bytes at data as tskExifGetDataBegin opens a file (load
 * nonzero reads the TIFF directories at once). On success stores the handle
 * in *handle. A null handle output, or null data with a nonzero size,
 * reports TSK_ERR_BAD_ARGUMENT. */
TSK_EXTRA_API int tskExifOpenMemory(const void* data, size_t size, int load, void** handle);

/* The thumbnail's bytes (for a handle of a file or of memory): *length
 * (when not null) receives the thumbnail's length and at most size bytes of
 * it are copied into buffer; call with buffer null and size 0 to learn the
 * length. 0 without a report when there is no thumbnail; a thumbnail that
 * runs past the end of the image reports TSK_ERR_FILE_IO. */
TSK_EXTRA_API int tskExifGetDCFThumbBytes(void* handle, void* buffer, size_t size, size_t* length);

/* The sound clip's RIFF (WAVE) file, the same way. 0 without a report when
 * there is no clip. */
TSK_EXTRA_API int tskExifGetAudioBytes(void* handle, void* buffer, size_t size, size_t* length);

/* --- Images of other containers ---------------------------------------------
 *
 * HEIF (HEIC, HEIF, AVIF), TIFF and the raw files built on it (DNG, NEF,
 * CR2, ARW, PEF, ORF, RW2, ...), PNG and WebP carry the same TIFF block as a
 * JPEG's Exif segment. A handle opened here answers every typed query, every
 * display text, the 35 mm value and the tag reader exactly as a JPEG's handle
 * with the same TIFF block does; a JPEG opened here behaves exactly as one
 * opened by tskExifGetDataBegin. The container is told by the file's content,
 * never by its name. tskExifGetDataBegin and the other functions of
 * tessark.h stay JPEG-only.
 *
 * Where the block is found:
 *   HEIF: the item of type "Exif" that the top-level meta box lists (iinf)
 *     and places (iloc versions 0 to 2, in the file or in idat), after the
 *     item's 4-byte offset to the TIFF header;
 *   TIFF: the file is the block (offsets count from its first byte); the
 *     raw makers' header magics (ORF "IIRO", "MMOR", "IIRS", RW2 "IIU\0")
 *     are accepted; a BigTIFF file's directories (the main chain, Exif, GPS,
 *     Interoperability) and IFD1's thumbnail are read into a classic block
 *     of their own, values byte for byte, 64-bit integers that fit in 32
 *     bits as LONG, so that only pointers (tskExifGetTagBytes of 513 and of
 *     the sub-directories) differ from the file's; the Exif tags of a TIFF
 *     file that keeps them in IFD0 rather than an Exif directory are found
 *     there (TSK_DIR_EXIF) too;
 *   PNG: the eXIf chunk, else a "Raw profile type exif" or "Raw profile type
 *     APP1" text chunk (tEXt, zTXt or iTXt) in hexadecimal;
 *   WebP: the EXIF chunk.
 * An "Exif\0\0" signature before the TIFF header is skipped.
 *
 * The thumbnail is IFD1's JPEG thumbnail where the block carries one; in a
 * HEIF, PNG or WebP file only when it lies inside the block and is JPEG
 * data (tskExifHasDCFThumb is 0 otherwise). Such a handle is never written:
 * the sound clip (tskExifGetAudio, tskExifGetAudioBytes), tskEnableDCFThumb
 * and the transforms refuse an image of another container with
 * TSK_ERR_NOT_JPEG (tskExifHasAudio gives 0 without a report).
 *
 * Damaged containers (sizes past the end of the file, pointers outside it,
 * more boxes, chunks or items than any image has) fail the open without a
 * report, like a file that is no image; a failing read reports
 * TSK_ERR_FILE_IO and memory running out TSK_ERR_MEMORY. Nothing is read
 * outside the file and nothing allocated beyond its size, nor beyond 16 MiB
 * for any one value whatever the file's size (a sparse file claims gigabytes
 * it does not hold): a PNG text profile, compressed or not, an item in
 * pieces or a longer tag value is damage (a tag value reports
 * TSK_ERR_FILE_IO, "value larger than the file"). */

/* Where a handle's TIFF block was found (tskExifGetContainer). */
#define TSK_CONTAINER_JPEG 1
#define TSK_CONTAINER_HEIF 2 /* HEIC, HEIF, AVIF */
#define TSK_CONTAINER_TIFF 3 /* TIFF and the TIFF-based raw files */
#define TSK_CONTAINER_PNG 4
#define TSK_CONTAINER_WEBP 5

/* Opens the file at path, of any supported container, read-only (shared
 * lock) as tskExifGetDataBegin opens a JPEG; load nonzero reads the TIFF
 * directories at once. A file of no supported container, or one without a
 * TIFF block, fails without a report. On success stores the handle in
 * *handle; a null path or handle output reports TSK_ERR_BAD_ARGUMENT. */
TSK_EXTRA_API int tskExifOpenImage(const char* path, int load, void** handle);

/* The same over size bytes at data, which the caller keeps alive and
 * unchanged until tskExifGetDataEnd (as tskExifOpenMemory). */
TSK_EXTRA_API int tskExifOpenImageMemory(const void* data, size_t size, int load, void** handle);

/* --- Images read through the caller's callbacks ----------------------------
 *
 * An image handle over bytes the caller fetches on demand (a remote object,
 * a stream of its own), asked for by range: the handle answers as for a
 * file of the same bytes, and asks only for the ranges a local file would
 * be read in (the first 12 KiB, then 4 KiB windows, larger values whole),
 * never past the length. */

typedef struct TSK_READER {
  /* Copies up to size bytes of the data from offset on into buffer and
   * stores how many in *got: fewer than size only where the data end.
   * Returns 1, or 0 when the bytes could not be fetched (the call that
   * needed them then fails as a read failure, TSK_ERR_FILE_IO). */
  int (*read)(void* context, unsigned long long offset, void* buffer, size_t size, size_t* got);
  /* Stores the data's length in bytes in *length; returns 1, or 0 when the
   * length cannot be told (the open then fails with TSK_ERR_FILE_IO). */
  int (*length)(void* context, unsigned long long* length);
  /* Called exactly once when the library is done with context: by
   * tskExifGetDataEnd, or before tskExifOpenImageReader returns 0. May be
   * null. */
  void (*release)(void* context);
  void* context;
} TSK_READER;

/* Opens an image of any container, as tskExifOpenImage opens a file, over
 * the reader's callbacks (the structure is copied; context passes to the
 * handle, which owns it until release). The callbacks are called only
 * from inside calls that take the handle (or this open), on the calling
 * thread, one at a time, and must not call the library with the same
 * handle. Such a handle cannot be written. A null reader, or one without
 * read or length, reports TSK_ERR_BAD_ARGUMENT (release is still called
 * when given); so does a null handle output. */
TSK_EXTRA_API int tskExifOpenImageReader(const TSK_READER* reader, int load, void** handle);

/* Stores the TSK_CONTAINER_ value of handle's image in *container (a null
 * output reports TSK_ERR_BAD_ARGUMENT). */
TSK_EXTRA_API int tskExifGetContainer(void* handle, int* container);

/* Whether a JPEG's compressed image data are all there, as a file that a
 * copy or a download stopped short of is not: *complete receives 1 when the
 * marker segments are whole and an end-of-image marker (FF D9) follows them
 * (bytes after it, a maker's trailer, do not matter), else 0. Most files
 * cost a read of their last two bytes; one without the marker at its very
 * end is searched backwards as far as its segments. The open and the
 * queries do not depend on it: a file cut short inside its image data
 * answers them all. 0 without a report for an image of another container; a
 * failing read reports TSK_ERR_FILE_IO; a null output TSK_ERR_BAD_ARGUMENT. */
TSK_EXTRA_API int tskExifGetImageDataComplete(void* handle, int* complete);

/* The same for the JPEG file at path, which need not hold Exif data (a
 * file that ends inside its marker segments, before any Exif segment, is
 * not complete). A file that is no JPEG gives 0 without a report; one that
 * cannot be opened reports TSK_ERR_FILE_IO with the OS's reason; a null
 * path or output reports TSK_ERR_BAD_ARGUMENT. */
TSK_EXTRA_API int tskExifGetFileDataComplete(const char* path, int* complete);
/* The same for the size bytes of a JPEG at data (null data with a nonzero
 * size reports TSK_ERR_BAD_ARGUMENT). */
TSK_EXTRA_API int tskExifGetMemoryDataComplete(const void* data, size_t size, int* complete);
/* The same for the JPEG a reader fetches (tskExifOpenImageReader), reading
 * the ranges a file would be read in; release is called before the return,
 * also when the arguments are refused (a null reader, read, length or
 * output reports TSK_ERR_BAD_ARGUMENT). */
TSK_EXTRA_API int tskExifGetReaderDataComplete(const TSK_READER* reader, int* complete);

/* --- Texts in a language -----------------------------------------------------
 *
 * tskExifGetDataString gives the texts of the module's string table, whose
 * one language is Chinese (Simplified): " 秒" after an exposure time, "是"
 * and "否" for the flash, the date and time in the user's locale. The
 * functions here give the same texts in English, or in the language of
 * LC_MESSAGES where a table exists for it. A language is named "en"
 * (English) or "zh" (the module's own table, exactly what the 28 exports
 * give); null or "" is the language of the messages locale (LC_MESSAGES
 * as the process set it, else $LC_ALL, $LC_MESSAGES, $LANG), and any
 * language without a table is English. The English texts have the same
 * numbers and formats as the table's, with " s" after an exposure time,
 * "yes" and "no" for the flash, and the date and time as American English
 * writes them ("May 30, 2008", "3:56 PM"), whatever the locale. */

/* The text id (EXIFSTR_DATE .. EXIFSTR_EXPOSURE_BIAS) of handle, as
 * tskExifGetDataString makes it, in language. *length (when not null)
 * receives its length in bytes; at most size - 1 bytes are copied into
 * buffer, which is always terminated when size > 0 (buffer null and size 0
 * to learn the length). Returns 0, with the same reports, where
 * tskExifGetDataString returns 0; and 0 without a report for
 * EXIFSTR_EXPOSURE_BIAS of a file without an exposure bias (the export
 * gives 1 and leaves its output as it was). A null buffer with a nonzero
 * size reports TSK_ERR_BAD_ARGUMENT. UTF-8. */
TSK_EXTRA_API int tskExifGetDataText(void* handle, unsigned int id, const char* language, char* buffer,
                                     size_t size, size_t* length);

/* The language null or "" stands for now: "zh" when the messages locale
 * is Chinese, else "en". A caller that makes many texts asks once. */
TSK_EXTRA_API const char* tskGetTextLanguage(void);

/* What a TSK_ERR_ code (of tessark.h or this header) means, in English;
 * "unknown error" for any other code. A static text. */
TSK_EXTRA_API const char* tskGetErrorText(int code);

/* A message the library reported (NeskGetLastErrInfo) in language: a text
 * of the module's string table ("不是 JPEG 文件格式。", the message of
 * TSK_ERR_NOT_JPEG) becomes the same text in language ("not a JPEG file"
 * in English); every other message (in English already, with its numbers)
 * is message itself. Null gives null. The text returned is static or
 * message. */
TSK_EXTRA_API const char* tskGetMessageText(const char* message, const char* language);

/* --- Writing files -----------------------------------------------------------
 *
 * Every file the library writes (thumbnails, sound clips, transform results,
 * the profile) is written the way tskWriteFile writes: the bytes go to a
 * temporary file in the destination's directory (one without a name where
 * the file system allows it, so a killed process leaves nothing), which is
 * flushed to the device and then put in place by rename, and the directory
 * is flushed; the destination is at every moment absent, as it was, or
 * complete.
 *
 * Destinations:
 *   - a path that names nothing yet gets a new file (0666 less the umask);
 *   - an existing regular file is replaced when the caller could write it in
 *     place and no other open of this library holds it; it keeps its
 *     permission bits, and its owner and group where the process may set
 *     them. A file without any write bit (0444) is refused even for root;
 *   - a symbolic link is followed and the file it leads to is replaced as
 *     above (the link stays a link); a link to nothing, or a link in a
 *     sticky world-writable directory such as /tmp that belongs to neither
 *     the caller nor the directory's owner, is refused;
 *   - a directory, FIFO, device or socket is refused and left untouched, and
 *     so is a file on a read-only mount.
 * A refused or failed write reports TSK_ERR_FILE_IO with the reason as the
 * message ("is a directory", "No space left on device", "Read-only file
 * system", ...) and the OS error number where there is one; nothing is
 * removed that the call did not create. */

/* Writes the size bytes at data to path as above. A null path, or null data
 * with a nonzero size, reports TSK_ERR_BAD_ARGUMENT. */
TSK_EXTRA_API int tskWriteFile(const char* path, const void* data, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* TESSARK_EXTRA_H */
