// JSON Lines written straight into a string, with no document tree: one
// object per record, compact, keys in the order they are given.
//
// Strings: ", \ and control characters are escaped as JSON requires. Text
// from a file's data that is not UTF-8 has each bad byte replaced by U+FFFD.
// A file name that is not UTF-8 keeps every byte: each byte that is not
// part of a UTF-8 sequence is written as the lone surrogate \udcHH (U+DC80 +
// the byte - 0x80), the escape Python uses for such names (PEP 383), so two
// names never give the same string and the name can be rebuilt
// (Python: os.fsencode(name), or name.encode("utf-8", "surrogateescape")).
#ifndef TESSARK_CLI_JSON_WRITER_H
#define TESSARK_CLI_JSON_WRITER_H

#include <string>

#include "field_sink.h"

namespace tessark_cli {

class JsonWriter : public FieldSink {
 public:
  // Appends to out.
  explicit JsonWriter(std::string& out) : out_(out) {}

  // The record's braces.
  void BeginObject();
  void EndObject();

  void BeginGroup(std::string_view key, bool present) override;
  void EndGroup() override;
  void Null(std::string_view key) override;
  void Bool(std::string_view key, bool value) override;
  void Integer(std::string_view key, int64_t value) override;
  void Real(std::string_view key, double value) override;
  void Ratio(std::string_view key, int64_t numerator, int64_t denominator) override;
  void Text(std::string_view key, std::string_view value) override;
  void FileName(std::string_view key, std::string_view value) override;

 private:
  // Writes the separator and the key; false inside an absent group.
  bool Key(std::string_view key);
  void String(std::string_view value, bool fileName);

  std::string& out_;
  bool first_ = true;   // no member written yet at this level
  int hidden_ = 0;      // depth inside absent groups
};

// Appends the shortest text that reads back as exactly v (finite v).
void AppendNumber(std::string& out, double v);
void AppendNumber(std::string& out, int64_t v);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_JSON_WRITER_H
