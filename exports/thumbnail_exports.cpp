// The exports that detect, extract, hide and restore the DCF thumbnail.
#include "exports/handle.h"
#include "tessark/tessark.h"

int tskExifHasDCFThumb(void* handle) { return tsk::ImageOf(handle)->HasThumbnail(); }

int tskExifGetDCFThumb(void* handle, const char* path) { return tsk::ImageOf(handle)->WriteThumbnail(path); }

int tskEnableDCFThumb(const char* path, int enable) { return tsk::EnableThumbnail(path, enable); }
