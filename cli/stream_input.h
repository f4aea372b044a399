// Images that arrive on a stream (`-` for standard input, a pipe or a
// terminal named by path): the library reads files it can seek in, so the
// stream is first copied into a temporary file that has no name.
#ifndef TESSARK_CLI_STREAM_INPUT_H
#define TESSARK_CLI_STREAM_INPUT_H

#include <cstdint>
#include <string>

namespace tessark_cli {

// The most a stream is read: no image a camera or phone makes comes near it,
// and an endless stream (`yes | tessark info -`, /dev/zero) must neither
// fill $TMPDIR nor run for ever.
inline constexpr uint64_t kStreamLimit = uint64_t(256) << 20;

// Whether path stands for a stream to be copied rather than a file: "-",
// or a FIFO, character device or socket.
bool IsStreamInput(const std::string& path);

// Copies the stream (standard input for "-") into an unnamed temporary file
// in $TMPDIR (else /tmp), removed when the process ends. On success path
// becomes a name of that file (/proc/self/fd/N); on failure gives false with
// the reason in error. A stream longer than kStreamLimit is refused once that
// much is read, and no more than that is ever written to the file.
bool SpoolStream(std::string& path, std::string& error);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_STREAM_INPUT_H
