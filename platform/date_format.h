// Date and time texts of a broken-down local time in the user's locale,
// formatted by ICU.
//
// The user's locale is ICU's default locale as it stands when the first text
// is made: on Linux the locale the process set for LC_MESSAGES with
// setlocale, else the first of $LC_ALL, $LC_MESSAGES and $LANG that is set,
// with "C" and "POSIX" read as American English (en_US_POSIX). $LC_TIME is
// not consulted. The formatters are made once per thread and reused; every
// function here may be called from any thread.
//
// ICU is loaded with the first text that needs it (platform/icu.h). The
// texts of en_US_POSIX, the locale of "C" and "POSIX", are made here,
// exactly as ICU makes them, so a process in that locale never loads ICU.
// When ICU cannot be loaded, every locale gets those texts.
#ifndef TSK_PLATFORM_DATE_FORMAT_H
#define TSK_PLATFORM_DATE_FORMAT_H

#include <ctime>
#include <string>

namespace tsk {

// The long date of tm ("December 22, 2026" in en_US), without a time. The
// fields are shown as they stand: no time zone is applied to them. UTF-8;
// empty when ICU cannot format.
std::string FormatLongDate(const struct tm& tm);

// The short time of tm without seconds ("3:36 PM" in en_US, with the
// locale's own spacing), on the same terms.
std::string FormatShortTime(const struct tm& tm);

// The long date and the short time of tm in American English, whatever the
// user's locale: the texts of en_US_POSIX ("May 30, 2008", "3:56 PM" with
// a narrow no-break space), made without ICU.
std::string FormatEnglishLongDate(const struct tm& tm);
std::string FormatEnglishShortTime(const struct tm& tm);

// The name of the locale messages follow: the LC_MESSAGES locale the
// process set with setlocale, unless that is C or POSIX; else the first of
// $LC_ALL, $LC_MESSAGES and $LANG that is set; "" when none is.
std::string MessagesLocaleName();

// Whether ICU would take the process's locale for the POSIX one
// (en_US_POSIX), told by ICU's own rule without loading it.
bool UserLocaleIsPosix();

// Makes the texts from now on in the ICU locale id (for example "de_DE")
// instead of the user's locale; null or "" goes back to the user's locale.
// For tests.
void SetDateFormatLocale(const char* localeId);

}  // namespace tsk

#endif  // TSK_PLATFORM_DATE_FORMAT_H
