// The user-wide 35 mm conversion factor, kept in the profile file
// "varneo32.ini" of the user's configuration directory, section "Tessark",
// key "E35mmConvertFactor", as a number with two decimals.
#ifndef TSK_FOCAL_CONVERT_FACTOR_H
#define TSK_FOCAL_CONVERT_FACTOR_H

#include <cstdint>

#include "base/status.h"
#include "tessark/types.h"

namespace tsk {

// The factor used when none is stored or the stored one is not above 0.
constexpr double kDefaultConvertFactor = 5.5;
// Longest profile file name accepted without an ERR_PATH_TOO_LONG failure.
constexpr int kMaxProfileName = 260;

// out = the profile file name. A name longer than kMaxProfileName fails as
// ERR_PATH_TOO_LONG with the name left in out. When the user has no
// configuration directory (no HOME and no account entry) out is empty and
// the failure is quiet. Throws std::bad_alloc.
Status GetProfileName(CString& out);

// The factor stored in the profile file at path, kDefaultConvertFactor when
// there is none above 0. Reads the file only when it has changed since the
// value in hand was read from it (see convert_factor.cpp). Throws
// std::bad_alloc or CMemoryException.
double ReadConvertFactor(const CString& path);
// Forgets the value in hand: the next ReadConvertFactor reads the file.
void DropConvertFactorCache();
// The profile file name for a host (tskGetTessarkProfileName): as
// GetProfileName, with memory running out as ERR_MEMORY.
Status ProfileName(CString& out);
// *factor = the user-wide factor (tskGetE35mmConvertFactor):
// kDefaultConvertFactor without a configuration directory or a stored
// factor above 0. *factor is set whatever the status says: a name that is
// too long (ERR_PATH_TOO_LONG) is still the file read; memory running out
// (ERR_MEMORY) gives the default.
Status CurrentConvertFactor(double* factor);
// Stores factor with two decimals (tskSetE35mmConvertFactor); the next read
// takes it from the file. A name that is too long or memory running out
// stores nothing; an output that could not be replaced fails as
// Status::Replace with the reason.
Status StoreConvertFactor(double factor);
// For tests: how many times ReadConvertFactor has read a profile file.
uint64_t ConvertFactorFileReads();

}  // namespace tsk

#endif  // TSK_FOCAL_CONVERT_FACTOR_H
