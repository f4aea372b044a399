// Where the camera data file Camera.dat is looked for, in order.
#ifndef TSK_FOCAL_CAMERA_DATA_PLACES_H
#define TSK_FOCAL_CAMERA_DATA_PLACES_H

#include <string>
#include <vector>

namespace tsk {

// The candidate files, most important first, each once:
//   1. Camera.dat in the private temporary directory (a user's own table for
//      this machine), when that directory can be had;
//   2. DIR/tessark/Camera.dat for each DIR of tsk::DataDirs ($XDG_DATA_HOME,
//      then $XDG_DATA_DIRS, with their defaults);
//   3. the file a host named (SetCameraDataFallback), when it did;
//   4. the installed prefix's share/tessark/Camera.dat.
// Opens no file; the private directory is made as NeskGetVarneoTempDir
// makes it.
std::vector<std::string> CameraDataPlaces();

// The file a host installed beside itself (empty: none).
void SetCameraDataFallback(const char* path);

}  // namespace tsk

#endif  // TSK_FOCAL_CAMERA_DATA_PLACES_H
