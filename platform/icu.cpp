/*
 * Binds ICU's functions at run time, by their versioned symbol names, into a table of function
 * pointers. LoadIcu does the work for a given Env and remembers nothing; Icu runs it once and
 * keeps the outcome, success or failure, for the life of the process.
 */
#include "platform/icu.h"

#include "platform/shared_library.h"

#if !defined(TSK_ICUI18N_SONAME) || !defined(TSK_ICUUC_SONAME)
#error "TSK_ICUI18N_SONAME, TSK_ICUUC_SONAME: the sonames of the ICU libraries built against"
#endif

// The versioned symbol of an ICU function: the headers rename udat_open to
// udat_open_72, and this spells the renamed one.
#define TSK_ICU_NAME2(name) #name
// The extra step matters because # takes its argument unexpanded: passed through here, udat_open
// first becomes udat_open_72 and is then quoted.
#define TSK_ICU_NAME(name) TSK_ICU_NAME2(name)

namespace tsk {
namespace {

struct Loaded {
  IcuApi api;
  bool ok = false;
  std::string error;
};

}  // namespace

const char* IcuI18nSoname() { return TSK_ICUI18N_SONAME; }
const char* IcuUcSoname() { return TSK_ICUUC_SONAME; }

// Binds into a local table, so *api stays untouched when the second library fails after the first
// succeeded.
bool LoadIcu(Env* env, IcuApi* api, std::string* error) {
  IcuApi found;
  const LibraryFunction uc[] = {
      Bind(TSK_ICU_NAME(uloc_getDefault), &found.defaultLocale),
      Bind(TSK_ICU_NAME(u_strToUTF8WithSub), &found.toUtf8),
  };
  const LibraryFunction i18n[] = {
      Bind(TSK_ICU_NAME(udat_open), &found.datOpen),
      Bind(TSK_ICU_NAME(udat_close), &found.datClose),
      Bind(TSK_ICU_NAME(udat_format), &found.datFormat),
      Bind(TSK_ICU_NAME(udat_toPattern), &found.datToPattern),
      Bind(TSK_ICU_NAME(udatpg_open), &found.patternGeneratorOpen),
      Bind(TSK_ICU_NAME(udatpg_close), &found.patternGeneratorClose),
      Bind(TSK_ICU_NAME(udatpg_getBestPattern), &found.bestPattern),
  };
  if (!LoadLibraryFunctions(env, IcuUcSoname(), uc, sizeof uc / sizeof uc[0], error)) return false;
  if (!LoadLibraryFunctions(env, IcuI18nSoname(), i18n, sizeof i18n / sizeof i18n[0], error)) return false;
  *api = found;
  return true;
}

const IcuApi* Icu(std::string* error) {
  // Threads arriving during the first load wait for it; an Env made current later has no effect.
  static const Loaded loaded = [] {
    Loaded l;
    l.ok = LoadIcu(Env::Current(), &l.api, &l.error);
    return l;
  }();
  if (!loaded.ok && error) *error = loaded.error;
  return loaded.ok ? &loaded.api : nullptr;
}

// Asks about the libicuuc soname alone, so true says nothing of libicui18n.
bool IcuAlreadyLoaded() {
  std::string ignored;
  return Env::Current()->OpenLibrary(IcuUcSoname(), true, &ignored) != nullptr;
}

}  // namespace tsk
