// tessark: the command-line host of libtessark. It reaches the library only
// through its public exports and the error service's reader, as any
// application does, and calls it from this one thread.
#include <cstdio>
#include <exception>

#include "commands.h"

int main(int argc, char** argv) {
  using namespace tessark_cli;
  CLI::App app{"Reads the Exif metadata of camera JPEG files: shooting data, display texts,\n"
               "thumbnail and sound clip; flips and rotates JPEG files without loss.",
               "tessark"};
  app.set_version_flag("--version", "tessark " TESSARK_VERSION);
  app.require_subcommand(1);
  app.footer("Exit status: 0 all went well, 1 some file failed, 2 bad usage.\n"
             "Run 'tessark COMMAND --help' for the options of a command.");

  int status = kExitOk;
  AddInfoCommand(app, status);
  AddThumbCommand(app, status);
  AddAudioCommand(app, status);
  AddFactorCommand(app, status);
  AddFlipCommands(app, status);
  AddSampleCommand(app, status);
  AddReportCommand(app, status);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version end the parse with status 0; anything else is
    // a usage error.
    return app.exit(e) == 0 ? kExitOk : kExitUsage;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tessark: %s\n", e.what());
    return kExitFailed;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::perror("tessark: writing the output");
    return kExitFailed;
  }
  return status;
}
