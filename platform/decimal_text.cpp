#include "platform/decimal_text.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <system_error>

namespace tsk {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Where the number at the start of [p, end) lies: its sign, its first digit
// (or point) and the end of its integer part, fraction and exponent.
struct DecimalSpan {
  bool negative = false;
  const char* start = nullptr;  // the first character after blanks and sign
  const char* integerEnd = nullptr;
  const char* end = nullptr;  // past the fraction and a complete exponent
  bool digits = false;        // whether there is any digit before the exponent
};

DecimalSpan Scan(const char* p, const char* end) {
  DecimalSpan s;
  while (p < end && IsSpace(*p)) ++p;
  if (p < end && (*p == '+' || *p == '-')) s.negative = *p++ == '-';
  s.start = p;
  while (p < end && IsDigit(*p)) ++p, s.digits = true;
  s.integerEnd = p;
  if (p < end && *p == '.') {
    ++p;
    while (p < end && IsDigit(*p)) ++p, s.digits = true;
  }
  if (s.digits && p < end && (*p == 'e' || *p == 'E')) {
    const char* x = p + 1;
    if (x < end && (*x == '+' || *x == '-')) ++x;
    if (x < end && IsDigit(*x)) {
      while (x < end && IsDigit(*x)) ++x;
      p = x;
    }
  }
  s.end = p;
  return s;
}

}  // namespace

std::string FormatFixed(double value, int decimals) {
  // Wide enough for the largest double in fixed notation.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return std::string();
  return std::string(buf, res.ptr);
}

double ParseDecimal(const char* text) {
  if (!text) return 0;
  return ParseDecimal(text, text + std::strlen(text));
}

double ParseDecimal(const char* begin, const char* end) {
  const DecimalSpan s = Scan(begin, end);
  if (!s.digits) return 0;
  double value = 0;
  auto res = std::from_chars(s.start, s.end, value, std::chars_format::general);
  if (res.ec != std::errc()) return 0;
  return s.negative ? -value : value;
}

int ParseDecimalInt(const char* begin, const char* end) {
  const DecimalSpan s = Scan(begin, end);
  // One past INT_MAX is the magnitude of INT_MIN; anything larger stays there.
  const long long kLimit = static_cast<long long>(INT_MAX) + 1;
  long long v = 0;
  for (const char* p = s.start; p < s.integerEnd; ++p) {
    v = v * 10 + (*p - '0');
    if (v > kLimit) v = kLimit;
  }
  if (s.negative) return static_cast<int>(-v);
  return static_cast<int>(v > INT_MAX ? INT_MAX : v);
}

}  // namespace tsk
