// The receiver of a record's fields, in order: one interface behind the
// JSON Lines writer, the CSV writer and its header, so that every output
// lists the same fields under the same names.
#ifndef TESSARK_CLI_FIELD_SINK_H
#define TESSARK_CLI_FIELD_SINK_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "error_text.h"

namespace tessark_cli {

class FieldSink {
 public:
  virtual ~FieldSink() = default;
  // A group of fields under key. An absent group (present false) is null as
  // a whole; its fields are still passed (as nulls), so that a table of
  // columns keeps its shape.
  virtual void BeginGroup(std::string_view key, bool present) = 0;
  virtual void EndGroup() = 0;
  virtual void Null(std::string_view key) = 0;
  virtual void Bool(std::string_view key, bool value) = 0;
  virtual void Integer(std::string_view key, int64_t value) = 0;
  // A finite number; written shortest-round-trip.
  virtual void Real(std::string_view key, double value) = 0;
  // A rational exactly as stored.
  virtual void Ratio(std::string_view key, int64_t numerator, int64_t denominator) = 0;
  // Text from a file's data: any bytes.
  virtual void Text(std::string_view key, std::string_view value) = 0;
  // A file name: any bytes but zero, to be kept distinct and reversible.
  virtual void FileName(std::string_view key, std::string_view value) = 0;
  // A list of failures, each a code and its words (empty: no failure).
  virtual void Failures(std::string_view key, const std::vector<Failure>& list) = 0;
};

}  // namespace tessark_cli

#endif  // TESSARK_CLI_FIELD_SINK_H
