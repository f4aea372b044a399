// `-o -`: outputs that go to standard output. The library writes files by
// name (beside the destination, then renamed over it), so such an output is
// written into a private temporary folder first and copied out from there.
#ifndef TESSARK_CLI_OUTPUT_STREAM_H
#define TESSARK_CLI_OUTPUT_STREAM_H

#include <functional>
#include <string>

namespace tessark_cli {

// Whether output names standard output: "-", /dev/stdout, /dev/fd/1 or
// /proc/self/fd/1.
bool IsStandardOutput(const std::string& output);

// Runs write(path) with path a fresh name in a private temporary folder,
// then copies what it wrote to standard output and removes the folder.
// Gives write's result; false with error set when the copy fails (write's
// own failure leaves error empty).
bool WriteToStandardOutput(const std::function<bool(const std::string& path)>& write, std::string& error);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_OUTPUT_STREAM_H
