// tessark flip, rotate, transpose and transverse: lossless transforms of a
// JPEG file into another (or the same) file, and rotate --auto, which turns
// photos upright as their Orientation tag says.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "error_text.h"
#include "keep_mtime.h"
#include "ordered_run.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

namespace tessark_cli {
namespace {

// Each command parses its arguments into its own TransformOptions, and its callback stores the
// exit code in the caller's status. Nearly all work goes through Transformed, which turns one
// source into one destination and returns its messages in a FileResult instead of printing them.
// TransformOne prints that result at once, while TurnUpright hands many of them to RunOrdered. A
// rotation by a multiple of 360 degrees takes its own path at the end of RunRotate. Around each
// library call, ClearError must come before and ReportedFailure after, on the same thread.
struct TransformOptions {
  std::vector<std::string> args;  // SRC DST [DEGREES], or the files of --auto
  std::string output;             // -o of --auto
  bool vertical = false;
  bool automatic = false;
  bool perfect = false;
  bool keepMtime = false;
  bool keepOrientation = false;
  unsigned jobs = 0;  // rotate --auto: 0 is one per processor
  std::string copy = "all";
};

// The transform service refuses a source it cannot read; a source that is
// not there at all is told as such.
bool SourceThere(const std::string& source, FileResult* r) {
  // The error_code overload keeps exists from throwing. ec is set when the check itself fails, for
  // example on a directory that may not be searched, and its message is then used. A plain absence
  // leaves ec clear, hence the fixed text.
  std::error_code ec;
  if (std::filesystem::exists(source, ec)) return true;
  r->failed = true;
  r->err = ProblemLine(source, ec ? ec.message() : std::string("No such file or directory"));
  return false;
}

// For callers without a FileResult to fill: the same check, with the line printed to stderr at
// once.
bool SourceThere(const std::string& source) {
  FileResult r;
  if (SourceThere(source, &r)) return true;
  std::fwrite(r.err.data(), 1, r.err.size(), stderr);
  return false;
}

// Turns the outcome of a transform call into r, which stays untouched on success. Call it straight
// after the library call on the same thread, before anything clears or replaces the report it
// reads.
void Finish(int ok, const std::string& source, const std::string& destination, FileResult* r) {
  if (ok) return;
  Failure f = ReportedFailure().value_or(Failure{TSK_ERR_FILE_IO, ErrorWords(TSK_ERR_FILE_IO)});
  // These four codes concern the source or the request, so their message stands alone. Any other
  // failure is reported under the source's name too, so the destination is put into the text:
  // "out.jpg not written: ...".
  if (f.code != TSK_ERR_NOT_JPEG && f.code != TSK_ERR_BAD_ANGLE && f.code != TSK_ERR_NOT_EXACT &&
      f.code != TSK_ERR_IMAGE_TOO_LARGE)
    f.message = destination + " not written: " + f.message;
  r->failed = true;
  r->err = FailureLine(source, f);
}

// Any word other than "exif" and "none" means all; the IsMember check in AddCommonOptions rejects
// unknown words before this runs.
int CopyMode(const std::string& copy) {
  return copy == "exif" ? TSK_COPY_EXIF : copy == "none" ? TSK_COPY_NONE : TSK_COPY_ALL;
}

// One transform of source into destination, of the picture a viewer shows;
// the result gets the source's times with --keep-mtime. Safe to call from
// several threads at once (the error service keeps each thread's report).
FileResult Transformed(const std::string& source, const std::string& destination, int operation,
                       const TransformOptions& o) {
  FileResult r;
  if (!SourceThere(source, &r)) return r;
  KeptTimes times;
  std::string error;
  // The times are read before the transform because source and destination may be the same file,
  // whose old times would be gone afterwards. If they can't be read, nothing is written.
  if (o.keepMtime && !times.Capture(source, error)) {
    r.failed = true;
    r.err = ProblemLine(source, error);
    return r;
  }
  // Drops any earlier report on this thread, so that Finish can't blame this file for a previous
  // one's failure.
  ClearError();
  TSK_TRANSFORM how = {};
  how.operation = operation;
  how.copy = CopyMode(o.copy);
  how.flags = TSK_XFORM_SHOWN | (o.perfect ? TSK_XFORM_PERFECT : 0) |
              (o.keepOrientation ? TSK_XFORM_KEEP_ORIENTATION : 0);
  Finish(tskExifJpgTransform(source.c_str(), destination.c_str(), &how), source, destination, &r);
  // Runs only after a successful transform. If the times can't be set, the file counts as failed
  // although the new picture is in place, which the message says.
  if (!r.failed && o.keepMtime && !times.Restore(destination, error)) {
    r.failed = true;
    r.err = ProblemLine(destination, "written, but " + error);
  }
  return r;
}

// Runs a single transform on the calling thread and prints its message, if there is one.
int TransformOne(const std::string& source, const std::string& destination, int operation,
                 const TransformOptions& o) {
  const FileResult r = Transformed(source, destination, operation, o);
  std::fwrite(r.err.data(), 1, r.err.size(), stderr);
  return r.failed ? kExitFailed : kExitOk;
}

// rotate --auto over many files in place, on o.jobs threads; the lines on
// stderr come in the order of the files whatever the number of jobs.
int TurnUpright(const TransformOptions& o) {
  size_t next = 0;
  int status = kExitOk;
  RunOrdered(
      [&](WalkItem& item) {
        // Returning false tells RunOrdered that there are no more files.
        if (next == o.args.size()) return false;
        item = WalkItem{};
        item.path = o.args[next++];
        return true;
      },
      o.jobs ? o.jobs : DefaultJobs(),
      [&o](const WalkItem& item) { return Transformed(item.path, item.path, TSK_XFORM_AUTO, o); },
      [&](const FileResult& r) {
        // status only ever moves from success to failure, so one bad file decides the exit code
        // even when later files succeed.
        if (r.failed) status = kExitFailed;
        std::fwrite(r.err.data(), 1, r.err.size(), stderr);
      });
  return status;
}

// Demands exactly n arguments; what describes the expected form in the error message.
void NeedArgs(const TransformOptions& o, size_t n, const char* what) {
  if (o.args.size() != n) throw CLI::ValidationError(std::string("expected ") + what);
}

// Checks the combinations that the option declarations can't express, since ARGS has a different
// shape with --auto, with --auto -o and with a plain angle.
int RunRotate(const TransformOptions& o) {
  if (o.automatic) {
    if (o.args.empty()) throw CLI::ValidationError("--auto: expected FILE...");
    if (o.keepOrientation) throw CLI::ValidationError("--keep-orientation does not go with --auto");
    if (!o.output.empty()) {
      NeedArgs(o, 1, "one SRC with -o DST");
      return TransformOne(o.args[0], o.output, TSK_XFORM_AUTO, o);
    }
    return TurnUpright(o);
  }
  if (!o.output.empty()) throw CLI::ValidationError("-o goes with --auto");
  // jobs is nonzero only when -j was given, because the option's range starts at 1.
  if (o.jobs) throw CLI::ValidationError("-j goes with --auto");
  NeedArgs(o, 3, "SRC DST DEGREES");
  const std::string& text = o.args[2];
  // Digits only, so "-90" and "90.0" are refused. Nine digits give at most 999999999, which fits a
  // 32-bit unsigned, so stoul can't throw and the cast loses nothing.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    throw CLI::ValidationError("DEGREES: not a whole number of degrees: " + text);
  const unsigned degrees = static_cast<unsigned>(std::stoul(text));
  // 0, 360 and 720 pass as no turn. 450 is refused, although it would equal a quarter turn,
  // because larger angles are not reduced.
  if (degrees != 90 && degrees != 180 && degrees != 270 && degrees % 360 != 0)
    throw CLI::ValidationError("DEGREES: 90, 180, 270 or a multiple of 360 (no turn), not " + text);
  const std::string &source = o.args[0], &destination = o.args[1];
  if (degrees == 90 || degrees == 180 || degrees == 270)
    return TransformOne(source, destination,
                        degrees == 90 ? TSK_XFORM_ROTATE90 : degrees == 180 ? TSK_XFORM_ROTATE180 : TSK_XFORM_ROTATE270,
                        o);
  // No turn: the library's own check of the source, and nothing written,
  // so a failure is the source's: a read failure says the OS's reason, or
  // that the data are cut short.
  if (!SourceThere(source)) return kExitFailed;
  ClearError();
  const int ok = tskExifJpgRotate(source.c_str(), destination.c_str(), degrees);
  if (ok) {
    PrintProblem(source, text + " degrees is no turn: " + destination + " not written");
    return kExitOk;
  }
  Failure f = ReportedFailure().value_or(Failure{TSK_ERR_FILE_IO, ErrorWords(TSK_ERR_FILE_IO)});
  ExplainReadFailure(f);
  PrintFailure(source, f);
  return kExitFailed;
}

// The options every transform command takes.
void AddCommonOptions(CLI::App* c, TransformOptions& o) {
  // The options are bound by reference to o's fields and filled during parsing, so o must outlive
  // the parse. The callers ensure this by capturing its shared_ptr in the command's callback.
  c->add_flag("--perfect", o.perfect,
              "Refuse, rather than trim, when the width or height is not a whole number of blocks");
  c->add_option("--copy", o.copy, "Segments to carry over: all (default), exif, none")
      ->check(CLI::IsMember({"all", "exif", "none"}))
      ->type_name("WHAT");
  c->add_flag("--keep-mtime", o.keepMtime, "Give the result the source's access and modification times");
  c->add_flag("--keep-orientation", o.keepOrientation,
              "Keep the Orientation tag and move only the pixels that must move (default: upright pixels, "
              "Orientation 1)");
}

}  // namespace

// The callbacks run during parsing, after this function has returned, so status must still exist
// then.
void AddFlipCommands(CLI::App& app, int& status) {
  const char* lossless =
      "The operation acts on the picture as viewers show it, its Exif Orientation\n"
      "applied: the result shows the source's picture flipped or rotated as asked.\n"
      "By default the result's pixels are stored upright and its Orientation set\n"
      "to 1, so viewers that ignore the tag show it right too; --keep-orientation\n"
      "keeps the tag and moves the pixels to match. The picture's compressed data\n"
      "are moved, not decoded and encoded again. A partial block row or column at\n"
      "an edge that would move to the top or left is trimmed (--perfect refuses\n"
      "instead); an image smaller than one block that way is refused. The Exif\n"
      "data travel with the picture, its pixel size tags set to the result's. The\n"
      "thumbnail is turned with the picture and keeps its whole view: one that is\n"
      "not whole blocks where the turn trims (a preview of a few kilobytes) is\n"
      "decoded, turned and encoded again at about its old size, never cropped.\n"
      "DST may be SRC; it is replaced only once complete.\n";

  auto flip = std::make_shared<TransformOptions>();
  CLI::App* f = app.add_subcommand("flip", "Mirror a JPEG file left to right (or top to bottom) without loss");
  f->footer(std::string(lossless) +
            "Examples:\n"
            "  tessark flip photo.jpg mirrored.jpg\n"
            "  tessark flip --vertical photo.jpg upside-down.jpg");
  f->add_flag("--vertical", flip->vertical, "Flip top to bottom instead of left to right");
  AddCommonOptions(f, *flip);
  // expected(2) guarantees that args[0] and args[1] exist when the callback reads them.
  f->add_option("SRC DST", flip->args, "JPEG file to flip and the file to write")->required()->expected(2);
  f->callback([flip, &status] {
    status = TransformOne(flip->args[0], flip->args[1], flip->vertical ? TSK_XFORM_VFLIP : TSK_XFORM_HFLIP, *flip);
  });

  auto rot = std::make_shared<TransformOptions>();
  CLI::App* r = app.add_subcommand("rotate", "Rotate a JPEG file clockwise without loss, or turn photos upright");
  r->footer(std::string(lossless) +
            "DEGREES is 90, 180 or 270; a multiple of 360 writes nothing.\n"
            "With --auto, each FILE is turned as its Exif Orientation says and its\n"
            "Orientation set to 1, thumbnail included, replacing the file atomically;\n"
            "a file already upright is left alone (its image data are not even\n"
            "decoded). With -o, one SRC goes to DST. -j N works on N files at once,\n"
            "with the same results and messages, in the same order, as one at a time.\n"
            "Examples:\n"
            "  tessark rotate photo.jpg upright.jpg 90\n"
            "  tessark rotate --auto --keep-mtime *.jpg\n"
            "  tessark rotate --auto phone.jpg -o upright.jpg");
  r->add_flag("--auto", rot->automatic, "Apply each file's Orientation tag");
  r->add_option("-o,--output", rot->output, "With --auto and one SRC: the file to write")->type_name("DST");
  r->add_option("-j,--jobs", rot->jobs, "With --auto: files worked on at once (default: one per processor)")
      ->type_name("N")
      ->check(CLI::Range(1u, 1024u));
  AddCommonOptions(r, *rot);
  // No count is set here because it depends on --auto and -o; RunRotate checks it.
  r->add_option("ARGS", rot->args, "SRC DST DEGREES, or with --auto FILE... (or SRC -o DST)")
      ->required()
      ->type_name("");
  r->callback([rot, &status] { status = RunRotate(*rot); });

  const struct {
    const char* name;
    const char* about;
    int operation;
  } diagonals[] = {
      {"transpose", "Mirror a JPEG file about its top-left to bottom-right diagonal without loss",
       TSK_XFORM_TRANSPOSE},
      {"transverse", "Mirror a JPEG file about its top-right to bottom-left diagonal without loss",
       TSK_XFORM_TRANSVERSE},
  };
  for (const auto& d : diagonals) {
    // A fresh object on each pass, so the two commands don't share arguments or flags.
    auto opts = std::make_shared<TransformOptions>();
    CLI::App* c = app.add_subcommand(d.name, d.about);
    c->footer(std::string(lossless) + "Example:\n  tessark " + d.name + " photo.jpg out.jpg");
    AddCommonOptions(c, *opts);
    c->add_option("SRC DST", opts->args, "JPEG file and the file to write")->required()->expected(2);
    // Copied so that the callback holds the value itself; d refers to a local array that is gone
    // when the callback runs.
    const int operation = d.operation;
    c->callback([opts, operation, &status] { status = TransformOne(opts->args[0], opts->args[1], operation, *opts); });
  }
}

}  // namespace tessark_cli
