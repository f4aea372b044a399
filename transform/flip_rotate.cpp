// Flips and rotations through the transform service. When the source is an
// Exif file, the destination's thumbnail is hidden afterwards: the service
// copies the thumbnail unchanged, so it no longer shows the picture's
// orientation.
#include "frame/errors.h"
#include "frame/module.h"
#include "resources/string_table.h"
#include "tessark/orthik.h"
#include "tessark/tessark.h"

namespace {

// 1 when the service accepts source; otherwise reports ERR_NOT_JPEG with the
// module's text for it.
BOOL CheckJpeg(const char* source) {
  ORTHIK_INFO info = {};
  ORTHIK_EXTRA extra = {};
  if (OrthikGetInfo(source, &info, &extra, 0) == 1) return 1;
  char text[260] = "";
  LoadString(g_hInstance, IDS_NOT_JPEG, text, sizeof text);
  return tsk::ReportError(text, ERR_NOT_JPEG);
}

// The result of the transform stands whatever this step gives; a report its
// open or load makes stays recorded.
void HideThumbnail(const char* source, const char* destination) {
  void* handle = nullptr;
  if (!tskExifGetDataBegin(source, 0, &handle)) return;
  tskExifGetDataEnd(handle);
  tskEnableDCFThumb(destination, 0);
}

}  // namespace

int tskExifJpgFlip(const char* source, const char* destination, int vertical) {
  if (!CheckJpeg(source)) return 0;
  const int r = vertical ? OrthikVFlip(source, destination) : OrthikHFlip(source, destination);
  if (r != 1) return 0;
  HideThumbnail(source, destination);
  return 1;
}

int tskExifJpgRotate(const char* source, const char* destination, unsigned int degrees) {
  if (!CheckJpeg(source)) return 0;
  if (degrees % 360 == 0) return 1;  // nothing to turn: the destination is not written
  if (degrees != 90 && degrees != 180 && degrees != 270) return tsk::ReportError(ERR_BAD_ANGLE);
  if (OrthikRotate(source, destination, static_cast<int>(degrees)) != 1) return 0;
  HideThumbnail(source, destination);
  return 1;
}
