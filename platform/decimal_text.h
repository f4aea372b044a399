// Decimal numbers as text, always with '.' as the decimal point: profile
// files are shared by every program and user of the machine and Exif texts
// are written by cameras, so their numbers must read the same whatever
// locale a host process has set.
#ifndef TSK_PLATFORM_DECIMAL_TEXT_H
#define TSK_PLATFORM_DECIMAL_TEXT_H

#include <string>

namespace tsk {

// value with `decimals` digits after the point, rounded exactly as
// printf("%.*f") does in the C locale ("4.80", "-0.50", "inf", "nan").
std::string FormatFixed(double value, int decimals);

// The decimal number that the text starts with, as the C library's decimal
// conversion reads it in the C locale: leading white space (space, \t to
// \r) and one sign are allowed, digits with an optional fraction and
// exponent, and reading stops at the first character that cannot continue
// the number. Gives 0 when the text does not start with a number, and for a
// number too large or too small for a double. Hexadecimal, "inf" and "nan"
// are not numbers here. Reads text up to its terminator, or [begin, end).
double ParseDecimal(const char* text);
double ParseDecimal(const char* begin, const char* end);

// The whole number that [begin, end) starts with, read the same way but
// stopping at anything but a digit (so "12.9" and "12e3" give 12). Values
// beyond int saturate at INT_MIN and INT_MAX.
int ParseDecimalInt(const char* begin, const char* end);

}  // namespace tsk

#endif  // TSK_PLATFORM_DECIMAL_TEXT_H
