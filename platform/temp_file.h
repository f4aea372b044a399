// Temporary files that are renamed over their target once complete.
#ifndef TSK_PLATFORM_TEMP_FILE_H
#define TSK_PLATFORM_TEMP_FILE_H

#include <memory>
#include <string>

#include "platform/env.h"

namespace tsk {

// Creates a new, empty file open for writing in target's own directory (so
// that renaming it onto target never crosses file systems), named
// ".<target's name>.<tag>-XXXXXX" with a random suffix. The file is created
// exclusively through the current Env (kOpenCreateNew), so an existing file
// or link is never reused. When target is an existing regular file, the new
// file gets target's permission bits, so replacing target keeps them.
//
// Returns the open file and sets *tempPath. On failure returns null and sets
// *osError (EINVAL when target names no file, such as "" or "dir/").
std::unique_ptr<FileHandle> CreateTempFileBeside(const std::string& target, const std::string& tag,
                                                 std::string* tempPath, int* osError);

}  // namespace tsk

#endif  // TSK_PLATFORM_TEMP_FILE_H
