/*
 * Builds each record in buf_, with used_ marking its end, and moves the text to out_ whenever
 * Flush runs. Every value method first calls Key, which writes the comma and the name, or returns
 * false inside an absent group so that the value is dropped too. first_ decides on the comma, and
 * hidden_ counts open groups below an absent one, so each BeginGroup needs its EndGroup. A record
 * runs from BeginObject to EndObject, which adds no newline.
 */
#include "json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "utf8.h"

namespace tessark_cli {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Bytes a JSON string holds as they are: printable ASCII but " and \.
constexpr std::array<bool, 256> PlainBytes() {
  std::array<bool, 256> plain{};
  // 0x7F is taken in as well; JSON lets it stand unescaped.
  for (int b = 0x20; b < 0x80; ++b) plain[b] = b != '"' && b != '\\';
  return plain;
}
constexpr std::array<bool, 256> kPlain = PlainBytes();

// Whether all eight bytes of w are plain: none at or above 0x80, none below
// 0x20, no " and no \ (each test finds whether some byte is zero).
bool Plain8(uint64_t w) {
  // Subtracting 1 from a zero byte sets its high bit, which & ~x keeps only if the byte had it
  // clear. A quote XORed with '"' is 0 and becomes 0xFF, a hit; 'A' gives 0x63, then 0x62 & ~0x63,
  // no hit. A borrow can spill into a neighbour only after a real hit, so the yes or no stays
  // right.
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  const uint64_t quote = w ^ (kOnes * '"'), backslash = w ^ (kOnes * '\\');
  const uint64_t bad = (w | ((w - kOnes * 0x20) & ~w) | ((quote - kOnes) & ~quote) |
                        ((backslash - kOnes) & ~backslash)) & kHigh;
  return bad == 0;
}

}  // namespace

void AppendNumber(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";  // JSON has no such numbers
    return;
  }
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  // to_chars writes no terminating zero, so the end must come from r.ptr.
  out.append(buf, r.ptr);
}

