// Writes the 35 mm equivalent's cases (builder/focal_cases.h) for the
// Python module's tests:
//
//   tessark_focal_cases DIR
//
// writes DIR/NAME.jpg for each case that runs with auto-detection on, and
// DIR/data/tessark/Camera.dat, and prints one line per case: the path, the
// millimetres (empty when the query fails), detected (0 or 1), the rule and
// display text 1006, separated by tabs.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "builder/focal_cases.h"

namespace {

bool Write(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tessark_focal_cases DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::filesystem::create_directories(dir + "/data/tessark");
  const std::string table = tsk::build::FocalCaseCameraData();
  if (!Write(dir + "/data/tessark/Camera.dat", table.data(), table.size())) return 1;
  for (const tsk::build::FocalCase& c : tsk::build::FocalCases()) {
    if (!c.autoDetect) continue;
    const std::string path = dir + "/" + c.name + ".jpg";
    if (!Write(path, c.jpeg.data(), c.jpeg.size())) return 1;
    std::printf("%s\t%s\t%d\t%s\t%s\n", path.c_str(), c.mm ? std::to_string(*c.mm).c_str() : "", c.detected,
                c.source.c_str(), c.text.c_str());
  }
  return 0;
}
