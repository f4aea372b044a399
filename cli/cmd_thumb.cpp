// tessark thumb: write out the thumbnail of an Exif JPEG file, or hide or
// restore it inside the file.
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "error_text.h"
#include "exif_handle.h"
#include "open_failure.h"
#include "tessark/tessark.h"

namespace tessark_cli {
namespace {

struct ThumbOptions {
  std::string output;
  bool hide = false;
  bool show = false;
  std::vector<std::string> files;
};

void PrintNotOpened(const std::string& path) {
  if (std::optional<Failure> f = OpenFailure(path))
    PrintFailure(path, *f);
  else
    PrintProblem(path, kNoExif);
}

int WriteThumbnail(const std::string& path, const std::string& output) {
  ClearError();
  ExifHandle handle;
  if (!handle.Open(path, 1)) {
    PrintNotOpened(path);
    return kExitFailed;
  }
  if (!tskExifHasDCFThumb(handle.get())) {
    PrintProblem(path, "has no thumbnail");
    return kExitFailed;
  }
  if (!tskExifGetDCFThumb(handle.get(), output.c_str())) {
    Failure f = ReportedFailure().value_or(Failure{TSK_ERR_FILE_IO, ErrorWords(TSK_ERR_FILE_IO)});
    f.message = "thumbnail not written to " + output + ": " + f.message;
    PrintFailure(path, f);
    return kExitFailed;
  }
  return kExitOk;
}

int SwitchThumbnails(const std::vector<std::string>& files, int enable) {
  int status = kExitOk;
  for (const std::string& path : files) {
    ClearError();
    if (tskEnableDCFThumb(path.c_str(), enable)) continue;
    status = kExitFailed;
    PrintNotOpened(path);
  }
  return status;
}

int RunThumb(const ThumbOptions& o) {
  if (o.hide || o.show) return SwitchThumbnails(o.files, o.show ? 1 : 0);
  return WriteThumbnail(o.files.front(), o.output);
}

}  // namespace

void AddThumbCommand(CLI::App& app, int& status) {
  auto o = std::make_shared<ThumbOptions>();
  CLI::App* cmd = app.add_subcommand("thumb", "Write out, hide or restore the thumbnail of Exif JPEG files");
  cmd->footer(
      "Hiding renames the thumbnail's pointer tag in place (two bytes change);\n"
      "restoring renames it back. Nothing else in the file changes.\n"
      "Examples:\n"
      "  tessark thumb photo.jpg -o thumb.jpg\n"
      "  tessark thumb --hide *.jpg\n"
      "  tessark thumb --show photo.jpg");
  CLI::Option* out = cmd->add_option("-o,--output", o->output, "Write the thumbnail of FILE to this JPEG file")->type_name("OUT");
  CLI::Option* hide = cmd->add_flag("--hide", o->hide, "Hide the thumbnail of each FILE");
  CLI::Option* show = cmd->add_flag("--show", o->show, "Restore the hidden thumbnail of each FILE");
  out->excludes(hide)->excludes(show);
  hide->excludes(show);
  cmd->add_option("FILE", o->files, "Exif JPEG files")->required()->type_name("");
  cmd->callback([o, out, &status] {
    if (!o->hide && !o->show && out->count() == 0) throw CLI::ValidationError("thumb", "one of -o, --hide or --show is needed");
    if (out->count() && o->files.size() != 1) throw CLI::ValidationError("thumb", "-o takes exactly one FILE");
    status = RunThumb(*o);
  });
}

}  // namespace tessark_cli
