// The host's commands. Each Add function registers one subcommand whose
// callback runs it and stores the exit status in status.
#ifndef TESSARK_CLI_COMMANDS_H
#define TESSARK_CLI_COMMANDS_H

#include <CLI/CLI.hpp>

namespace tessark_cli {

// Exit statuses.
enum { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

void AddInfoCommand(CLI::App& app, int& status);
void AddThumbCommand(CLI::App& app, int& status);
void AddAudioCommand(CLI::App& app, int& status);
void AddFactorCommand(CLI::App& app, int& status);
void AddFlipCommands(CLI::App& app, int& status);  // flip and rotate
void AddSampleCommand(CLI::App& app, int& status);
void AddReportCommand(CLI::App& app, int& status);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_COMMANDS_H
