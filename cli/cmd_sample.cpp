// tessark sample: write the project's sample image, an Exif JPEG file with
// every field the library reads, a thumbnail and a sound clip.
#include <memory>
#include <string>

#include "builder/sample.h"
#include "commands.h"
#include "error_text.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

namespace tessark_cli {
namespace {

// Written as every output of the library is (tessark/extra.h: tskWriteFile):
// whole or not at all, never over a device, FIFO or protected file, and an
// existing file is never lost.
int RunSample(const std::string& output) {
  const tsk::build::Bytes jpeg = tsk::build::MakeSampleJpeg();
  ClearError();
  if (!tskWriteFile(output.c_str(), jpeg.data(), jpeg.size())) {
    Failure f = ReportedFailure().value_or(Failure{TSK_ERR_FILE_IO, ErrorWords(TSK_ERR_FILE_IO)});
    f.message = "not written: " + f.message;
    PrintFailure(output, f);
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
