// The exports of the 35 mm equivalent: the profile file, the user-wide
// factor, the camera table switch and the equivalent focal length.
#include "base/errors.h"
#include "base/status.h"
#include "platform/dirs.h"
#include "exports/handle.h"
#include <cstring>
#include <string>
#include <vector>

#include "focal/camera_data_places.h"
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

extern "C" int tskExifGetE35mmFocalLengthRule(void* handle, double* millimetres, int* detected, int* rule) {
  CExifImage* image = tsk::ImageOf(handle);
  if (!image) return 0;
  if (!millimetres || !detected) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  tsk::Focal35mmLength length;
  if (!tsk::Report(tsk::Focal35mm(*image, &length))) return 0;
  tsk::Report(length.camera);
  tsk::Report(length.factor);
  *millimetres = length.millimetres;
  *detected = length.detected;
  if (rule) *rule = static_cast<int>(length.rule);
  return 1;
}

extern "C" int tskGetCameraDataPlace(unsigned int index, char* buffer, size_t size, size_t* length, int* state) {
  if (size > 0 && !buffer) return tsk::ReportError(TSK_ERR_BAD_ARGUMENT);
  const std::vector<std::string> places = tsk::CameraDataPlaces();
  if (index >= places.size()) return 0;
  const std::string& place = places[index];
  if (state) *state = place == tsk::CameraDataLoadedFrom() ? 2 : tsk::IsRegularFile(place) ? 1 : 0;
  if (length) *length = place.size();
  if (size > 0) {
    const size_t n = place.size() < size - 1 ? place.size() : size - 1;
    std::memcpy(buffer, place.data(), n);
    buffer[n] = '\0';
  }
  return 1;
}

extern "C" int tskSetCameraDataFallback(const char* path) {
  tsk::SetCameraDataFallback(path);
  return 1;
}
