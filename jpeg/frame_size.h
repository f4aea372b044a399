// The size of a JPEG image's main frame, as its start-of-frame segment
// gives it.
#ifndef TSK_JPEG_FRAME_SIZE_H
#define TSK_JPEG_FRAME_SIZE_H

#include <cstdint>

#include "base/byte_source.h"
#include "base/status.h"

namespace tsk {

// Walks the marker segments of the JPEG image in source from its
// start-of-image marker to the first start-of-frame segment (SOF0 to SOF15,
// not DHT, JPG or DAC) and stores its width and height. Only top-level
// segments are walked, so a thumbnail inside an APP segment is never taken
// for the image. A quiet failure when there is no start-of-image marker,
// the walk reaches the scan, the image's end or a byte that is not a marker
// first, the frame gives a zero size, or more than 1024 segments come
// before it; a failed read is ERR_FILE_IO.
Status ReadFrameSize(ByteSource& source, uint32_t* width, uint32_t* height);

}  // namespace tsk

#endif  // TSK_JPEG_FRAME_SIZE_H
