/*
 * Reduces an InfoRecord to the values a report uses, turning blank text, fractions over zero and
 * impossible dates into absent values. ToReportRecord carries the failure fields over for every
 * file and the photographic ones only when there is Exif. CameraName later builds a display name
 * from the trimmed make and model, leaving the record as it is.
 */
#include "report_record.h"

#include <cctype>
#include <chrono>
#include <cstdlib>

namespace tessark_cli {
namespace {

std::optional<std::string> Trimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const size_t begin = text->find_first_not_of(" \t");
  // Empty or all-blank text counts as absent, so CameraName needs no separate test for it.
  if (begin == std::string::npos) return std::nullopt;
  const size_t end = text->find_last_not_of(" \t");
  return text->substr(begin, end - begin + 1);
}

std::optional<double> Quotient(const std::optional<Rational>& v) {
  if (!v || v->den == 0) return std::nullopt;
  return static_cast<double>(v->num) / static_cast<double>(v->den);
}

bool StartsWithWord(const std::string& text, const std::string& word) {
  if (word.empty() || text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(word[i])))
      return false;
  // The match must end at a word boundary: "Canon" fits "Canon EOS 40D" but not "Canonet".
  return text.size() == word.size() || !std::isalnum(static_cast<unsigned char>(text[word.size()]));
}

}  // namespace

std::string CameraName(const ReportRecord& r) {
  if (!r.make && !r.model) return "unknown camera";
  if (!r.make) return *r.model;
  if (!r.model) return *r.make;
  size_t start = 0;
  // Each word of the make is tried in turn: "NIKON CORPORATION" with "NIKON D70" matches at
  // "NIKON" and gives the model alone. Doubled spaces yield an empty word, which StartsWithWord
  // rejects.
  while (start < r.make->size()) {
    size_t end = r.make->find(' ', start);
    if (end == std::string::npos) end = r.make->size();
    if (StartsWithWord(*r.model, r.make->substr(start, end - start))) return *r.model;
    start = end + 1;
  }
  return *r.make + " " + *r.model;
}

std::optional<int> DayNumber(const std::string& iso) {
  if (iso.size() < 10 || iso[4] != '-' || iso[7] != '-') return std::nullopt;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!std::isdigit(static_cast<unsigned char>(iso[i]))) return std::nullopt;
  using namespace std::chrono;
  const year_month_day date{year{std::atoi(iso.substr(0, 4).c_str())},
                            month{static_cast<unsigned>(std::atoi(iso.substr(5, 2).c_str()))},
                            day{static_cast<unsigned>(std::atoi(iso.substr(8, 2).c_str()))}};
  // 2023-02-30 passes the digit checks, yet sys_days would roll it over into March.
  if (!date.ok()) return std::nullopt;
  return static_cast<int>(sys_days(date).time_since_epoch().count());
}

ReportRecord ToReportRecord(const InfoRecord& info) {
  ReportRecord r;
  r.file = info.file;
  r.error = info.error;
  r.queryFailure = info.queryFailure;
  r.warnings = info.warnings;
  r.exif = info.exif;
  if (!info.exif) return r;
  r.make = Trimmed(info.make);
  r.model = Trimmed(info.model);
  if (info.dateTaken) {
    r.day = DayNumber(*info.dateTaken);
    // Text and day number are set together or not at all.
    if (r.day) r.dateTaken = info.dateTaken;
  }
  // The file's own 35 mm focal length when it has one, else the library's.
  r.focal35 = info.focal35mm;
  r.focal35Source = info.focal35mmSource;
  r.fNumber = Quotient(info.fNumber);
  r.exposureTime = Quotient(info.exposureTime);
  if (info.iso) r.iso = static_cast<double>(*info.iso);
  r.exposureBias = info.exposureBias;
  r.lens = Trimmed(info.lensModel);
  r.latitude = info.gps.latitude;
  r.longitude = info.gps.longitude;
  r.width = info.width;
  r.height = info.height;
  r.thumbnail = info.thumbnail;
  // Values outside 1..8 leave the default 0.
  if (info.orientation && *info.orientation >= 1 && *info.orientation <= 8) r.orientation = int(*info.orientation);
  return r;
}

}  // namespace tessark_cli
