// The flip and rotate exports over arbitrary bytes: the JPEG check, each
// transform of the service, the hiding of the result's thumbnail, the
// diagonal and perfect transforms, and applying the Orientation (which
// edits the Exif block and transforms its thumbnail).
//
// Checks the promises on the destination: a transform that returns 1 leaves
// a JPEG file the service accepts again; one that returns 0 leaves none; the
// source is never changed.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/scratch.h"
#include "tessark/extra.h"
#include "tessark/orthik.h"
#include "tessark/tessark.h"

namespace {

using tsk::fuzz::Check;

void Turn(const std::string& source, const std::string& dest, int which) {
  tsk::fuzz::RemoveFile(dest);
  int r;
  switch (which) {
    case 0: r = tskExifJpgRotate(source.c_str(), dest.c_str(), 90); break;
    case 1: r = tskExifJpgRotate(source.c_str(), dest.c_str(), 180); break;
    case 2: r = tskExifJpgRotate(source.c_str(), dest.c_str(), 270); break;
    case 3: r = tskExifJpgFlip(source.c_str(), dest.c_str(), 0); break;
    case 4: r = tskExifJpgFlip(source.c_str(), dest.c_str(), 1); break;
    case 5:
    case 6: {
      TSK_TRANSFORM how = {};
      how.operation = which == 5 ? TSK_XFORM_TRANSPOSE : TSK_XFORM_TRANSVERSE;
      how.flags = which == 6 ? TSK_XFORM_PERFECT : 0;
      how.copy = which == 6 ? TSK_COPY_EXIF : TSK_COPY_ALL;
      r = tskExifJpgTransform(source.c_str(), dest.c_str(), &how);
      break;
    }
    default: r = tskExifJpgApplyOrientation(source.c_str(), dest.c_str()); break;
  }
  if (r == 1) {
    Check(OrthikGetInfo(dest.c_str(), nullptr, nullptr, 0) == 1, "a transform result the service does not accept");
  } else {
    Check(!tsk::fuzz::Exists(dest), "a failed transform left a destination");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tsk::fuzz::ScratchDir();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string source = tsk::fuzz::ScratchFile("source.jpg");
  static const std::string dest = tsk::fuzz::ScratchFile("turned.jpg");
  tsk::fuzz::WriteBytes(source, data, size);
  ORTHIK_INFO info;
  ORTHIK_EXTRA extra;
  const int accepted = OrthikGetInfo(source.c_str(), &info, &extra, 0);
  // Rotating by a multiple of 360 writes nothing, accepted or not.
  tsk::fuzz::RemoveFile(dest);
  tskExifJpgRotate(source.c_str(), dest.c_str(), 360);
  Check(!tsk::fuzz::Exists(dest), "a rotation by 360 degrees wrote a destination");
  if (accepted) {
    // One transform per input, chosen by its size, keeps the runs short.
    Turn(source, dest, static_cast<int>(size % 8));
  }
  const tsk::fuzz::Bytes after = tsk::fuzz::ReadBytes(source);
  Check(after.size() == size && (size == 0 || std::equal(after.begin(), after.end(), data)), "the source changed");
  return 0;
}
