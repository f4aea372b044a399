/*
 * Builds the ordered list of candidate files by passing each source through one filter that drops
 * empty paths and repeats; a host's fallback is kept in a function-local static between calls.
 */
#include "focal/camera_data_places.h"

#include "platform/dirs.h"
#include "tessark/neskcomm.h"

#ifndef TSK_INSTALL_DATADIR
#define TSK_INSTALL_DATADIR "/usr/local/share"
#endif

namespace {

std::string& Fallback() {
  static std::string path;
  return path;
}

}  // namespace

namespace tsk {

void SetCameraDataFallback(const char* path) { Fallback() = path ? path : ""; }

std::vector<std::string> CameraDataPlaces() {
  std::vector<std::string> places;
  // A repeat keeps its earlier place: if DataDirs already gave "/usr/local/share", the default
  // install path adds nothing.
  auto add = [&places](const std::string& path) {
    if (path.empty()) return;
    for (const std::string& p : places)
      if (p == path) return;
    places.push_back(path);
  };
  char dir[NESK_MAX_PATH];
  if (NeskGetVarneoTempDir(dir)) add(std::string(dir) + "Camera.dat");
  for (const std::string& data : DataDirs()) add(data + "/tessark/Camera.dat");
  add(Fallback());
  add(std::string(TSK_INSTALL_DATADIR) + "/tessark/Camera.dat");
  return places;
}

}  // namespace tsk
