// The export that writes a file the way the library writes its outputs.
#include "base/errors.h"
#include "platform/atomic_file.h"
#include "tessark/extra.h"

int tskWriteFile(const char* path, const void* data, size_t size) {
  if (!path || (!data && size)) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  const int err = tsk::ReplaceFileContents(path, data, size);
  return err ? tsk::ReportReplaceError(err) : 1;
}
