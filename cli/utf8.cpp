/*
 * Checks UTF-8 one sequence at a time and uses that check to make text printable on a terminal.
 * TerminalSafe walks the text, asks Utf8SequenceAt for the length at each position, then escapes
 * or copies that many bytes; a length of 0 makes it escape one byte and try again at the next.
 */
#include "utf8.h"

namespace tessark_cli {

// The first byte is read unchecked, so at must be less than text.size().
size_t Utf8SequenceAt(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b = byte(at);
  if (b < 0x80) return 1;
  size_t n;
  unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b >= 0xC2 && b <= 0xDF) n = 2;
  else if (b == 0xE0) n = 3, lo = 0xA0;
  else if (b == 0xED) n = 3, hi = 0x9F;  // no surrogates
  else if (b >= 0xE1 && b <= 0xEF) n = 3;
  else if (b == 0xF0) n = 4, lo = 0x90;
  else if (b == 0xF4) n = 4, hi = 0x8F;  // nothing above U+10FFFF
  else if (b >= 0xF1 && b <= 0xF3) n = 4;
  else return 0;
  // Must come before the reads below, which would otherwise run past the end of a cut sequence.
  if (at + n > text.size()) return 0;
  if (byte(at + 1) < lo || byte(at + 1) > hi) return 0;
  for (size_t i = 2; i < n; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return n;
}

std::string TerminalSafe(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const size_t n = Utf8SequenceAt(text, i);
    // C1 controls are U+0080..U+009F: C2 80 .. C2 9F.
    const bool control = b < 0x20 || b == 0x7F ||
                         (n == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);
    if (n == 0 || control) {
      // A C1 control has both bytes escaped: C2 85 gives \xc2\x85.
      for (size_t k = 0; k < (n ? n : 1); ++k) {
        const unsigned char c = static_cast<unsigned char>(text[i + k]);
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
      i += n ? n : 1;
      continue;
    }
    // Bidirectional embeddings, overrides and isolates (U+202A..U+202E:
    // E2 80 AA..AE; U+2066..U+2069: E2 81 A6..A9) reorder the text after
    // them on the terminal.
    const auto at = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
    if (n == 3 && b == 0xE2 && ((at(1) == 0x80 && at(2) >= 0xAA && at(2) <= 0xAE) ||
                                (at(1) == 0x81 && at(2) >= 0xA6 && at(2) <= 0xA9))) {
      const unsigned cp = 0x2000u | ((at(1) & 0x3Fu) << 6) | (at(2) & 0x3Fu);
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 15];
      i += n;
      continue;
    }
    out.append(text, i, n);
    i += n;
  }
  return out;
}

}  // namespace tessark_cli
