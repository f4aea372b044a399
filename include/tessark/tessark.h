// tessark: Exif metadata of camera JPEG files.
//
// Open a file with tskExifGetDataBegin, ask questions through the handle,
// release it with tskExifGetDataEnd. Unless said otherwise a function returns
// 1 on success and 0 on failure. A failure that is a fault (an unreadable
// file, memory, a bad argument) is reported once to the error service
// (tessark/neskcomm.h: NeskGetLastErrInfo) with one of the TSK_ERR_ codes
// below; an expected absence (a tag, thumbnail or clip that is not there)
// returns 0 without a report.
//
// Threads: any function may be called from any thread, and different handles
// may be used on different threads at the same time. One handle belongs to
// one thread at a time: it may pass from thread to thread, but two threads
// must not use it at once. Each thread has its own error report and its own
// text buffer; the camera table, the 35 mm factor and the auto-detection
// switch are shared by all threads (a change on one is seen by the others).
//
// While a handle is open its file holds a shared lock (advisory flock):
// readers share it (other handles, threads and processes of this library
// open and read the same file at once), but a writer of this library is
// refused while it is held, as "busy" (TSK_ERR_FILE_IO, the OS error
// EWOULDBLOCK) with nothing written: tskEnableDCFThumb on it, a transform,
// thumbnail or clip whose output is that file. A file this library is
// writing is held exclusively, and opening it to read is refused the same
// way until the write ends. Programs that take no lock are not held back.
#ifndef TESSARK_TESSARK_H
#define TESSARK_TESSARK_H

#include <tessark/types.h>

#if defined(TSK_BUILDING_LIBRARY)
#define TSK_API __attribute__((visibility("default")))
#else
#define TSK_API
#endif

// Error codes reported to the error service, with module id TSK_ERR_MODULE_ID.
enum {
  TSK_ERR_MODULE_ID = 16001,
  TSK_ERR_MEMORY = 1001,          // memory for a handle, directory or value ran out
  TSK_ERR_BAD_STRING_ID = 3002,   // tskExifGetDataString: id outside 1000..1010
  TSK_ERR_BAD_ANGLE = 3200,       // tskExifJpgRotate: angle not 90/180/270 nor a multiple of 360
  TSK_ERR_PATH_TOO_LONG = 4014,   // the profile file name is longer than 260 characters
  TSK_ERR_FILE_IO = 4020,         // open, read, seek, write or close failed; data missing or cut short
  TSK_ERR_NOT_JPEG = 5000,        // the transform service does not accept the source as JPEG
};

// Ids for tskExifGetDataString.
enum {
  EXIFSTR_DATE = 1000,           // date taken, long date format of the user's locale
  EXIFSTR_TIME = 1001,           // time taken, short format without seconds
  EXIFSTR_FLASH = 1002,          // flash fired: yes/no text (never fails)
  EXIFSTR_SHUTTER_SPEED = 1003,  // ShutterSpeedValue (APEX) as "%.1f "
  EXIFSTR_APERTURE = 1004,       // ApertureValue (APEX) as "%.1f"
  EXIFSTR_FOCAL_LENGTH = 1005,   // "%.1fmm"
  EXIFSTR_FOCAL_35MM = 1006,     // "%.0fmm (equiv.)", "*" appended when the camera table was not used
  EXIFSTR_DIMENSION = 1007,      // "%d x %d"
  EXIFSTR_EXPOSURE_TIME = 1008,  // "1/%.0f" below half a second, else "%.1f", then the seconds text
  EXIFSTR_FNUMBER = 1009,        // "f/%.1f"
  EXIFSTR_EXPOSURE_BIAS = 1010,  // "%.1f EV" with "+" in front of values not below zero
};

// --- Handle lifecycle -------------------------------------------------------

// Opens path read-only with a shared lock (see above), records its APP1/APP2 segments
// and checks that the first APP1 segment carries the Exif signature. With
// load nonzero it also reads the TIFF directories (as tskExifLoadData). On
// success stores the handle in *handle; on failure leaves *handle untouched.
TSK_API int tskExifGetDataBegin(const char* path, int load, void** handle);
// Reads the TIFF directories of a handle opened with load 0. Calling it again
// reads them afresh from the file (the make and model caches stay).
TSK_API int tskExifLoadData(void* handle);
// Closes the file and frees the handle. Null does nothing and returns 1. A
// handle tskExifGetDataBegin handed out gives 1 (a failed close of its file
// is reported, TSK_ERR_FILE_IO, and the handle is freed all the same); any
// other value, such as a handle closed already, frees nothing and gives 0
// with TSK_ERR_BAD_ARGUMENT (3001, tessark/extra.h) reported.
TSK_API int tskExifGetDataEnd(void* handle);
// 1 for every handle tskExifGetDataBegin handed out.
TSK_API int tskExifIsExifFile(void* handle);

// --- Typed queries (need a loaded handle) -----------------------------------

