// The user-wide 35 mm conversion factor, kept in the profile file
// "varneo32.ini" of the user's configuration directory, section "Tessark",
// key "E35mmConvertFactor", as a number with two decimals.
#ifndef TSK_FOCAL_CONVERT_FACTOR_H
#define TSK_FOCAL_CONVERT_FACTOR_H

#include "tessark/types.h"

namespace tsk {

// The factor used when none is stored or the stored one is not above 0.
constexpr double kDefaultConvertFactor = 5.5;
// Longest profile file name accepted without an ERR_PATH_TOO_LONG report.
constexpr int kMaxProfileName = 260;

// out = the profile file name. A name longer than kMaxProfileName is
// reported as ERR_PATH_TOO_LONG and gives 0 with the name left in out. When
// the user has no configuration directory (no HOME and no account entry) out
// is empty and 0 is returned without a report. Throws std::bad_alloc.
BOOL GetProfileName(CString& out);

}  // namespace tsk

#endif  // TSK_FOCAL_CONVERT_FACTOR_H
