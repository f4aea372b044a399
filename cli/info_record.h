// Everything `tessark info` tells about one file, read through the library's
// exports; a value the library does not give stays empty.
#ifndef TESSARK_CLI_INFO_RECORD_H
#define TESSARK_CLI_INFO_RECORD_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "error_text.h"

namespace tessark_cli {

struct Rational {
  int64_t num = 0;
  int64_t den = 0;
};

// The display texts, in the order of their ids (1000 to 1010).
enum { kTextCount = 11 };
extern const char* const kTextKeys[kTextCount];

// Where the 35 mm equivalent focal length comes from.
// Where the 35 mm equivalent focal length comes from: the library's rule
// (TSK_FOCAL_ of tessark/extra.h).
enum class FocalSource { kFile, kCameraTable, kSensor, kUserFactor };
const char* FocalSourceName(FocalSource s);  // "file", "camera table", "sensor", "user factor"
// The same in words, for the readable table and the report.
const char* FocalSourceWords(FocalSource s);

// The decimal degrees and metres of the GPS directory, signed by their
// reference tags (S, W and below sea level negative).
struct GpsPosition {
  std::optional<double> latitude, longitude, altitude;
};

struct InfoRecord {
  std::string file;
  // Set when the file could not be opened (then nothing else is set).
  std::optional<Failure> error;
  // TSK_CONTAINER_ of the image (tessark/extra.h); 0 when it was not opened.
  int container = 0;
  bool exif = false;  // false: an image without Exif data
  std::optional<std::string> make, model;
  std::optional<std::string> dateTaken;  // local time, YYYY-MM-DDTHH:MM:SS
  std::optional<bool> flash;
  std::optional<Rational> aperture, shutterSpeed, exposureTime, fNumber, focalLength;
  std::optional<uint32_t> width, height;
  // The library's 35 mm equivalent (tskExifGetE35mmFocalLengthRule), to
  // hundredths of a millimetre, and the rule that gave it.
  std::optional<double> focal35mm;
  FocalSource focal35mmSource = FocalSource::kUserFactor;
  bool focal35mmDetected = false;  // any rule but the user-wide factor
  // Values read by tag, by their stored type (tessark/extra.h).
  std::optional<int64_t> orientation;     // IFD0 274
  std::optional<int64_t> iso;             // ISOSpeedRatings / PhotographicSensitivity, first value
  std::optional<std::string> lensModel;   // LensModel
  std::optional<int64_t> exposureProgram, whiteBalance, meteringMode;
  std::optional<int64_t> flashValue;      // Flash as stored; bit 0: fired
  std::optional<double> exposureBias;     // ExposureBiasValue in EV
  std::optional<int64_t> focalLength35mmFilm;  // FocalLengthIn35mmFilm as stored (0 = unknown)
  std::optional<std::string> dateTimeOriginal;  // YYYY-MM-DDTHH:MM:SS, +HH:MM appended from OffsetTimeOriginal
  GpsPosition gps;
  // The display texts of the library in the user's language where it has a
  // table for it (LC_MESSAGES), else in English (tskExifGetDataText).
  std::array<std::optional<std::string>, kTextCount> texts;
  bool thumbnail = false;
  bool audio = false;
  // A fault the library reported while answering the queries of an opened
  // file (a value cut short, memory): some values are missing because of it.
  std::optional<Failure> queryFailure;
  // What a person should know of a file that was read (each also a line on
  // standard error): the query failure, as "some values could not be read:
  // ...", and a JPEG whose image data are cut short after its Exif block.
  std::vector<Failure> warnings;
};

// The words of the warning for image data cut short.
inline constexpr const char* kImageDataCutShort = "the image data are cut short (no end-of-image marker)";

// A rational field of the Exif directory (tag) as its typed query gives it
// (the first value, read at its stored type), with the two numbers signed
// where the stored type is (SRATIONAL, a signed integer, a negative real):
// a ShutterSpeedValue of -1/1 is {-1, 1}, not {4294967295, 1}.
std::optional<Rational> FieldRational(void* handle, unsigned tag, int (*query)(void*, unsigned int&, unsigned int&));

// Opens path with its TIFF directories loaded and asks every query. Safe to
// call from several threads at once on different paths. Without texts the
// library's display texts are not asked for (they are the costly part of a
// first file: the date texts start the locale's formatters).
InfoRecord ReadInfo(const std::string& path, bool texts = true);

// The same on size bytes at data (an image fetched into memory), with name
// as its file name.
InfoRecord ReadInfoFromMemory(const void* data, size_t size, const std::string& name);

// The same on a handle already open and loaded (r.file is left as it is).
void ReadInfoFromHandle(void* handle, InfoRecord& r, bool texts = true);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_INFO_RECORD_H
