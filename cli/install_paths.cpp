/*
 * Follows the /proc/self/exe link to the running program, drops its name and directory, and looks
 * for the camera data under the prefix that remains.
 */
#include "install_paths.h"

#include <unistd.h>

#include <climits>

namespace tessark_cli {

std::string InstalledCameraData() {
  char exe[PATH_MAX];
  // readlink adds no terminating null, so n sets the length.
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  std::string dir(exe, static_cast<size_t>(n));
  dir.erase(dir.rfind('/'));  // PREFIX/bin
  const size_t slash = dir.rfind('/');
  if (slash == std::string::npos) return {};
  const std::string path = dir.substr(0, slash) + "/share/tessark/Camera.dat";
  return ::access(path.c_str(), R_OK) == 0 ? path : std::string();
}

}  // namespace tessark_cli
