// The exported operations: read the source whole, check or transform it in
// memory, and write the destination all or nothing.
#include "tessark/orthik.h"

#include <cstring>
#include <vector>

#include "orthik/file_io.h"
#include "orthik/lossless.h"

static_assert(sizeof(ORTHIK_INFO) == 32, "ORTHIK_INFO is a 32-byte block");
static_assert(sizeof(ORTHIK_EXTRA) == 20, "ORTHIK_EXTRA is a 20-byte block");

namespace {

int Apply(const char* source, const char* destination, orthik::Operation op) {
  if (!source || !*source || !destination || !*destination) return 0;
  try {
    orthik::FileBytes in;
    if (!orthik::ReadWholeFile(source, &in)) return 0;
    std::vector<uint8_t> out;
    if (!orthik::Transform(in.data.get(), in.size, op, &out)) return 0;
    in.data.reset();
    return orthik::ReplaceFile(destination, out.data(), out.size()) ? 1 : 0;
  } catch (...) {
    // Out of memory, mostly; nothing may escape into a C caller.
    return 0;
  }
}

}  // namespace

extern "C" {

int OrthikGetInfo(const char* source, ORTHIK_INFO* info, ORTHIK_EXTRA* extra, int flags) {
  if (flags != 0 || !source || !*source) return 0;
  try {
    orthik::FileBytes in;
    if (!orthik::ReadWholeFile(source, &in)) return 0;
    orthik::ImageFacts f;
    if (!orthik::Inspect(in.data.get(), in.size, &f)) return 0;
    if (info) {
      std::memset(info, 0, sizeof *info);
      info->width = f.width;
      info->height = f.height;
      info->components = f.components;
      info->subsampling = f.subsampling;
      info->mcuWidth = f.mcuWidth;
      info->mcuHeight = f.mcuHeight;
      info->progressive = f.progressive ? 1 : 0;
    }
    if (extra) std::memset(extra, 0, sizeof *extra);
    return 1;
  } catch (...) {
    return 0;
  }
}

int OrthikHFlip(const char* source, const char* destination) {
  return Apply(source, destination, orthik::Operation::kHFlip);
}

int OrthikVFlip(const char* source, const char* destination) {
  return Apply(source, destination, orthik::Operation::kVFlip);
}

int OrthikRotate(const char* source, const char* destination, int angle) {
  switch (angle) {
    case 90: return Apply(source, destination, orthik::Operation::kRotate90);
    case 180: return Apply(source, destination, orthik::Operation::kRotate180);
    case 270: return Apply(source, destination, orthik::Operation::kRotate270);
    default: return 0;
  }
}

}  // extern "C"
