// The user-wide 35 mm conversion factor, kept in the profile file
// "varneo32.ini" of the user's configuration directory, section "Tessark",
// key "E35mmConvertFactor", as a number with two decimals.
#ifndef TSK_FOCAL_CONVERT_FACTOR_H
#define TSK_FOCAL_CONVERT_FACTOR_H

#include <cstdint>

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

// The factor stored in the profile file at path, kDefaultConvertFactor when
// there is none above 0. Reads the file only when it has changed since the
// value in hand was read from it (see convert_factor.cpp). Throws
// std::bad_alloc or CMemoryException.
double ReadConvertFactor(const CString& path);
// Forgets the value in hand: the next ReadConvertFactor reads the file.
void DropConvertFactorCache();
// The profile file name for a host (tskGetTessarkProfileName): as
// GetProfileName, with memory running out reported as ERR_MEMORY.
BOOL ProfileName(CString& out);
// The user-wide factor (tskGetE35mmConvertFactor): kDefaultConvertFactor
// without a configuration directory or a stored factor above 0. Memory
// running out is reported as ERR_MEMORY and gives the default.
double CurrentConvertFactor();
// Stores factor with two decimals (tskSetE35mmConvertFactor); the next read
// takes it from the file.
void StoreConvertFactor(double factor);
// For tests: how many times ReadConvertFactor has read a profile file.
uint64_t ConvertFactorFileReads();

}  // namespace tsk

#endif  // TSK_FOCAL_CONVERT_FACTOR_H
