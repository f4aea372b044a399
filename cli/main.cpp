// tessark: the command-line host of libtessark. It reaches the library only
// through its public exports and the error service's reader, as any
// application does, and calls it from this thread and, in runs over many
// files, from worker threads.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "commands.h"
#include "install_paths.h"
#include "tessark/extra.h"
#include "suggest.h"

int main(int argc, char** argv) {
  using namespace tessark_cli;
  // Output to a file or a pipe goes out in large writes: a run over many
  // files writes a line each, and one thread writes them all.
  if (::isatty(STDOUT_FILENO) != 1) std::setvbuf(stdout, nullptr, _IOFBF, size_t(1) << 16);
  CLI::App app{"Reads the Exif metadata of camera JPEG files: shooting data, display texts,\n"
               "thumbnail and sound clip; flips and rotates JPEG files without loss.",
               "tessark"};
  app.set_version_flag("--version", "tessark " TESSARK_VERSION);
  app.require_subcommand(1);
  app.footer("Exit status: 0 all went well, 1 some file failed, 2 bad usage.\n"
             "Run 'tessark COMMAND --help' for the options of a command.");

  // The camera table installed with the host stands in for a private one
  // (the private temporary directory is wiped with the rest of /tmp).
  const std::string cameraData = InstalledCameraData();
  if (!cameraData.empty()) tskSetCameraDataFallback(cameraData.c_str());

  int status = kExitOk;
  AddInfoCommand(app, status);
  AddThumbCommand(app, status);
  AddAudioCommand(app, status);
  AddFactorCommand(app, status);
  AddFlipCommands(app, status);
  AddSampleCommand(app, status);
  AddReportCommand(app, status);

  // A first word that is no command and no option is a mistyped command:
  // say which one was likely meant rather than that one is missing.
  if (argc > 1 && argv[1][0] != '-') {
    std::vector<std::string> names;
    for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) names.push_back(sub->get_name());
    const std::string word = argv[1];
    if (std::find(names.begin(), names.end(), word) == names.end()) {
      const std::string guess = Nearest(word, names);
      std::fprintf(stderr, "tessark: '%s' is not a command.%s%s%s\nRun 'tessark --help' for the commands.\n",
                   word.c_str(), guess.empty() ? "" : " Did you mean '", guess.c_str(), guess.empty() ? "" : "'?");
      return kExitUsage;
    }
  }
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
