// The one conversion between the handles the exports hand out and the
// objects behind them.
#ifndef TSK_EXPORTS_HANDLE_H
#define TSK_EXPORTS_HANDLE_H

#include "tiff/exif_image.h"

namespace tsk {

// The object behind handle, or null for a null handle.
CExifImage* ImageOf(void* handle);

}  // namespace tsk

#endif  // TSK_EXPORTS_HANDLE_H
