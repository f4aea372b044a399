// File names read from a list (--files-from), as `find -print` or
// `find -print0` writes them: the way `exiftool -@ FILE` and `xargs -0`
// take theirs.
#ifndef TESSARK_CLI_NAME_LIST_H
#define TESSARK_CLI_NAME_LIST_H

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace tessark_cli {

// Appends the names of the list at source ("-": standard input) to names.
// Without nul, one name per line: a "\r" before the line's end is dropped
// (a list saved on Windows), empty lines are skipped, and a name holding a
// zero byte is refused (such lists need nul). With nul, names end at zero
// bytes (the last one may end at the end of the list) and hold any other
// bytes, newlines included; empty names are skipped. A name "-" is the file
// of that name ("./-"), never standard input. On failure gives false with
// the reason in error; names is then left as it was.
bool ReadNameList(const std::string& source, bool nul, std::vector<std::string>& names, std::string& error);

// The same on the bytes of a list (the splitting alone).
bool SplitNameList(const std::string& list, bool nul, std::vector<std::string>& names, std::string& error);

// The options of a command that takes a list of names.
struct NameListOptions {
  std::string filesFrom;  // --files-from LIST; empty when not given
  bool nul = false;       // -0, --null
};

// Adds --files-from and -0 to cmd; the FILE arguments of cmd then become
// optional (inputs is where they go).
void AddNameListOptions(CLI::App* cmd, NameListOptions& options);

// Before a command runs: appends the names of the list to inputs (after
// the FILE arguments). Refuses a run without a name or list, a list read
// from standard input while an image is read from it too (FILE -), -0
// without a list, and a list that cannot be read, with a line on stderr.
// Returns kExitOk to go on, else the exit status to end with.
int TakeListedNames(const char* command, const NameListOptions& options, std::vector<std::string>& inputs);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_NAME_LIST_H
