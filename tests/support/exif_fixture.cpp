/*
 * Builds Exif JPEGs in memory and writes them into the fixture's scratch directory.
 */
#include "support/exif_fixture.h"

namespace tsk::test {

std::string ExifFiles::Write(const Bytes& jpeg, const std::string& name) {
  // Only unnamed files advance the counter: two unnamed writes give f0.jpg and f1.jpg, even with a
  // named one between them.
  std::string path = dir_.File(name.empty() ? "f" + std::to_string(next_++) + ".jpg" : name);
  WriteFile(path, jpeg);
  return path;
}

std::string ExifFiles::WriteTiff(const build::TiffBuilder& tiff, const std::string& name) {
  return Write(build::ExifJpeg(tiff.Build()), name);
}

Bytes CameraJpeg(build::Order order) {
  build::TiffBuilder tiff(order);
  build::AddCameraFields(tiff, build::CameraFields{});
  tiff.Thumbnail(build::EncodeTestImage(16, 16));
  return build::ExifJpeg(tiff.Build());
}

}  // namespace tsk::test
