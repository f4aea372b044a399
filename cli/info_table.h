// The readable table of `tessark info`: one block per file, in the host's
// own English words built from the stored values (the library's display
// texts are for the JSON's "texts"). Everything taken from the file (its
// name, make, model, lens) is made terminal-safe.
#ifndef TESSARK_CLI_INFO_TABLE_H
#define TESSARK_CLI_INFO_TABLE_H

#include <string>

#include "info_record.h"

namespace tessark_cli {

// The block of one file, ending in a newline; a warning (InfoRecord::
// warnings) is a row of its own.
std::string InfoTable(const InfoRecord& r);
// The block of a file that could not be read: its name and the failure.
std::string InfoErrorTable(const std::string& file, const Failure& failure);

// Words for people, from stored values (exposed for the tests).
std::string FlashWords(int64_t value);                      // "fired (compulsory flash)"
std::string SecondsWords(double seconds);                   // "1/160 s", "0.5 s", "30 s"
std::string Decimal(double v, int maxDecimals);             // rounded, no trailing zeros: "28.05", "33"
std::string OrientationWords(int64_t value);                // "rotate 90° clockwise to show"

}  // namespace tessark_cli

#endif  // TESSARK_CLI_INFO_TABLE_H
