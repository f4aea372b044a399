// The 35 mm equivalent focal length: the file's own value, else the lens
// focal length times the camera's factor from the camera table, or the
// factor measured from the sensor's size, else times the user-wide factor.
#include "focal/focal_35mm.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <string>

#include "base/errors.h"
#include "base/module.h"
#include "base/status.h"
#include "exif/field_readers.h"
#include "exif/tag_reader.h"
#include "focal/camera_data_places.h"
#include "focal/camera_table.h"
#include "focal/convert_factor.h"
#include "jpeg/frame_size.h"
#include "platform/dirs.h"
#include "platform/exceptions.h"

namespace {

enum : uint16_t { kTagFocalLengthIn35mmFilm = 41989 };

// The focal-plane resolution's tags: the Exif ones, and the TIFF/EP ones
// some cameras write in their place.
struct PlaneTags {
  uint16_t x, y, unit;
};
constexpr PlaneTags kPlaneTags[] = {{41486, 41487, 41488}, {37390, 37391, 37392}};

// Factors outside this range describe no camera: a resolution written for
// another image size than the one the file now states (an image scaled
// down after the camera wrote it), or a unit the camera got wrong.
constexpr double kMinSensorFactor = 0.3;
constexpr double kMaxSensorFactor = 15;

std::string& LoadedFrom() {
  static std::string path;
  return path;
}

// Loads the process-wide table from the first place of CameraDataPlaces
// whose file holds a camera. Each is loaded aside and the one taken is put
// in place whole, so that readers on other threads, which read the table
// without a lock once it is marked loaded, never see it half made. When no
// place holds a camera the table is empty, loaded.
void LoadCameraTable() {
  CCameraTable found;
  for (const std::string& place : tsk::CameraDataPlaces()) {
    if (!tsk::IsRegularFile(place)) continue;
    found.Load(place.c_str());
    if (found.GetCount() > 0) {
      LoadedFrom() = place;
      break;
    }
  }
  g_cameraTable.Adopt(found);
}

// The first value of an Exif-directory tag as a number: an integer as it
// is, a rational divided (false for a zero denominator). False, with
// *failure set by a failing read, when there is none.
bool ExifNumber(CExifImage& image, uint16_t tag, double* value, tsk::Status* failure) {
  tsk::Status s;
  const TIFF_ENTRY* entry = tsk::FindTag(image, tsk::kDirExif, tag, &s);
  if (!entry) {
    if (s.reports() && *failure) *failure = s;
    return false;
  }
  tsk::TagNumber n;
  s = tsk::ReadTagNumber(image, *entry, 0, n);
  if (!s) {
    if (s.reports() && *failure) *failure = s;
    return false;
  }
  switch (n.kind) {
    case tsk::TagNumber::kInteger: *value = static_cast<double>(n.integer); return true;
    case tsk::TagNumber::kRational:
      if (n.denominator == 0) return false;
      *value = static_cast<double>(n.numerator) / static_cast<double>(n.denominator);
      return true;
    case tsk::TagNumber::kReal: *value = n.real; return std::isfinite(n.real);
  }
  return false;
}

// Millimetres per unit of FocalPlaneResolutionUnit (tag): absent or 2 inches (1,
// "no unit", is read as inches as well), 3 centimetres, 4 millimetres, 5
// micrometres; 0 for any other value.
double MillimetresPerUnit(CExifImage& image, uint16_t tag, tsk::Status* failure) {
  double unit = 2;
  ExifNumber(image, tag, &unit, failure);
  if (unit == 1 || unit == 2) return 25.4;
  if (unit == 3) return 10;
  if (unit == 4) return 1;
  if (unit == 5) return 0.001;
  return 0;
}

// The factor of the sensor the focal-plane resolution describes, or 0.
// The resolution counts the pixels of the image the camera wrote: the size
// PixelX/YDimension state, else the JPEG's main frame (never a thumbnail).
double SensorFactor(CExifImage& image, tsk::Status* failure) {
  double xres = 0, yres = 0;
  const PlaneTags* tags = nullptr;
  for (const PlaneTags& t : kPlaneTags) {
    if (ExifNumber(image, t.x, &xres, failure)) {
      tags = &t;
      break;
    }
  }
  if (!tags || !(xres > 0)) return 0;
  if (!ExifNumber(image, tags->y, &yres, failure)) yres = xres;
  if (!(yres > 0)) return 0;
  const double perUnit = MillimetresPerUnit(image, tags->unit, failure);
  if (perUnit == 0) return 0;

  double width = 0, height = 0;
  CSize size;
  size.cx = size.cy = 0;
  tsk::Status s = tsk::ReadDimensions(image, size);
  if (s && size.cx > 0 && size.cy > 0) {
    width = size.cx;
    height = size.cy;
  } else {
    if (s.reports() && *failure) *failure = s;
    uint32_t w = 0, h = 0;
    if (image.Container() != tsk::Container::kJpeg) return 0;
    s = tsk::ReadFrameSize(image.Jpeg().Source(), &w, &h);
    if (!s) {
      if (s.reports() && *failure) *failure = s;
      return 0;
    }
    width = w;
    height = h;
  }
  const double diagonal = std::hypot(width * perUnit / xres, height * perUnit / yres);
  if (!(diagonal > 0)) return 0;
  const double factor = std::hypot(36.0, 24.0) / diagonal;
  return factor >= kMinSensorFactor && factor <= kMaxSensorFactor ? factor : 0;
}

}  // namespace

namespace tsk {

void SetAutoDetectFactor(int on) { g_bAutoDetectFactor = on; }

std::string CameraDataLoadedFrom() {
  g_cameraTable.LoadOnce(LoadCameraTable);
  return LoadedFrom();
}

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
      // The camera's own value, when it wrote one.
      double stated = 0;
      if (ExifNumber(image, kTagFocalLengthIn35mmFilm, &stated, &made.camera) && stated > 0) {
        made.millimetres = stated;
        made.detected = 1;
        made.rule = FocalRule::kFile;
        *length = made;
        return Status::Ok();
      }
      // Read at most once per process, even when the load failed.
      g_cameraTable.LoadOnce(LoadCameraTable);
      CString make, model;
      Status named = ReadCachedMakeOrModel(image, make, 1);
      if (named) named = ReadCachedMakeOrModel(image, model, 0);
      if (named) {
        make.MakeLower();
        model.MakeLower();
        CAMERA_INFO record;
        if (g_cameraTable.Lookup(make, model, record) >= 0) {
          made.millimetres = record.conversionFactor * 0.01 * lens;
          made.detected = 1;
          made.rule = FocalRule::kCameraTable;
          *length = made;
          return Status::Ok();
        }
      } else if (named.reports() && made.camera) {
        // A make or model that is simply not there is no failure to pass on.
        made.camera = named;
      }
      if (const double factor = SensorFactor(image, &made.camera); factor > 0) {
        made.millimetres = factor * lens;
        made.detected = 1;
        made.rule = FocalRule::kSensor;
        *length = made;
        return Status::Ok();
      }
    }
    // The user-wide factor's failure on the way (a profile name that is too
    // long, memory) is passed on; the factor found stands, and so does the
    // length made with it.
    double factor = 0;
    made.factor = CurrentConvertFactor(&factor);
    made.millimetres = factor * lens;
    made.rule = FocalRule::kUserFactor;
    *length = made;
    return Status::Ok();
  } catch (const std::bad_alloc&) {
    return Status::Error(ERR_MEMORY);
  } catch (const CMemoryException&) {
    return Status::Error(ERR_MEMORY);
  }
}

}  // namespace tsk
