#include "platform/c_locale.h"

namespace tsk {
namespace {

// Made on first use and kept for the life of the process. Null only when
// the C library cannot make it; the scope then leaves the locale alone.
locale_t ClassicLocale() {
  static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return classic;
}

}  // namespace

CLocaleScope::CLocaleScope() {
  if (locale_t c = ClassicLocale()) previous_ = uselocale(c);
}

CLocaleScope::~CLocaleScope() {
  if (previous_) uselocale(previous_);
}

}  // namespace tsk
