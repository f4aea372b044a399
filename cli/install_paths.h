// Files the host installs beside itself: PREFIX/bin/tessark finds
// PREFIX/share/tessark/ (the build tree has the same layout).
#ifndef TESSARK_CLI_INSTALL_PATHS_H
#define TESSARK_CLI_INSTALL_PATHS_H

#include <string>

namespace tessark_cli {

// PREFIX/share/tessark/Camera.dat when it is there, else empty.
std::string InstalledCameraData();

}  // namespace tessark_cli

#endif  // TESSARK_CLI_INSTALL_PATHS_H
