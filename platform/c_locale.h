// Number formatting that does not depend on the process's locale.
#ifndef TSK_PLATFORM_C_LOCALE_H
#define TSK_PLATFORM_C_LOCALE_H

#include <locale.h>

namespace tsk {

// While an object lives, printf-style formatting and number parsing on the
// calling thread follow the "C" locale (decimal point '.', no grouping),
// whatever the host set with setlocale; the thread's previous locale is back
// when it goes. Cheap: the "C" locale object is made once per process and
// only the thread's current-locale pointer is switched.
class CLocaleScope {
 public:
  CLocaleScope();
  ~CLocaleScope();
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t previous_ = nullptr;
};

}  // namespace tsk

#endif  // TSK_PLATFORM_C_LOCALE_H
