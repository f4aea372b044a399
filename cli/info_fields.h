// The fields of `tessark info --json` and `--csv`, in their order and under
// their names (the README's key table): one list for every output.
#ifndef TESSARK_CLI_INFO_FIELDS_H
#define TESSARK_CLI_INFO_FIELDS_H

#include <string>

#include "error_text.h"
#include "field_sink.h"
#include "info_record.h"

namespace tessark_cli {

// Every field of a record that was read (r.error empty), absent values as
// nulls.
void VisitInfo(const InfoRecord& r, FieldSink& sink);

// A file that could not be read: its name and the failure's code and words.
void VisitError(const std::string& file, const Failure& failure, FieldSink& sink);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_INFO_FIELDS_H
