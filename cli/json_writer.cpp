#include "json_writer.h"

#include <charconv>
#include <cmath>

#include "utf8.h"

namespace tessark_cli {

void AppendNumber(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";  // JSON has no such numbers
    return;
  }
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void AppendNumber(std::string& out, int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void JsonWriter::BeginObject() {
  out_ += '{';
  first_ = true;
}

void JsonWriter::EndObject() {
  out_ += '}';
  first_ = false;
}

bool JsonWriter::Key(std::string_view key) {
  if (hidden_) return false;
  if (!first_) out_ += ',';
  first_ = false;
  out_ += '"';
  out_ += key;  // keys are the program's own words
  out_ += "\":";
  return true;
}

void JsonWriter::BeginGroup(std::string_view key, bool present) {
  if (hidden_) {
    ++hidden_;
    return;
  }
  Key(key);
  if (!present) {
    out_ += "null";
    hidden_ = 1;
    return;
  }
  out_ += '{';
  first_ = true;
}

void JsonWriter::EndGroup() {
  if (hidden_) {
    --hidden_;
    return;
  }
  out_ += '}';
  first_ = false;
}

void JsonWriter::Null(std::string_view key) {
  if (Key(key)) out_ += "null";
}

void JsonWriter::Bool(std::string_view key, bool value) {
  if (Key(key)) out_ += value ? "true" : "false";
}

void JsonWriter::Integer(std::string_view key, int64_t value) {
  if (Key(key)) AppendNumber(out_, value);
}

void JsonWriter::Real(std::string_view key, double value) {
  if (Key(key)) AppendNumber(out_, value);
}

void JsonWriter::Ratio(std::string_view key, int64_t numerator, int64_t denominator) {
  if (!Key(key)) return;
  out_ += '[';
  AppendNumber(out_, numerator);
  out_ += ',';
  AppendNumber(out_, denominator);
  out_ += ']';
}

void JsonWriter::Text(std::string_view key, std::string_view value) {
  if (Key(key)) String(value, false);
}

void JsonWriter::FileName(std::string_view key, std::string_view value) {
  if (Key(key)) String(value, true);
}

void JsonWriter::String(std::string_view s, bool fileName) {
  static const char kHex[] = "0123456789abcdef";
  out_ += '"';
  size_t plain = 0;  // start of the run of bytes copied as they are
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b >= 0x20 && b != '"' && b != '\\' && b < 0x80) {
      ++i;
      continue;
    }
    const size_t n = b < 0x80 ? 1 : Utf8SequenceAt(s, i);
    if (n > 1) {
      i += n;
      continue;
    }
    out_.append(s, plain, i - plain);
    switch (b) {
      case '"': out_ += "\\\""; break;
      case '\\': out_ += "\\\\"; break;
      case '\n': out_ += "\\n"; break;
      case '\r': out_ += "\\r"; break;
      case '\t': out_ += "\\t"; break;
      case '\b': out_ += "\\b"; break;
      case '\f': out_ += "\\f"; break;
      default:
        if (b < 0x20) {
          out_ += "\\u00";
          out_ += kHex[b >> 4];
          out_ += kHex[b & 15];
        } else if (fileName) {
          out_ += "\\udc";
          out_ += kHex[b >> 4];
          out_ += kHex[b & 15];
        } else {
          out_ += "\xEF\xBF\xBD";  // U+FFFD
        }
    }
    plain = ++i;
  }
  out_.append(s, plain, s.size() - plain);
  out_ += '"';
}

}  // namespace tessark_cli
