// tessark thumb: write out the thumbnail of an Exif JPEG file, or hide or
// restore it inside files.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "error_text.h"
#include "exif_handle.h"
#include "file_walk.h"
#include "keep_mtime.h"
#include "open_failure.h"
#include "ordered_run.h"
#include "output_stream.h"
#include "tessark/neskcomm.h"
#include "tessark/tessark.h"

namespace tessark_cli {
namespace {

// Runs the thumb subcommand in one of two modes, picked by the callback at the end. With -o,
// WriteThumbnail opens one file, copies its thumbnail to a file or to standard output, and prints
// its own failures. With --hide or --show, SwitchThumbnails walks the files and Switch changes
// each one in place, returning its failure text for the run's callback to print. Both modes clear
// the library's error record before calling the library, so an earlier failure is not taken for a
// new one.
struct ThumbOptions {
  std::string output;
  bool hide = false;
  bool show = false;
  bool keepMtime = false;
  bool recursive = false;
  bool quiet = false;
  unsigned jobs = 0;
  std::vector<std::string> files;
};

// The line carries an error number only when OpenFailure finds a cause; otherwise it gives kNoExif
// without a number.
std::string NotOpenedLine(const std::string& path) {
  const std::optional<Failure> f = OpenFailure(path);
  return f ? FailureLine(path, *f) : ProblemLine(path, kNoExif);
}

int WriteThumbnail(const std::string& path, const std::string& output) {
  ClearError();
  ExifHandle handle;
  if (!handle.Open(path, 1)) {
    const std::string line = NotOpenedLine(path);
    std::fwrite(line.data(), 1, line.size(), stderr);
    return kExitFailed;
  }
  // Tested before the destination is touched, so a file without a thumbnail leaves an existing
  // output as it was.
  if (!tskExifHasDCFThumb(handle.get())) {
    PrintProblem(path, "has no thumbnail");
    return kExitFailed;
  }
  if (IsStandardOutput(output)) {
    // Straight from the library's copy in memory: nothing is written to a
    // file, and standard output is never renamed over.
    std::string bytes;
    if (!handle.Thumbnail(&bytes)) {
      PrintFailure(path, OutputFailure("standard output", path, "thumbnail"));
      return kExitFailed;
    }
    // An empty string means success; anything else is the reason, which goes into the message.
    const std::string error = WriteToStandardOutput(bytes.data(), bytes.size());
    if (error.empty()) return kExitOk;
    PrintProblem(path, "thumbnail not written to standard output: " + error);
    return kExitFailed;
  }
  if (!tskExifGetDCFThumb(handle.get(), output.c_str())) {
    // OutputFailure looks at the destination first (a directory, the input itself, a protected
    // file, a bad folder) and falls back on the library's report.
    PrintFailure(path, OutputFailure(output, path, "thumbnail"));
    return kExitFailed;
  }
  return kExitOk;
}

FileResult Switch(const WalkItem& item, const ThumbOptions& o) {
  FileResult r;
  if (item.failure) {
    r.failed = true;
    r.err = FailureLine(item.path, *item.failure);
    return r;
  }
  KeptTimes times;
  std::string error;
  // The times must be taken before the library changes the file. If that fails, the file is left
  // unchanged, since its time could not be put back.
  if (o.keepMtime && !times.Capture(item.path, error)) {
    r.failed = true;
    r.err = ProblemLine(item.path, error);
    return r;
  }
  ClearError();
  // Hide and show exclude each other and one of them is set here, so show alone decides: 1
  // restores, 0 hides.
  if (!tskEnableDCFThumb(item.path.c_str(), o.show ? 1 : 0)) {
    const std::optional<Failure> f = OpenFailure(item.path);
    // The cause is looked up only after the call has failed. It lets PassOver tell an item to be
    // skipped quietly from a real failure.
    if (PassOver(item, f)) {
      r.skipped = true;
      return r;
    }
    r.failed = true;
    r.err = f ? FailureLine(item.path, *f) : ProblemLine(item.path, kNoExif);
    return r;
  }
  // A failure here comes after the switch: the file is reported as failed, but its thumbnail stays
  // hidden or restored.
  if (o.keepMtime && !times.Restore(item.path, error)) {
    r.failed = true;
    r.err = ProblemLine(item.path, error);
  }
  return r;
}

int SwitchThumbnails(const ThumbOptions& o) {
  WalkOptions walkOptions;
  walkOptions.recursive = o.recursive;
  walkOptions.accounted = JpegExtensions();  // thumbnails are JPEG files' own
  FileWalk walk(o.files, walkOptions);
  int status = kExitOk;
  RunOrdered(
      walk, o.jobs ? o.jobs : DefaultJobs(), [&o](const WalkItem& item) { return Switch(item, o); },
      [&](const FileResult& r) {
        if (r.failed) status = kExitFailed;
        // Skipped and successful items have an empty err, so this writes nothing for them and
        // needs no test of skipped.
        if (!o.quiet) std::fwrite(r.err.data(), 1, r.err.size(), stderr);
      });
  return status;
}

}  // namespace

void AddThumbCommand(CLI::App& app, int& status) {
  auto o = std::make_shared<ThumbOptions>();
  CLI::App* cmd = app.add_subcommand("thumb", "Write out, hide or restore the thumbnail of Exif JPEG files");
  cmd->footer(
      "Hiding renames the thumbnail's pointer tag in place (two bytes change);\n"
      "restoring renames it back. Nothing else in the file changes. Directories\n"
      "stand for the JPEG files in them.\n"
      "Examples:\n"
      "  tessark thumb photo.jpg -o thumb.jpg\n"
      "  tessark thumb photo.jpg -o - | display\n"
      "  tessark thumb --hide --keep-mtime *.jpg\n"
      "  tessark thumb --show -r ~/Pictures");
  // The option pointers are kept for the exclusion rules below, and this one also for the
  // callback, which counts the uses of -o.
  CLI::Option* out =
      cmd->add_option("-o,--output", o->output, "Write the thumbnail of FILE to this JPEG file (- for standard output)")
          ->type_name("OUT");
  CLI::Option* hide = cmd->add_flag("--hide", o->hide, "Hide the thumbnail of each FILE");
  CLI::Option* show = cmd->add_flag("--show", o->show, "Restore the hidden thumbnail of each FILE");
  CLI::Option* keep =
      cmd->add_flag("--keep-mtime", o->keepMtime, "With --hide or --show: keep each file's modification time");
  cmd->add_flag("-r,--recursive", o->recursive, "With --hide or --show: walk directories recursively");
  cmd->add_option("-j,--jobs", o->jobs, "With --hide or --show: files worked on at once (default: one per processor)")
      ->type_name("N")
      ->check(CLI::Range(1u, 1024u));
  cmd->add_flag("-q,--quiet", o->quiet, "No failure lines on standard error (the exit status still tells)");
  // These rules leave either -o or one of the two switches, so the callback can choose the mode
  // from hide and show alone.
  out->excludes(hide)->excludes(show)->excludes(keep);
  hide->excludes(show);
  cmd->add_option("FILE", o->files, "Exif JPEG files (and directories, with --hide or --show)")->required()->type_name("");
  cmd->callback([o, out, &status] {
    // Throwing from the callback makes parsing fail like any other bad option, before a file is
    // opened.
    if (!o->hide && !o->show && out->count() == 0) throw CLI::ValidationError("thumb", "one of -o, --hide or --show is needed");
    if (out->count() && o->files.size() != 1) throw CLI::ValidationError("thumb", "-o takes exactly one FILE");
    // The checks above make front() valid: without hide or show, -o was given, and with -o there
    // is exactly one file.
    status = (o->hide || o->show) ? SwitchThumbnails(*o) : WriteThumbnail(o->files.front(), o->output);
  });
}

}  // namespace tessark_cli
