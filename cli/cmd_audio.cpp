// tessark audio: write out the sound clip an Exif JPEG file carries.
#include <memory>
#include <string>

#include "commands.h"
#include "error_text.h"
#include "exif_handle.h"
#include "open_failure.h"
#include "output_stream.h"
#include "tessark/tessark.h"

namespace tessark_cli {
namespace {

struct AudioOptions {
  std::string file;
  std::string output;
};

int RunAudio(const AudioOptions& o) {
  // Drops an error left by an earlier library call, so that it cannot be taken for a failure of
  // this run.
  ClearError();
  ExifHandle handle;
  // The clip is found from the segment list alone: no directories needed.
  if (!handle.Open(o.file, 0)) {
    // Without a failure to name, the report falls back to kNoExif; the exit status is the same
    // either way.
    if (std::optional<Failure> f = OpenFailure(o.file))
      PrintFailure(o.file, *f);
    else
      PrintProblem(o.file, kNoExif);
    return kExitFailed;
  }
  // Tested before the output is touched, so a file without a clip leaves the destination as it
  // was.
  if (!tskExifHasAudio(handle.get())) {
    PrintProblem(o.file, "has no sound clip");
    return kExitFailed;
  }
  if (IsStandardOutput(o.output)) {
    // Straight from the library's copy in memory, as thumb -o - does.
    std::string bytes;
    // The clip is fetched whole before the first byte goes out: a failed fetch puts nothing on
    // standard output.
    if (!handle.Audio(&bytes)) {
      PrintFailure(o.file, OutputFailure("standard output", o.file, "sound clip"));
      return kExitFailed;
    }
    // An empty text means success; otherwise it is the reason added to the message.
    const std::string error = WriteToStandardOutput(bytes.data(), bytes.size());
    if (error.empty()) return kExitOk;
    PrintProblem(o.file, "sound clip not written to standard output: " + error);
    return kExitFailed;
  }
  if (!tskExifGetAudio(handle.get(), o.output.c_str())) {
    PrintFailure(o.file, OutputFailure(o.output, o.file, "sound clip"));
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

void AddAudioCommand(CLI::App& app, int& status) {
  // The callback runs after this function has returned, so it shares ownership of the options.
  // status is held by reference and must outlive the parse.
  auto o = std::make_shared<AudioOptions>();
  CLI::App* cmd = app.add_subcommand("audio", "Write out the sound clip of an Exif JPEG file");
  cmd->footer(
      "The clip is written as the RIFF (WAVE) file the camera stored.\n"
      "Example:\n"
      "  tessark audio photo.jpg -o memo.wav\n"
      "  tessark audio photo.jpg -o - | aplay");
  cmd->add_option("FILE", o->file, "Exif JPEG file")->required()->type_name("");
  cmd->add_option("-o,--output", o->output, "WAVE file to write (- for standard output)")->required()->type_name("OUT");
  cmd->callback([o, &status] { status = RunAudio(*o); });
}

}  // namespace tessark_cli
