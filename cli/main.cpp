// tessark: the command-line host of libtessark. It reaches the library only
// through its public exports and the error service's reader, as any
// application does, and calls it from this thread and, in runs over many
// files, from worker threads.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "commands.h"
#include "install_paths.h"
#include "tessark/extra.h"
#include "suggest.h"

namespace {

// Every command, in the order of the help's list, with the function that
// registers it: one registers the four transforms, listed next to each other.
struct Command {
  const char* name;
  void (*add)(CLI::App&, int&);
};
constexpr Command kCommands[] = {
    {"info", tessark_cli::AddInfoCommand},        {"thumb", tessark_cli::AddThumbCommand},
    {"audio", tessark_cli::AddAudioCommand},      {"factor", tessark_cli::AddFactorCommand},
    {"flip", tessark_cli::AddFlipCommands},       {"rotate", tessark_cli::AddFlipCommands},
    {"transpose", tessark_cli::AddFlipCommands},  {"transverse", tessark_cli::AddFlipCommands},
    {"sample", tessark_cli::AddSampleCommand},    {"report", tessark_cli::AddReportCommand},
};

}  // namespace

int main(int argc, char** argv) {
  using namespace tessark_cli;
  // Output to a file or a pipe goes out in large writes: a run over many
  // files writes a line each, and one thread writes them all. The buffer is
  // given: with none, the C library keeps its own of one disk block and
  // ignores the size asked for.
  static char outBuffer[size_t(1) << 16];
  if (::isatty(STDOUT_FILENO) != 1) std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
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

  // Only the command that the first word names is registered: building the
  // options of every command was most of a one-file run's own work. A lone
  // --version needs none; without a command otherwise (--help, no word) all
  // are, for the list of commands.
  int status = kExitOk;
  const Command* named = nullptr;
  for (const Command& c : kCommands)
    if (argc > 1 && std::strcmp(argv[1], c.name) == 0) named = &c;
  if (named) {
    named->add(app, status);
  } else if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    // The version flag ends the parse before any command is looked for.
  } else if (argc > 1 && argv[1][0] != '-') {
    // A first word that is no command and no option is a mistyped command:
    // say which one was likely meant rather than that one is missing.
    std::vector<std::string> names;
    for (const Command& c : kCommands) names.push_back(c.name);
    const std::string guess = Nearest(argv[1], names);
    std::fprintf(stderr, "tessark: '%s' is not a command.%s%s%s\nRun 'tessark --help' for the commands.\n",
                 argv[1], guess.empty() ? "" : " Did you mean '", guess.c_str(), guess.empty() ? "" : "'?");
    return kExitUsage;
  } else {
    for (size_t i = 0; i < std::size(kCommands); ++i)
      if (i == 0 || kCommands[i].add != kCommands[i - 1].add) kCommands[i].add(app, status);
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version end the parse with status 0; anything else is
    // a usage error. Help that could not be written all is a failure.
    const int code = app.exit(e);
    std::cout.flush();
    if (code == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout)) {
      const int err = errno ? errno : EIO;
      std::fprintf(stderr, "tessark: writing the output: %s\n", std::strerror(err));
      return kExitFailed;
    }
    return code == 0 ? kExitOk : kExitUsage;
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
