#include "transform/flip_rotate.h"

#include "base/errors.h"
#include "base/module.h"
#include "base/string_table.h"
#include "tessark/orthik.h"
#include "tiff/exif_image.h"

namespace tsk {
namespace {

// 1 when the service accepts source; otherwise reports ERR_NOT_JPEG with the
// module's text for it.
BOOL CheckJpeg(const char* source) {
  ORTHIK_INFO info = {};
  ORTHIK_EXTRA extra = {};
  if (OrthikGetInfo(source, &info, &extra, 0) == 1) return 1;
  char text[260] = "";
  LoadString(g_hInstance, IDS_NOT_JPEG, text, sizeof text);
  return ReportError(text, ERR_NOT_JPEG);
}

// The result of the transform stands whatever this step gives; a report its
// open or load makes stays recorded.
void HideThumbnail(const char* source, const char* destination) {
  std::unique_ptr<CExifImage> image = OpenImage(source, 0);
  if (!image) return;
  image->Close();
  image.reset();
  EnableThumbnail(destination, 0);
}

}  // namespace

BOOL FlipJpeg(const char* source, const char* destination, int vertical) {
  if (!CheckJpeg(source)) return 0;
  const int r = vertical ? OrthikVFlip(source, destination) : OrthikHFlip(source, destination);
  if (r != 1) return 0;
  HideThumbnail(source, destination);
  return 1;
}

BOOL RotateJpeg(const char* source, const char* destination, unsigned degrees) {
  if (!CheckJpeg(source)) return 0;
  if (degrees % 360 == 0) return 1;  // nothing to turn: the destination is not written
  if (degrees != 90 && degrees != 180 && degrees != 270) return ReportError(ERR_BAD_ANGLE);
  if (OrthikRotate(source, destination, static_cast<int>(degrees)) != 1) return 0;
  HideThumbnail(source, destination);
  return 1;
}

}  // namespace tsk
