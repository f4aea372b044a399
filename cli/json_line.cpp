/*
 * Serializes one object without indentation and writes it with its newline in a single call.
 */
#include "json_line.h"

#include <cstdio>
#include <string>

namespace tessark_cli {

void PrintJsonLine(const Json& object) {
  std::string line = object.dump(-1, ' ', false, Json::error_handler_t::replace);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace tessark_cli
