// Writing a command's whole output file at once.
#ifndef TESSARK_CLI_OUTPUT_FILE_H
#define TESSARK_CLI_OUTPUT_FILE_H

#include <string>

namespace tessark_cli {

// Writes text to path ("-": standard output). A file is written beside path
// under a temporary name and renamed over it once complete, so path holds
// either the whole new text or what it held before. Returns the OS's reason
// on failure, empty on success.
std::string WriteWholeFile(const std::string& path, const std::string& text);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_OUTPUT_FILE_H
