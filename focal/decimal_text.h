// Decimal numbers as text, always with '.' as the decimal point: the
// profile file is shared by every program and user of the machine, so its
// numbers must read the same whatever locale a host process has set.
#ifndef TSK_FOCAL_DECIMAL_TEXT_H
#define TSK_FOCAL_DECIMAL_TEXT_H

#include <string>

namespace tsk {

// value with `decimals` digits after the point, rounded exactly as
// printf("%.*f") does in the C locale ("4.80", "-0.50", "inf", "nan").
std::string FormatFixed(double value, int decimals);

// The decimal number that text starts with, as the C library's decimal
// conversion reads it in the C locale: leading white space and one sign are
// allowed, digits with an optional fraction and exponent, and reading stops
// at the first character that cannot continue the number. Gives 0 when text
// does not start with a number, and for a number too large or too small for
// a double. Hexadecimal, "inf" and "nan" are not numbers here.
double ParseDecimal(const char* text);

}  // namespace tsk

#endif  // TSK_FOCAL_DECIMAL_TEXT_H
