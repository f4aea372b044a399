/*
 * Passes a record's fields to a sink one by one, in a fixed order and under fixed keys. The small
 * helpers take optionals and turn an absent value into a null under the same key, so the sequence
 * of calls is the same for every record VisitInfo gets. The caller chooses VisitError instead when
 * the record holds an error, and opens and closes the enclosing object itself.
 */
#include "info_fields.h"

#include "file_walk.h"

namespace tessark_cli {
namespace {

template <typename T>
void Integer(FieldSink& s, std::string_view key, const std::optional<T>& v) {
  if (v) s.Integer(key, static_cast<int64_t>(*v));
  else s.Null(key);
}

void Real(FieldSink& s, std::string_view key, const std::optional<double>& v) {
  if (v) s.Real(key, *v);
  else s.Null(key);
}

void Text(FieldSink& s, std::string_view key, const std::optional<std::string>& v) {
  if (v) s.Text(key, *v);
  else s.Null(key);
}

void Ratio(FieldSink& s, std::string_view key, const std::optional<Rational>& v) {
  if (v) s.Ratio(key, v->num, v->den);
  else s.Null(key);
}

void Bool(FieldSink& s, std::string_view key, const std::optional<bool>& v) {
  if (v) s.Bool(key, *v);
  else s.Null(key);
}

}  // namespace

void VisitInfo(const InfoRecord& r, FieldSink& s) {
  s.FileName("file", r.file);
  if (const char* name = ContainerName(r.container)) s.Text("container", name);
  else s.Null("container");
  s.Bool("exif", r.exif);
  Text(s, "make", r.make);
  Text(s, "model", r.model);
  Text(s, "date_taken", r.dateTaken);
  Bool(s, "flash", r.flash);
  Ratio(s, "aperture", r.aperture);
  Ratio(s, "shutter_speed", r.shutterSpeed);
  Ratio(s, "exposure_time", r.exposureTime);
  Ratio(s, "f_number", r.fNumber);
  Ratio(s, "focal_length", r.focalLength);
  Integer(s, "width", r.width);
  Integer(s, "height", r.height);
  s.BeginGroup("focal_35mm", r.focal35mm.has_value());
  Real(s, "mm", r.focal35mm);
  // The source is a plain enum that holds some value even without a focal length, so the length
  // decides whether it is named.
  if (r.focal35mm) s.Text("source", FocalSourceName(r.focal35mmSource));
  else s.Null("source");
  s.Bool("detected", r.focal35mmDetected);
  s.EndGroup();
  Text(s, "date_time_original", r.dateTimeOriginal);
  Integer(s, "orientation", r.orientation);
  Integer(s, "iso", r.iso);
  Text(s, "lens_model", r.lensModel);
  Integer(s, "exposure_program", r.exposureProgram);
  Integer(s, "white_balance", r.whiteBalance);
  Integer(s, "metering_mode", r.meteringMode);
  Integer(s, "flash_value", r.flashValue);
  // Bit 0 of the Exif flash value tells whether it fired: 25 gives true, 16 gives false, and no
  // value gives null rather than false.
  Bool(s, "flash_fired", r.flashValue ? std::optional<bool>((*r.flashValue & 1) != 0) : std::nullopt);
  Real(s, "exposure_bias", r.exposureBias);
  Integer(s, "focal_length_35mm_film", r.focalLength35mmFilm);
  // One value is enough, and presence is tested, not size: latitude 0 on the equator counts.
  s.BeginGroup("gps", r.gps.latitude || r.gps.longitude || r.gps.altitude);
  Real(s, "latitude", r.gps.latitude);
  Real(s, "longitude", r.gps.longitude);
  Real(s, "altitude", r.gps.altitude);
  s.EndGroup();
  s.BeginGroup("texts", true);
  // Keys and texts share one index, so their orders must match.
  for (int i = 0; i < kTextCount; ++i) Text(s, kTextKeys[i], r.texts[i]);
  s.EndGroup();
  s.Bool("thumbnail", r.thumbnail);
  s.Bool("audio", r.audio);
  s.Failures("warnings", r.warnings);
}

// The osError of the failure is not passed on.
void VisitError(const std::string& file, const Failure& failure, FieldSink& s) {
  s.FileName("file", file);
  s.BeginGroup("error", true);
  s.Integer("code", failure.code);
  s.Text("message", failure.message);
  s.EndGroup();
}

}  // namespace tessark_cli
