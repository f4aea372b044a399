// tessark flip and tessark rotate: lossless transforms of a JPEG file into
// another (or the same) file.
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "commands.h"
#include "error_text.h"
#include "tessark/tessark.h"

namespace tessark_cli {
namespace {

struct TransformOptions {
  std::string source;
  std::string destination;
  bool vertical = false;
  unsigned int degrees = 0;
};

// The transform service refuses a source it cannot read as "not a JPEG";
// a source that is not there at all is told as such.
bool SourceThere(const std::string& source) {
  std::error_code ec;
  if (std::filesystem::exists(source, ec)) return true;
  PrintProblem(source, ec ? ec.message() : std::string("No such file or directory"));
  return false;
}

int Finish(int ok, const TransformOptions& o) {
  if (ok) return kExitOk;
  Failure f = ReportedFailure().value_or(Failure{TSK_ERR_FILE_IO, ErrorWords(TSK_ERR_FILE_IO)});
  if (f.code != TSK_ERR_NOT_JPEG && f.code != TSK_ERR_BAD_ANGLE) f.message = o.destination + " not written: " + f.message;
  PrintFailure(o.source, f);
  return kExitFailed;
}

int RunFlip(const TransformOptions& o) {
  if (!SourceThere(o.source)) return kExitFailed;
  ClearError();
  return Finish(tskExifJpgFlip(o.source.c_str(), o.destination.c_str(), o.vertical ? 1 : 0), o);
}

int RunRotate(const TransformOptions& o) {
  if (!SourceThere(o.source)) return kExitFailed;
  ClearError();
  const int ok = tskExifJpgRotate(o.source.c_str(), o.destination.c_str(), o.degrees);
  if (ok && o.degrees % 360 == 0)
    PrintProblem(o.source, std::to_string(o.degrees) + " degrees is no turn: " + o.destination + " not written");
  return Finish(ok, o);
}

}  // namespace

void AddFlipCommands(CLI::App& app, int& status) {
  const char* lossless =
      "The picture's compressed data are moved, not decoded and encoded again; a\n"
      "partial block row or column at the edge is trimmed. The Exif data travel\n"
      "with the picture and the destination's thumbnail is hidden, since it no\n"
      "longer shows the picture's orientation. DST may be SRC.\n";

  auto flip = std::make_shared<TransformOptions>();
  CLI::App* f = app.add_subcommand("flip", "Mirror a JPEG file left to right (or top to bottom) without loss");
  f->footer(std::string(lossless) +
            "Examples:\n"
            "  tessark flip photo.jpg mirrored.jpg\n"
            "  tessark flip --vertical photo.jpg upside-down.jpg");
  f->add_flag("--vertical", flip->vertical, "Flip top to bottom instead of left to right");
  f->add_option("SRC", flip->source, "JPEG file to flip")->required()->type_name("");
  f->add_option("DST", flip->destination, "File to write")->required()->type_name("");
  f->callback([flip, &status] { status = RunFlip(*flip); });

  auto rot = std::make_shared<TransformOptions>();
  CLI::App* r = app.add_subcommand("rotate", "Rotate a JPEG file clockwise without loss");
  r->footer(std::string(lossless) +
            "DEGREES is 90, 180 or 270; a multiple of 360 writes nothing.\n"
            "Example:\n"
            "  tessark rotate photo.jpg upright.jpg 90");
  r->add_option("SRC", rot->source, "JPEG file to rotate")->required()->type_name("");
  r->add_option("DST", rot->destination, "File to write")->required()->type_name("");
  r->add_option("DEGREES", rot->degrees, "Clockwise angle: 90, 180 or 270")->required()->type_name("");
  r->callback([rot, &status] { status = RunRotate(*rot); });
}

}  // namespace tessark_cli
