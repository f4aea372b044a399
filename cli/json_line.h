// JSON Lines output: one object per line on stdout.
#ifndef TESSARK_CLI_JSON_LINE_H
#define TESSARK_CLI_JSON_LINE_H

#include <nlohmann/json.hpp>

namespace tessark_cli {

// Keys stay in the order they were added.
using Json = nlohmann::ordered_json;

// Writes the object and a newline. Text that is not valid UTF-8 (a camera's
// make may hold any bytes) has the bad bytes replaced by U+FFFD instead of
// failing the line.
void PrintJsonLine(const Json& object);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_JSON_LINE_H
