// The exports of the 35 mm equivalent: the profile file, the user-wide
// factor, the camera table switch and the equivalent focal length.
#include "base/status.h"
#include "exports/handle.h"
#include "focal/convert_factor.h"
#include "focal/focal_35mm.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

int tskGetTessarkProfileName(CString& out) { return tsk::Report(tsk::ProfileName(out)); }

// A failure on the way is reported; the factor found stands.
double tskGetE35mmConvertFactor() {
  double factor = 0;
  tsk::Report(tsk::CurrentConvertFactor(&factor));
  return factor;
}

void tskSetE35mmConvertFactor(double factor) { tsk::Report(tsk::StoreConvertFactor(factor)); }

void tskEnableAutoDetectConversionFactor(int on) { tsk::SetAutoDetectFactor(on); }

// The failures passed over on the way are reported; the length stands.
int tskExifGetE35mmFocalLength(void* handle, double& millimetres, int& detected) {
  CExifImage* image = tsk::ImageOf(handle);
  if (!image) return 0;
  tsk::Focal35mmLength length;
  if (!tsk::Report(tsk::Focal35mm(*image, &length))) return 0;
  tsk::Report(length.camera);
  tsk::Report(length.factor);
  millimetres = length.millimetres;
  detected = length.detected;
  return 1;
}

extern "C" int tskSetCameraDataFallback(const char* path) {
  tsk::SetCameraDataFallback(path);
  return 1;
}
