// One record as the line `tessark info --json` prints: the host's JSON
// Lines and the Python module's tessark.read share it, so both give the
// same keys and values.
#ifndef TESSARK_CLI_INFO_JSON_H
#define TESSARK_CLI_INFO_JSON_H

#include <string>

#include "info_record.h"

namespace tessark_cli {

// The record's JSON object (its fields, or the error object of a file that
// could not be read), followed by a newline.
std::string JsonLine(const InfoRecord& r);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_INFO_JSON_H
