// The flip and rotate exports over arbitrary bytes: the JPEG check, each
// transform of the service, the hiding of the result's thumbnail, the
// diagonal and perfect transforms, and applying the Orientation (which
// edits the Exif block and transforms its thumbnail).
//
// Checks the promises on the destination: a transform that returns 1 leaves
// a JPEG file the service accepts again; one that returns 0 leaves none; the
// source is never changed.
//
// The runs are made under a coefficient memory limit of kLimitMb (through
// TESSARK_TRANSFORM_LIMIT_MB), so that frame headers of every size meet the
// limit: an image refused as too large names a need above the limit, and no
// image whose coefficients need more than the limit is transformed (libFuzzer's
// -malloc_limit_mb, set above it by run.sh, catches an allocation made
// before the check).
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/scratch.h"
#include "tessark/extra.h"
#include "tessark/neskcomm.h"
#include "tessark/orthik.h"
#include "tessark/tessark.h"
#include "turbojpeg.h"

namespace {

using tsk::fuzz::Check;

constexpr unsigned kLimitMb = 16;

// The least coefficient memory a transform of the image in jpeg can need:
// its whole 8x8 blocks of one component, 64 coefficients of 2 bytes each,
// by the frame header as TurboJPEG reads it (0 when it reads none).
uint64_t LeastCoefficientBytes(const tsk::fuzz::Bytes& jpeg) {
  tjhandle tj = tjInitDecompress();
  if (!tj) return 0;
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  const int r = tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &width, &height, &subsampling, &colorspace);
  tjDestroy(tj);
  if (r != 0 || width <= 0 || height <= 0) return 0;
  return uint64_t(width / 8) * uint64_t(height / 8) * 128;
}

void Turn(const std::string& source, const std::string& dest, int which) {
  tsk::fuzz::RemoveFile(dest);
  NeskClearErrInfo();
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
    // Applying an Orientation of 1 copies the file as it is: nothing is
    // decoded, so neither the memory limit nor the scan data are its
    // business. Every other result was made by the service and must pass
    // its check again.
    const tsk::fuzz::Bytes in = tsk::fuzz::ReadBytes(source);
    const bool copied = which == 7 && tsk::fuzz::ReadBytes(dest) == in;
    Check(copied || LeastCoefficientBytes(in) <= uint64_t(kLimitMb) << 20,
          "an image over the memory limit was transformed");
    Check(copied || OrthikGetInfo(dest.c_str(), nullptr, nullptr, 0) == 1,
          "a transform result the service does not accept");
  } else {
    Check(!tsk::fuzz::Exists(dest), "a failed transform left a destination");
    NESK_ERR_INFO e;
    if (NeskGetLastErrInfo(&e) && e.code == TSK_ERR_IMAGE_TOO_LARGE) {
      unsigned needs = 0, limit = 0;
      Check(std::sscanf(e.message, "image too large: needs %u MB, limit %u MB", &needs, &limit) == 2,
            "a size refusal without its figures");
      Check(limit == kLimitMb && needs > limit, "a size refusal that is within the limit");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tsk::fuzz::ScratchDir();
  setenv("TESSARK_TRANSFORM_LIMIT_MB", std::to_string(kLimitMb).c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string source = tsk::fuzz::ScratchFile("source.jpg");
  static const std::string dest = tsk::fuzz::ScratchFile("turned.jpg");
  tsk::fuzz::WriteBytes(source, data, size);
  ORTHIK_INFO info;
  ORTHIK_EXTRA extra;
  (void)OrthikGetInfo(source.c_str(), &info, &extra, 0);
  // Rotating by a multiple of 360 writes nothing, whatever the file.
  tsk::fuzz::RemoveFile(dest);
  tskExifJpgRotate(source.c_str(), dest.c_str(), 360);
  Check(!tsk::fuzz::Exists(dest), "a rotation by 360 degrees wrote a destination");
  // One transform per input, chosen by its size, keeps the runs short. A
  // source the check refuses is tried too: one over the limit must be
  // refused again (the check looks at every block, a trimming transform
  // not at the edge blocks it drops, so others may pass).
  Turn(source, dest, static_cast<int>(size % 8));
  const tsk::fuzz::Bytes after = tsk::fuzz::ReadBytes(source);
  Check(after.size() == size && (size == 0 || std::equal(after.begin(), after.end(), data)), "the source changed");
  return 0;
}
