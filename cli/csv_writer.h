// `tessark info --csv`: one header line, then one line per file (RFC 4180:
// comma-separated, CRLF line ends, a cell quoted when it holds a comma, a
// quote, a line break or blanks at its ends). The columns are the JSON keys,
// a group's fields named "group.field" (focal_35mm.mm, gps.latitude,
// texts.date), then error_code and error_message, filled only for a file
// that could not be read. Empty cells stand for null; rationals are
// "numerator/denominator". Text from a file's data that is not UTF-8 has
// each bad byte replaced by U+FFFD; file names are written byte for byte.
#ifndef TESSARK_CLI_CSV_WRITER_H
#define TESSARK_CLI_CSV_WRITER_H

#include <string>

#include "error_text.h"
#include "info_record.h"

namespace tessark_cli {

// The header line, with its line end.
std::string CsvHeader();
// The line of a file that was read, or of one that failed.
std::string CsvRow(const InfoRecord& r);
std::string CsvErrorRow(const std::string& file, const Failure& failure);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_CSV_WRITER_H
