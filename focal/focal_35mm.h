// The 35 mm equivalent focal length of a loaded image.
#ifndef TSK_FOCAL_FOCAL_35MM_H
#define TSK_FOCAL_FOCAL_35MM_H

#include "tessark/types.h"
#include "tiff/exif_image.h"

namespace tsk {

// Whether the camera table is consulted (tskEnableAutoDetectConversionFactor).
void SetAutoDetectFactor(int on);

// The camera data file read when the private temporary directory holds no
// Camera.dat (empty: none).
void SetCameraDataFallback(const char* path);

// FocalLength times the camera's factor from the camera table (detected =
// 1), else times the user-wide factor (detected = 0). No focal length, or one
// with a zero denominator, gives 0 without a report; memory running out is
// reported as ERR_MEMORY.
BOOL Focal35mm(CExifImage& image, double& millimetres, int& detected);

}  // namespace tsk

#endif  // TSK_FOCAL_FOCAL_35MM_H
