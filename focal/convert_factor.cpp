// The exports that name the profile file and read and write the factor.
#include "focal/convert_factor.h"

#include <new>

#include "focal/decimal_text.h"
#include "frame/errors.h"
#include "platform/dirs.h"
#include "platform/exceptions.h"
#include "platform/profile.h"
#include "tessark/tessark.h"

namespace tsk {
namespace {
constexpr const char* kSection = "Tessark";
constexpr const char* kKey = "E35mmConvertFactor";
constexpr const char* kProfileFile = "varneo32.ini";
}  // namespace

BOOL GetProfileName(CString& out) {
  std::string dir = UserConfigDir();
  if (dir.empty()) {
    out.Empty();
    return 0;
  }
  out = dir + "/" + kProfileFile;
  if (out.GetLength() > kMaxProfileName) return ReportError(ERR_PATH_TOO_LONG);
  return 1;
}

}  // namespace tsk

// Memory that runs out while a name or text is built is reported as
// ERR_MEMORY; nothing of it escapes an export.
int tskGetTessarkProfileName(CString& out) {
  try {
    return tsk::GetProfileName(out);
  } catch (const std::bad_alloc&) {
    return tsk::ReportError(ERR_MEMORY);
  }
}

double tskGetE35mmConvertFactor() {
  try {
    // An over-long name has been reported, and is still the file to read.
    CString name;
    tsk::GetProfileName(name);
    if (name.IsEmpty()) return tsk::kDefaultConvertFactor;
    char text[260];
    if (tsk::ReadProfileString(tsk::kSection, tsk::kKey, "", text, sizeof text, name) == 0)
      return tsk::kDefaultConvertFactor;
    double factor = tsk::ParseDecimal(text);
    return factor > 0 ? factor : tsk::kDefaultConvertFactor;
  } catch (const std::bad_alloc&) {
    tsk::ReportError(ERR_MEMORY);
    return tsk::kDefaultConvertFactor;
  } catch (const CMemoryException&) {
    tsk::ReportError(ERR_MEMORY);
    return tsk::kDefaultConvertFactor;
  }
}

void tskSetE35mmConvertFactor(double factor) {
  try {
    // The value is stored as given: one that is not above 0 reads back as
    // the default.
    CString name;
    tsk::GetProfileName(name);
    if (name.IsEmpty()) return;
    std::string text = tsk::FormatFixed(factor, 2);
    tsk::WriteProfileString(tsk::kSection, tsk::kKey, text.c_str(), name);
  } catch (const std::bad_alloc&) {
    tsk::ReportError(ERR_MEMORY);
  } catch (const CMemoryException&) {
    tsk::ReportError(ERR_MEMORY);
  }
}
