// The 35 mm equivalent focal length of a loaded image.
#ifndef TSK_FOCAL_FOCAL_35MM_H
#define TSK_FOCAL_FOCAL_35MM_H

#include <string>

#include "base/status.h"
#include "tessark/types.h"
#include "tiff/exif_image.h"

namespace tsk {

// Whether the file's own value, the camera table and the sensor size are
// consulted (tskEnableAutoDetectConversionFactor).
void SetAutoDetectFactor(int on);

// Which rule gave a 35 mm length (the TSK_FOCAL_ numbers of tessark/extra.h).
enum class FocalRule : int { kFile = 1, kCameraTable = 2, kSensor = 3, kUserFactor = 4 };

// A 35 mm equivalent length, with the failures passed over while it was
// made: each is ok when nothing failed, and the length stands either way.
struct Focal35mmLength {
  double millimetres = 0;
  // 1: the file's own value, the camera's factor or one measured from the
  // sensor; 0: the user-wide factor, a guess.
  int detected = 0;
  FocalRule rule = FocalRule::kUserFactor;
  // A value the rules before the user-wide factor read (the make or model,
  // FocalLengthIn35mmFilm, the focal-plane resolution, the image size)
  // could not be read: the next rule was taken instead.
  Status camera;
  // The user-wide factor's failure; its value stands (CurrentConvertFactor).
  Status factor;
};

// *length = the 35 mm equivalent of the image's FocalLength. With the
// switch on, the first of these the file allows:
//   1. FocalLengthIn35mmFilm when it is not 0 (the camera's own value);
//   2. FocalLength times the camera's factor from the camera table;
//   3. FocalLength times 43.27 mm (the diagonal of the 36 x 24 mm frame)
//      over the sensor's diagonal, the sensor's width and height being the
//      image size the focal-plane resolution was written for
//      (PixelX/YDimension, else the JPEG's main frame) over that resolution
//      (the Exif tags, else the TIFF/EP ones 37390 to 37392),
//      when the factor lies between 0.3 and 15;
//   4. FocalLength times the user-wide factor (detected 0).
// With the switch off, rule 4 alone. No focal length, or one with a zero
// denominator, is a quiet failure; the focal length's read failing is that
// failure, and memory running out ERR_MEMORY. *length is set on success
// only.
Status Focal35mm(CExifImage& image, Focal35mmLength* length);

// The camera data file the table was loaded from, loading it first if no
// query has ("" when no place held a camera).
std::string CameraDataLoadedFrom();

}  // namespace tsk

#endif  // TSK_FOCAL_FOCAL_35MM_H
