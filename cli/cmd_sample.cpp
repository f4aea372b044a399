// tessark sample: write the project's sample image, an Exif JPEG file with
// every field the library reads, a thumbnail and a sound clip.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "builder/sample.h"
#include "commands.h"
#include "error_text.h"

namespace tessark_cli {
namespace {

int RunSample(const std::string& output) {
  const tsk::build::Bytes jpeg = tsk::build::MakeSampleJpeg();
  std::FILE* f = std::fopen(output.c_str(), "wb");
  if (!f) {
    PrintProblem(output, std::strerror(errno));
    return kExitFailed;
  }
  const bool written = std::fwrite(jpeg.data(), 1, jpeg.size(), f) == jpeg.size();
  const int err = errno;
  if (std::fclose(f) != 0 || !written) {
    PrintProblem(output, std::string("not written: ") + std::strerror(written ? errno : err));
    std::remove(output.c_str());
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

void AddSampleCommand(CLI::App& app, int& status) {
  auto output = std::make_shared<std::string>();
  CLI::App* cmd = app.add_subcommand("sample", "Write a sample Exif JPEG file to try the other commands on");
  cmd->footer(
      "The sample is drawn and encoded by tessark itself. It carries every Exif\n"
      "field tessark reads, a thumbnail and a sound clip.\n"
      "Example:\n"
      "  tessark sample sample.jpg && tessark info sample.jpg");
  cmd->add_option("OUT", *output, "JPEG file to write")->required()->type_name("");
  cmd->callback([output, &status] { status = RunSample(*output); });
}

}  // namespace tessark_cli
