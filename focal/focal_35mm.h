// The 35 mm equivalent focal length of a loaded image.
#ifndef TSK_FOCAL_FOCAL_35MM_H
#define TSK_FOCAL_FOCAL_35MM_H

#include "base/status.h"
#include "tessark/types.h"
#include "tiff/exif_image.h"

namespace tsk {

// Whether the camera table is consulted (tskEnableAutoDetectConversionFactor).
void SetAutoDetectFactor(int on);

// The camera data file read when the private temporary directory holds no
// Camera.dat (empty: none).
void SetCameraDataFallback(const char* path);

// A 35 mm equivalent length, with the failures passed over while it was
// made: each is ok when nothing failed, and the length stands either way.
struct Focal35mmLength {
  double millimetres = 0;
  int detected = 0;  // 1: the camera's own factor; 0: the user-wide one
  // The camera's make or model could not be read: the user-wide factor was
  // taken instead of the camera table's.
  Status camera;
  // The user-wide factor's failure; its value stands (CurrentConvertFactor).
  Status factor;
};

// *length = FocalLength times the camera's factor from the camera table
// (detected = 1), else times the user-wide factor (detected = 0). No focal
// length, or one with a zero denominator, is a quiet failure; the focal
// length's read failing is that failure, and memory running out ERR_MEMORY.
// *length is set on success only.
Status Focal35mm(CExifImage& image, Focal35mmLength* length);

}  // namespace tsk

#endif  // TSK_FOCAL_FOCAL_35MM_H
