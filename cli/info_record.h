// Everything `tessark info` tells about one file, read through the library's
// exports; a value the library does not give stays empty.
#ifndef TESSARK_CLI_INFO_RECORD_H
#define TESSARK_CLI_INFO_RECORD_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "error_text.h"

namespace tessark_cli {

struct Rational {
  int64_t num = 0;
  int64_t den = 0;
};

// The display texts, in the order of their ids (1000 to 1010).
enum { kTextCount = 11 };
extern const char* const kTextKeys[kTextCount];

struct InfoRecord {
  std::string file;
  // Set when the file could not be opened (then nothing else is set).
  std::optional<Failure> error;
  bool exif = false;  // false: a JPEG file without Exif data
  std::optional<std::string> make, model;
  std::optional<std::string> dateTaken;  // local time, YYYY-MM-DDTHH:MM:SS
  std::optional<bool> flash;
  std::optional<Rational> aperture, shutterSpeed, exposureTime, fNumber, focalLength;
  std::optional<uint32_t> width, height;
  std::optional<double> focal35mm;
  bool focal35mmDetected = false;  // the camera table gave the factor
  std::array<std::optional<std::string>, kTextCount> texts;
  bool thumbnail = false;
  bool audio = false;
  // A fault the library reported while answering the queries of an opened
  // file (a value cut short, memory): some values are missing because of it.
  std::optional<Failure> queryFailure;
};

// Opens path with its TIFF directories loaded and asks every query.
InfoRecord ReadInfo(const std::string& path);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_INFO_RECORD_H
