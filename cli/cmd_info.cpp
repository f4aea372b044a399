// tessark info: the metadata of JPEG files, as a table for people or as
// JSON Lines for programs.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "file_walk.h"
#include "info_record.h"
#include "json_line.h"
#include "open_failure.h"
#include "progress.h"
#include "tessark/tessark.h"

namespace tessark_cli {
namespace {

struct InfoOptions {
  bool json = false;
  bool recursive = false;
  std::vector<std::string> inputs;
};

Json ErrorObject(const std::string& file, const Failure& f) {
  Json j;
  j["file"] = file;
  j["error"] = {{"code", f.code}, {"message", f.message}};
  return j;
}

template <typename T>
Json OrNull(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

Json RationalOrNull(const std::optional<Rational>& v) {
  return v ? Json::array({v->num, v->den}) : Json(nullptr);
}

Json InfoObject(const InfoRecord& r) {
  Json j;
  j["file"] = r.file;
  j["exif"] = r.exif;
  j["make"] = OrNull(r.make);
  j["model"] = OrNull(r.model);
  j["date_taken"] = OrNull(r.dateTaken);
  j["flash"] = OrNull(r.flash);
  j["aperture"] = RationalOrNull(r.aperture);
  j["shutter_speed"] = RationalOrNull(r.shutterSpeed);
  j["exposure_time"] = RationalOrNull(r.exposureTime);
  j["f_number"] = RationalOrNull(r.fNumber);
  j["focal_length"] = RationalOrNull(r.focalLength);
  j["width"] = OrNull(r.width);
  j["height"] = OrNull(r.height);
  j["focal_35mm"] = r.focal35mm ? Json{{"mm", *r.focal35mm}, {"detected", r.focal35mmDetected}} : Json(nullptr);
  Json texts = Json::object();
  for (int i = 0; i < kTextCount; ++i) texts[kTextKeys[i]] = OrNull(r.texts[i]);
  j["texts"] = std::move(texts);
  j["thumbnail"] = r.thumbnail;
  j["audio"] = r.audio;
  return j;
}

// --- The table --------------------------------------------------------------

void Row(std::string& out, const char* label, const std::string& value) {
  char head[32];
  std::snprintf(head, sizeof head, "  %-18s", label);
  out += head;
  out += value;
  out += '\n';
}

std::string RawRational(const std::optional<Rational>& v) {
  if (!v) return {};
  return std::to_string(v->num) + "/" + std::to_string(v->den);
}

// The display text, with the stored value behind it when there is one.
std::string TextAndRaw(const std::optional<std::string>& text, const std::string& raw) {
  if (text && !raw.empty()) return *text + "  (" + raw + ")";
  if (text) return *text;
  if (!raw.empty()) return "(" + raw + ")";
  return "-";
}

std::string Text(const std::optional<std::string>& text) { return text ? *text : "-"; }

// A text without the blanks some formats end with, so that what follows
// it lines up the same for every row.
std::optional<std::string> Trimmed(const std::optional<std::string>& text) {
  if (!text) return text;
  std::string s = *text;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The display text of an EXIFSTR_ id.
const std::optional<std::string>& T(const InfoRecord& r, unsigned id) { return r.texts[id - EXIFSTR_DATE]; }

std::string Table(const InfoRecord& r) {
  std::string out = r.file + "\n";
  if (!r.exif) {
    Row(out, "Exif", std::string("none (") + kNoExif + ")");
    return out;
  }
  Row(out, "Make", Text(r.make));
  Row(out, "Model", Text(r.model));
  Row(out, "Date", Text(T(r, EXIFSTR_DATE)));
  Row(out, "Time", Text(T(r, EXIFSTR_TIME)));
  Row(out, "Flash", Text(T(r, EXIFSTR_FLASH)));
  Row(out, "Exposure time", TextAndRaw(T(r, EXIFSTR_EXPOSURE_TIME), RawRational(r.exposureTime)));
  Row(out, "Shutter speed", TextAndRaw(Trimmed(T(r, EXIFSTR_SHUTTER_SPEED)), RawRational(r.shutterSpeed)));
  Row(out, "Aperture", TextAndRaw(T(r, EXIFSTR_APERTURE), RawRational(r.aperture)));
  Row(out, "F-number", TextAndRaw(T(r, EXIFSTR_FNUMBER), RawRational(r.fNumber)));
  Row(out, "Focal length", TextAndRaw(T(r, EXIFSTR_FOCAL_LENGTH), RawRational(r.focalLength)));
  std::string source;
  if (r.focal35mm) source = r.focal35mmDetected ? "camera table factor" : "user-wide factor";
  Row(out, "35 mm equivalent", TextAndRaw(T(r, EXIFSTR_FOCAL_35MM), source));
  Row(out, "Exposure bias", Text(T(r, EXIFSTR_EXPOSURE_BIAS)));
  const std::optional<std::string>& size = T(r, EXIFSTR_DIMENSION);
  if (size)
    Row(out, "Dimensions", *size);
  else
    Row(out, "Dimensions", r.width ? std::to_string(*r.width) + " x ?" : "-");
  Row(out, "Thumbnail", r.thumbnail ? "yes" : "no");
  Row(out, "Sound clip", r.audio ? "yes" : "no");
  return out;
}

// --- The run ----------------------------------------------------------------

int RunInfo(const InfoOptions& o) {
  const bool stdoutTerminal = ::isatty(STDOUT_FILENO) == 1;
  // Counting takes a walk of its own; only a run that may show progress
  // needs the total.
  const size_t total = Progress::OnTerminal() ? CountItems(o.inputs, o.recursive) : 0;
  Progress progress(total);

  int status = kExitOk;
  bool first = true;
  FileWalk walk(o.inputs, o.recursive);
  WalkItem item;
  while (walk.Next(item)) {
    InfoRecord r;
    if (item.failure) {
      r.file = item.path;
      r.error = item.failure;
    } else {
      r = ReadInfo(item.path);
    }
    const bool failed = r.error || r.queryFailure;
    if (failed) status = kExitFailed;
    // Nothing else may write into the progress line's place on the terminal.
    if (stdoutTerminal || failed) progress.Hide();
    if (r.queryFailure) {
      Failure f = *r.queryFailure;
      f.message = "some values could not be read: " + f.message;
      PrintFailure(r.file, f);
    }
    if (o.json) {
      PrintJsonLine(r.error ? ErrorObject(r.file, *r.error) : InfoObject(r));
    } else if (r.error) {
      PrintFailure(r.file, *r.error);
    } else {
      std::string block = Table(r);
      if (!first) block.insert(0, "\n");
      first = false;
      std::fwrite(block.data(), 1, block.size(), stdout);
    }
    if (progress.enabled() && stdoutTerminal) std::fflush(stdout);
    progress.Done();
  }
  progress.Finish();
  return status;
}

}  // namespace

void AddInfoCommand(CLI::App& app, int& status) {
  auto o = std::make_shared<InfoOptions>();
  CLI::App* cmd = app.add_subcommand("info", "Show the Exif metadata of JPEG files");
  cmd->footer(
      "Directories stand for the JPEG files in them (judged by content, not by name),\n"
      "in sorted order. A file that fails is reported and the run goes on.\n"
      "Examples:\n"
      "  tessark info photo.jpg\n"
      "  tessark info --json -r ~/Pictures > metadata.jsonl");
  cmd->add_flag("--json", o->json, "One JSON object per file, one per line (JSON Lines)");
  cmd->add_flag("-r,--recursive", o->recursive, "Walk directories recursively");
  cmd->add_option("FILE", o->inputs, "JPEG files and directories")->required()->type_name("");
  cmd->callback([o, &status] { status = RunInfo(*o); });
}

}  // namespace tessark_cli
