// JSON Lines written straight into a string, with no document tree: one
// object per record, compact, keys in the order they are given. The text
// gathers in a buffer inside the writer and reaches the string in large
// pieces: at the end of the record (EndObject), when the buffer is full,
// and when the writer goes away.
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

#include <cstring>
#include <string>

#include "field_sink.h"

namespace tessark_cli {

class JsonWriter : public FieldSink {
 public:
  // Appends to out.
  explicit JsonWriter(std::string& out) : out_(out) {}
  ~JsonWriter() override { Flush(); }
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  // The record's braces; EndObject hands everything written to out.
  void BeginObject();
  void EndObject();

  // Hands what is written so far to out.
  void Flush();

  void BeginGroup(std::string_view key, bool present) override;
  void EndGroup() override;
  void Null(std::string_view key) override;
  void Bool(std::string_view key, bool value) override;
  void Integer(std::string_view key, int64_t value) override;
  void Real(std::string_view key, double value) override;
  void Ratio(std::string_view key, int64_t numerator, int64_t denominator) override;
  void Text(std::string_view key, std::string_view value) override;
  void FileName(std::string_view key, std::string_view value) override;
  // [{"code": N, "message": "..."}, ...]
  void Failures(std::string_view key, const std::vector<Failure>& list) override;

 private:
  // Writes the separator and the key; false inside an absent group.
  bool Key(std::string_view key);
  void String(std::string_view value, bool fileName);
  // Room for n more bytes (n <= kBuffer) at the end of the buffer.
  char* Room(size_t n) {
    if (kBuffer - used_ < n) Flush();
    return buf_ + used_;
  }
  void Put(char c) { *Room(1) = c, ++used_; }
  void Put(std::string_view s);
  template <size_t N>
  void PutLiteral(const char (&s)[N]) {  // copied by a move of known size
    std::memcpy(Room(N - 1), s, N - 1);
    used_ += N - 1;
  }

  static constexpr size_t kBuffer = 2048;
  std::string& out_;
  size_t used_ = 0;
  char buf_[kBuffer];
  bool first_ = true;   // no member written yet at this level
  int hidden_ = 0;      // depth inside absent groups
};

// Appends the shortest text that reads back as exactly v (finite v).
void AppendNumber(std::string& out, double v);
void AppendNumber(std::string& out, int64_t v);

}  // namespace tessark_cli

#endif  // TESSARK_CLI_JSON_WRITER_H
