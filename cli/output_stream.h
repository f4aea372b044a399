// Where a command's output goes: standard output for `-o -`, written there
// directly, or a file, written the way the library writes every output
// (tessark/extra.h, tskWriteFile: whole or not at all, and only where a file
// may be replaced).
#ifndef TESSARK_CLI_OUTPUT_STREAM_H
#define TESSARK_CLI_OUTPUT_STREAM_H

#include <cstddef>
#include <string>

namespace tessark_cli {

// Whether output names standard output: "-", /dev/stdout, /dev/fd/1 or
// /proc/self/fd/1.
bool IsStandardOutput(const std::string& output);

// Writes the size bytes at data to standard output, after what stdio holds
// for it. Returns the OS's reason on failure, empty on success.
std::string WriteToStandardOutput(const void* data, size_t size);

// Writes the size bytes at data to output: standard output when output
// names it, else the file through tskWriteFile. Returns the reason on
// failure ("is a directory", "No space left on device", ...), empty on
// success.
std::string WriteOutput(const std::string& output, const void* data, size_t size);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_OUTPUT_STREAM_H
