// Writes built JPEG files into a scratch directory and opens handles on them.
#ifndef TSK_TESTS_SUPPORT_EXIF_FIXTURE_H
#define TSK_TESTS_SUPPORT_EXIF_FIXTURE_H

#include <string>

#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"
#include "support/test_util.h"
#include "tessark/tessark.h"

namespace tsk::test {

// A handle that is released with the object.
class Handle {
 public:
  Handle() = default;
  ~Handle() { tskExifGetDataEnd(h_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // tskExifGetDataBegin on path; the result of the call.
  int Open(const std::string& path, int load = 1) { return tskExifGetDataBegin(path.c_str(), load, &h_); }
  void* get() const { return h_; }
  void Release() { tskExifGetDataEnd(h_); h_ = nullptr; }

 private:
  void* h_ = nullptr;
};

// A scratch directory with one file per Write call.
class ExifFiles {
 public:
  std::string Write(const Bytes& jpeg, const std::string& name = "");
  // An Exif JPEG around the built TIFF block.
  std::string WriteTiff(const build::TiffBuilder& tiff, const std::string& name = "");
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  int next_ = 0;
};

inline const char* OrderName(build::Order o) { return o == build::Order::kLittle ? "II" : "MM"; }

// An Exif JPEG of the builder's default camera fields (build::CameraFields{})
// with build::EncodeTestImage(16, 16) as its thumbnail.
Bytes CameraJpeg(build::Order order = build::Order::kLittle);

}  // namespace tsk::test

#endif  // TSK_TESTS_SUPPORT_EXIF_FIXTURE_H