// DateTimeOriginal as local time. A date that a signed 32-bit count of
// seconds since 1970 cannot hold, or that the calendar has not (30
// February, hour 25, month 0 or 13), stores CTime(-1) and returns 0.
TSK_API int tskExifGetPictureTakenDate(void* handle, CTime& out);
// Make and model from IFD0, else IFD1; cached on the handle once non-empty.
TSK_API int tskExifGetManufacturerName(void* handle, CString& out);
TSK_API int tskExifGetInputEquipmentModelName(void* handle, CString& out);
// on = 1 when the Flash value is not zero.
TSK_API int tskExifIsFlashOn(void* handle, int& on);
// Rationals exactly as stored: numerator and denominator, no division. The
// first value is read at its stored type: a SHORT or LONG gives value / 1,
// a FLOAT or DOUBLE its simplest fraction (5.6 gives 28 and 5); an
// SRATIONAL's numbers come as the bits of the signed ones.
TSK_API int tskExifGetAperture(void* handle, unsigned int& num, unsigned int& den);
TSK_API int tskExifGetShutterSpeed(void* handle, unsigned int& num, unsigned int& den);
TSK_API int tskExifGetFocalLength(void* handle, unsigned int& num, unsigned int& den);
// Signed 32-bit numbers as stored, sign-extended: -2/3 gives -2 and 3; an
// unsigned RATIONAL's numbers zero-extended.
TSK_API int tskExifGetExposureTime(void* handle, long& num, long& den);
TSK_API int tskExifGetFNumber(void* handle, unsigned int& num, unsigned int& den);
// PixelXDimension and PixelYDimension. When only the width is there, 0 is
// returned with out.cx already set.
TSK_API int tskExifGetValidImgDimension(void* handle, CSize& out);

// --- Display texts ----------------------------------------------------------

// One of the EXIFSTR_ texts. An id outside 1000..1010 reports
// TSK_ERR_BAD_STRING_ID. EXIFSTR_EXPOSURE_BIAS returns 1 and leaves out as it
// was when the file has no exposure bias.
TSK_API int tskExifGetDataString(void* handle, unsigned int id, CString& out);

// --- Thumbnail --------------------------------------------------------------

// 1 when IFD1 points to a thumbnail: bytes that begin with a JPEG
// start-of-image marker (FF D8). A pointer at other bytes offers none, and
// tskExifGetDCFThumb then writes nothing (0, no report).
TSK_API int tskExifHasDCFThumb(void* handle);
// Writes the thumbnail's bytes to path. The copy is written beside path and
// renamed over it once complete, so path holds the whole thumbnail or what it
// held before; a path that another handle holds (the image itself) fails.
TSK_API int tskExifGetDCFThumb(void* handle, const char* path);
// Hides (enable 0) or restores (enable 1) the thumbnail of the file at path
// by rewriting the two bytes of its pointer tag in place. Asking for the
// state the file is already in, or a file without IFD1, writes nothing.
TSK_API int tskEnableDCFThumb(const char* path, int enable);

// --- Sound clip -------------------------------------------------------------

// 1 when FlashPix APP2 segments carry a RIFF (WAVE) clip.
TSK_API int tskExifHasAudio(void* handle);
// Writes the whole RIFF file to path, the same way as the thumbnail: the
// parts that later APP2 segments carry joined, their segment headers left
// out. A clip whose segments end before its RIFF size says is refused
// (TSK_ERR_FILE_IO, nothing written), never padded. With path null nothing
// is written and the result says whether the clip is there, without a report.
TSK_API int tskExifGetAudio(void* handle, const char* path);
// Opens path itself: -1 when it is not an Exif JPEG or has no clip, 1 when the
// clip is there (and written, when outputPath is not null), 0 when it is there
// but could not be written.
TSK_API int tskGetExifAudioData(const char* path, const char* outputPath);

// --- 35 mm equivalent focal length -------------------------------------------

// Path of the profile file that holds the user-wide factor.
TSK_API int tskGetTessarkProfileName(CString& out);
// The user-wide factor; 5.5 when none is stored or the stored one is not > 0.
TSK_API double tskGetE35mmConvertFactor();
// Stores the factor with two decimals.
TSK_API void tskSetE35mmConvertFactor(double factor);
// Whether the camera data file is consulted (default on).
TSK_API void tskEnableAutoDetectConversionFactor(int on);
// FocalLength times the camera's factor from the camera data file
// (detected = 1) or times the user-wide factor (detected = 0).
TSK_API int tskExifGetE35mmFocalLength(void* handle, double& millimetres, int& detected);

// --- Lossless transforms ----------------------------------------------------
//
// Both move the stored pixels and leave the Orientation tag as it is: on a
// file whose Orientation is not 1 the picture a viewer shows moves by the
// operation seen through that Orientation (a left-to-right flip of a photo
// stored sideways shows as a top-to-bottom flip). tskExifJpgTransform with
// TSK_XFORM_SHOWN (tessark/extra.h) acts on the shown picture instead.

// Flips source into destination (vertical nonzero: top to bottom). When the
// source is an Exif file the destination's thumbnail is hidden afterwards.
TSK_API int tskExifJpgFlip(const char* source, const char* destination, int vertical);
// Rotates clockwise by 90, 180 or 270 degrees. A multiple of 360 returns 1
// and writes nothing; any other angle reports TSK_ERR_BAD_ANGLE.
TSK_API int tskExifJpgRotate(const char* source, const char* destination, unsigned int degrees);

#endif  // TESSARK_TESSARK_H
