// ICU's C functions that the date texts use, loaded when the first text in
// a locale needs them (platform/date_format.h).
//
// ICU's symbols carry its major version (udat_open_72): the names are the
// ones of the headers built against, and so are the sonames loaded.
#ifndef TSK_PLATFORM_ICU_H
#define TSK_PLATFORM_ICU_H

#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <string>

#include "platform/env.h"

namespace tsk {

struct IcuApi {
  // libicui18n
  decltype(&udat_open) datOpen = nullptr;
  decltype(&udat_close) datClose = nullptr;
  decltype(&udat_format) datFormat = nullptr;
  decltype(&udat_toPattern) datToPattern = nullptr;
  decltype(&udatpg_open) patternGeneratorOpen = nullptr;
  decltype(&udatpg_close) patternGeneratorClose = nullptr;
  decltype(&udatpg_getBestPattern) bestPattern = nullptr;
  // libicuuc
  decltype(&uloc_getDefault) defaultLocale = nullptr;
  decltype(&u_strToUTF8WithSub) toUtf8 = nullptr;
};

// The sonames ICU is loaded by ("libicui18n.so.72", "libicuuc.so.72").
const char* IcuI18nSoname();
const char* IcuUcSoname();

// Loads ICU through env into *api. False, with the reason in *error, when a
// library or one of its functions is missing.
bool LoadIcu(Env* env, IcuApi* api, std::string* error);

// The process's ICU, loaded on the first call through the current Env;
// null when it could not be loaded, and then on every later call too, with
// the reason in *error (when not null). Safe from any thread.
const IcuApi* Icu(std::string* error = nullptr);

// Whether the process has ICU loaded already (by this library or by anyone
// else), without loading it.
bool IcuAlreadyLoaded();

}  // namespace tsk

#endif  // TSK_PLATFORM_ICU_H
