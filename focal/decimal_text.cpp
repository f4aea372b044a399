/*
 * Turns doubles into text and back through to_chars and from_chars, which ignore the locale;
 * parsing first scans out the number's extent by hand, so from_chars never sees hexadecimal, "inf"
 * or "nan".
 */
#include "focal/decimal_text.h"

#include <charconv>
#include <system_error>

namespace tsk {
namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::string FormatFixed(double value, int decimals) {
  // Wide enough for the largest double in fixed notation.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  // More decimals than buf can hold give an empty string.
  if (res.ec != std::errc()) return std::string();
  return std::string(buf, res.ptr);
}

double ParseDecimal(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const char* start = p;  // from_chars takes '-' but not '+'
  if (*p == '+') start = ++p;
  else if (*p == '-') ++p;

  const char* q = p;
  bool digits = false;
  while (IsDigit(*q)) ++q, digits = true;
  if (*q == '.') {
    ++q;
    while (IsDigit(*q)) ++q, digits = true;
  }
  if (!digits) return 0;
  if (*q == 'e' || *q == 'E') {
    const char* x = q + 1;
    if (*x == '+' || *x == '-') ++x;
    // An exponent counts only when a digit follows: "2e+" ends after the 2 and gives 2, while
    // "2e+3" gives 2000.
    if (IsDigit(*x)) {
      while (IsDigit(*x)) ++x;
      q = x;
    }
  }
  double value = 0;
  auto res = std::from_chars(start, q, value, std::chars_format::general);
  if (res.ec != std::errc()) return 0;
  return value;
}

}  // namespace tsk
