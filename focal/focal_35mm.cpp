// The 35 mm equivalent focal length: the lens focal length times the
// camera's factor from the camera table, else times the user-wide factor.
#include "focal/focal_35mm.h"

#include <cstdint>
#include <new>
#include <string>

#include "base/errors.h"
#include "base/module.h"
#include "base/status.h"
#include "exif/field_readers.h"
#include "focal/camera_table.h"
#include "focal/convert_factor.h"
#include "platform/exceptions.h"
#include "tessark/neskcomm.h"

namespace {

// The host's own camera data file, for when the private directory has none.
std::string& Fallback() {
  static std::string path;
  return path;
}

// Loads the process-wide table from Camera.dat in the private temporary
// directory; when that gives no camera (no directory, no file), from the
// host's fallback file. Without either the table stays empty rather than
// being read from a Camera.dat in whatever the current directory is.
void LoadCameraTable() {
  char dir[NESK_MAX_PATH];
  std::string path;
  if (NeskGetVarneoTempDir(dir)) path = std::string(dir) + "Camera.dat";
  // The process-wide table is loaded once, from the file chosen: readers on
  // other threads see it complete as soon as it is marked loaded.
  if (!Fallback().empty()) {
    CCameraTable own;
    own.Load(path.c_str());
    if (own.GetCount() == 0) path = Fallback();
  }
  g_cameraTable.Load(path.c_str());
}

}  // namespace

namespace tsk {

void SetAutoDetectFactor(int on) { g_bAutoDetectFactor = on; }

void SetCameraDataFallback(const char* path) { Fallback() = path ? path : ""; }

Status Focal35mm(CExifImage& image, Focal35mmLength* length) {
  try {
    uint32_t num = 0, den = 0;
    if (Status s = ReadRational(image, kTagFocalLength, num, den); !s) return s;
    // A zero denominator holds no focal length; dividing by it would hand
    // out an infinite or undefined length as a success.
    if (den == 0) return Status::Quiet();
    const double lens = static_cast<double>(num) / static_cast<double>(den);

    Focal35mmLength made;
    if (g_bAutoDetectFactor) {
      // Read at most once per process, even when the load failed.
      g_cameraTable.LoadOnce(LoadCameraTable);
      CString make, model;
      made.camera = ReadCachedMakeOrModel(image, make, 1);
      if (made.camera) made.camera = ReadCachedMakeOrModel(image, model, 0);
      if (made.camera) {
        make.MakeLower();
        model.MakeLower();
        CAMERA_INFO record;
        if (g_cameraTable.Lookup(make, model, record) >= 0) {
          made.millimetres = record.conversionFactor * 0.01 * lens;
          made.detected = 1;
          *length = made;
          return Status::Ok();
        }
      }
      // A make or model that is simply not there is no failure to pass on.
      if (!made.camera.reports()) made.camera = Status::Ok();
    }
    // The user-wide factor's failure on the way (a profile name that is too
    // long, memory) is passed on; the factor found stands, and so does the
    // length made with it.
    double factor = 0;
    made.factor = CurrentConvertFactor(&factor);
    made.millimetres = factor * lens;
    *length = made;
    return Status::Ok();
  } catch (const std::bad_alloc&) {
    return Status::Error(ERR_MEMORY);
  } catch (const CMemoryException&) {
    return Status::Error(ERR_MEMORY);
  }
}

}  // namespace tsk
