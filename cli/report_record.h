// What `tessark report` keeps of one file: the numbers its charts and
// filters use, taken from what `tessark info` reads (InfoRecord), so that
// both commands always agree on every value.
#ifndef TESSARK_CLI_REPORT_RECORD_H
#define TESSARK_CLI_REPORT_RECORD_H

#include <optional>
#include <string>
#include <vector>

#include "error_text.h"
#include "info_record.h"

namespace tessark_cli {

struct ReportRecord {
  std::string file;
  std::optional<Failure> error;         // the file could not be read at all
  std::optional<Failure> queryFailure;  // read, but some values are missing because of a fault
  std::vector<Failure> warnings;        // InfoRecord::warnings: the query failure among them
  bool exif = false;
  // Make and model as stored, without the blanks cameras pad them with.
  std::optional<std::string> make, model;
  std::optional<std::string> lens;
  // DateTimeOriginal as local time: days since 1970-01-01 and the text.
  std::optional<int> day;
  std::optional<std::string> dateTaken;
  std::optional<double> focal35;
  FocalSource focal35Source = FocalSource::kUserFactor;
  std::optional<double> fNumber, exposureTime, iso, exposureBias;
  std::optional<double> latitude, longitude;  // decimal degrees, north and east positive
  std::optional<uint32_t> width, height;
  bool thumbnail = false;
  int orientation = 0;  // IFD0 Orientation 1..8, 0 when none: how the thumbnail is shown
};

// The camera as people name it: the model alone when it already names the
// maker ("Canon EOS 40D", "NIKON D70" for NIKON CORPORATION), else make and
// model; "unknown camera" when neither is stored.
std::string CameraName(const ReportRecord& r);

ReportRecord ToReportRecord(const InfoRecord& info);

// Days since 1970-01-01 of the date in an ISO text "YYYY-MM-DD...".
std::optional<int> DayNumber(const std::string& isoDate);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_REPORT_RECORD_H
