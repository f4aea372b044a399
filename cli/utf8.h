// UTF-8 checking for text that comes from files and file names.
#ifndef TESSARK_CLI_UTF8_H
#define TESSARK_CLI_UTF8_H

#include <cstddef>
#include <string>
#include <string_view>

namespace tessark_cli {

// Length of the well-formed UTF-8 sequence that starts text[at] (1 to 4),
// or 0 when the byte there starts none: a stray continuation byte, a cut
// sequence, an overlong form, a surrogate or a code point above U+10FFFF.
size_t Utf8SequenceAt(std::string_view text, size_t at);

// Text for a terminal: control characters (C0, DEL and C1) and bytes that
// are not UTF-8 are written as \xHH, and bidirectional controls (U+202A to
// U+202E, U+2066 to U+2069) as \uHHHH, so that what a file holds can neither
// move the cursor, clear the screen, retitle the window nor reorder what is
// shown. Everything else stays as it is.
std::string TerminalSafe(std::string_view text);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_UTF8_H