void AppendNumber(std::string& out, int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void JsonWriter::Flush() {
  out_.append(buf_, used_);
  used_ = 0;
}

void JsonWriter::Put(std::string_view s) {
  if (s.size() <= kBuffer - used_) {
    std::memcpy(buf_ + used_, s.data(), s.size());
    used_ += s.size();
    return;
  }
  // What is already buffered has to leave first, or a long s appended directly to out_ would land
  // ahead of it.
  Flush();
  if (s.size() >= kBuffer) {
    out_.append(s);
    return;
  }
  std::memcpy(buf_, s.data(), s.size());
  used_ = s.size();
}

void JsonWriter::BeginObject() {
  Put('{');
  first_ = true;
}

void JsonWriter::EndObject() {
  Put('}');
  first_ = false;
  Flush();
}

// The key is copied without escaping, so it must hold no quote, backslash or control character.
// The 4 extra bytes are the comma, two quotes and the colon; the first member uses one fewer,
// which is why used_ grows by the distance written.
bool JsonWriter::Key(std::string_view key) {
  if (hidden_) return false;
  if (key.size() + 4 > kBuffer) {  // keys are the program's own short words
    if (!first_) Put(',');
    Put('"');
    Put(key);
    Put("\":");
  } else {
    char* d = Room(key.size() + 4);
    char* const start = d;
    if (!first_) *d++ = ',';
    *d++ = '"';
    std::memcpy(d, key.data(), key.size());
    d += key.size();
    *d++ = '"';
    *d++ = ':';
    used_ += static_cast<size_t>(d - start);
  }
  first_ = false;
  return true;
}

// An absent group becomes null, and hidden_ goes to 1. A group nested in it raises the count to 2,
// and the two EndGroup calls bring it back to 0 without writing a brace.
void JsonWriter::BeginGroup(std::string_view key, bool present) {
  if (hidden_) {
    ++hidden_;
    return;
  }
  Key(key);
  if (!present) {
    PutLiteral("null");
    hidden_ = 1;
    return;
  }
  Put('{');
  first_ = true;
}

void JsonWriter::EndGroup() {
  if (hidden_) {
    --hidden_;
    return;
  }
  Put('}');
  // One flag is enough for all levels: the group just closed is itself a member of the level
  // around it, so a comma must come next.
  first_ = false;
}

void JsonWriter::Null(std::string_view key) {
  if (Key(key)) PutLiteral("null");
}

void JsonWriter::Bool(std::string_view key, bool value) {
  if (!Key(key)) return;
  if (value) PutLiteral("true");
  else PutLiteral("false");
}

void JsonWriter::Integer(std::string_view key, int64_t value) {
  if (!Key(key)) return;
  char* d = Room(24);
  used_ = static_cast<size_t>(std::to_chars(d, d + 24, value).ptr - buf_);
}

void JsonWriter::Real(std::string_view key, double value) {
  if (!Key(key)) return;
  if (!std::isfinite(value)) {
    // The key is already out, so some value has to follow it.
    PutLiteral("null");  // JSON has no such numbers
    return;
  }
  char* d = Room(32);
  used_ = static_cast<size_t>(std::to_chars(d, d + 32, value).ptr - buf_);
}

void JsonWriter::Ratio(std::string_view key, int64_t numerator, int64_t denominator) {
  if (!Key(key)) return;
  // Two numbers of at most 24 characters and three for the brackets and comma. Reserving them
  // together keeps d valid, since a later Room could flush the buffer.
  char* d = Room(51);
  *d++ = '[';
  d = std::to_chars(d, d + 24, numerator).ptr;
  *d++ = ',';
  d = std::to_chars(d, d + 24, denominator).ptr;
  *d++ = ']';
  used_ = static_cast<size_t>(d - buf_);
}

void JsonWriter::Text(std::string_view key, std::string_view value) {
  if (Key(key)) String(value, false);
}

void JsonWriter::FileName(std::string_view key, std::string_view value) {
  if (Key(key)) String(value, true);
}

void JsonWriter::Failures(std::string_view key, const std::vector<Failure>& list) {
  if (!Key(key)) return;
  Put('[');
  for (size_t i = 0; i < list.size(); ++i) {
    // The elements have no keys, so their commas are written here, and first_ is reset for each
    // object's own members.
    if (i) Put(',');
    Put('{');
    first_ = true;
    Integer("code", list[i].code);
    Text("message", list[i].message);
    Put('}');
  }
  Put(']');
  first_ = false;
}

// Copies unchanged runs whole and stops only at bytes that need replacing. For a"b the run a is
// written, then \", and plain moves to b, which the last Put writes.
void JsonWriter::String(std::string_view s, bool fileName) {
  Put('"');
  size_t plain = 0;  // start of the run of bytes copied as they are
  for (size_t i = 0; i < s.size();) {
    uint64_t w;
    // The length test must come first, as it keeps the 8-byte read inside s. When the block fails,
    // one byte is handled below and the next block is tried from there.
    if (s.size() - i >= 8 && (std::memcpy(&w, s.data() + i, 8), Plain8(w))) {
      i += 8;
      continue;
    }
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (kPlain[b]) {
      ++i;
      continue;
    }
    const size_t n = b < 0x80 ? 1 : Utf8SequenceAt(s, i);
    if (n > 1) {
      i += n;
      continue;
    }
    Put(s.substr(plain, i - plain));
    // Room may flush, so it is asked for only after the run is written; 6 bytes hold the longest
    // escape.
    char* d = Room(6);
    switch (b) {
      case '"': d[0] = '\\', d[1] = '"', used_ += 2; break;
      case '\\': d[0] = '\\', d[1] = '\\', used_ += 2; break;
      case '\n': d[0] = '\\', d[1] = 'n', used_ += 2; break;
      case '\r': d[0] = '\\', d[1] = 'r', used_ += 2; break;
      case '\t': d[0] = '\\', d[1] = 't', used_ += 2; break;
      case '\b': d[0] = '\\', d[1] = 'b', used_ += 2; break;
      case '\f': d[0] = '\\', d[1] = 'f', used_ += 2; break;
      default:
        if (b < 0x20 || fileName) {
          // A control character; or a byte of a name that is no UTF-8, kept
          // as the lone surrogate U+DC80 + (b - 0x80).
          std::memcpy(d, b < 0x20 ? "\\u00" : "\\udc", 4);
          d[4] = kHex[b >> 4];
          d[5] = kHex[b & 15];
          used_ += 6;
        } else {
          std::memcpy(d, "\xEF\xBF\xBD", 3);  // U+FFFD
          used_ += 3;
        }
    }
    plain = ++i;
  }
  Put(s.substr(plain));
  Put('"');
}

}  // namespace tessark_cli
