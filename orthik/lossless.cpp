#include "orthik/lossless.h"

#include <turbojpeg.h>

#include <cstring>
#include <memory>

#include "orthik/jpeg_header.h"

namespace orthik {
namespace {

struct TjHandleCloser {
  void operator()(void* h) const { tjDestroy(h); }
};
using TjHandle = std::unique_ptr<void, TjHandleCloser>;

// Output buffers that TurboJPEG allocated.
struct TjBuffers {
  unsigned char* data[2] = {nullptr, nullptr};
  unsigned long size[2] = {0, 0};
  ~TjBuffers() {
    for (unsigned char* p : data) tjFree(p);
  }
};

// Decoding warnings are corrupt data (a truncated or damaged scan that the
// decoder would fill in, markers out of place): writing such an image out
// would fix the damage into the result and, when it replaces the source,
// destroy what was left. They fail the operation like errors do. Scan
// counts are limited against progressive files made to take forever.
constexpr int kFlags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;

// Coefficients that the Huffman encoder can write: AC values need at most
// 10 magnitude bits, and DC differences (between any two blocks, since the
// transform puts blocks next to new neighbours) at most 11. A damaged file
// can decode to larger values, which an encoder would reject or, worse,
// write as garbage.
constexpr int kMaxAc = 1023;
constexpr int kMinDc = -1024, kMaxDc = 1023;

int CheckCoefficients(short* coeffs, tjregion arrayRegion, tjregion planeRegion, int, int, tjtransform*) {
  // The buffer rows below the component's last block row are padding that
  // the encoder never writes.
  if (arrayRegion.y >= planeRegion.h) return 0;
  const int blocks = (arrayRegion.w / 8) * (arrayRegion.h / 8);
  for (int b = 0; b < blocks; ++b) {
    const short* c = coeffs + b * 64;
    if (c[0] < kMinDc || c[0] > kMaxDc) return -1;
    for (int k = 1; k < 64; ++k)
      if (c[k] < -kMaxAc || c[k] > kMaxAc) return -1;
  }
  return 0;
}

int TjOperation(Operation op) {
  switch (op) {
    case Operation::kHFlip: return TJXOP_HFLIP;
    case Operation::kVFlip: return TJXOP_VFLIP;
    case Operation::kRotate90: return TJXOP_ROT90;
    case Operation::kRotate180: return TJXOP_ROT180;
    case Operation::kRotate270: return TJXOP_ROT270;
  }
  return TJXOP_NONE;
}

bool ReadFacts(tjhandle tj, const uint8_t* jpeg, size_t size, const JpegHeader& header, ImageFacts* facts) {
  int width = 0, height = 0, subsampling = -1, colorspace = -1;
  if (tjDecompressHeader3(tj, jpeg, size, &width, &height, &subsampling, &colorspace) != 0) return false;
  if (width <= 0 || height <= 0 || subsampling < 0 || subsampling >= TJ_NUMSAMP) return false;
  ImageFacts f;
  f.width = width;
  f.height = height;
  f.subsampling = subsampling;
  f.components = colorspace == TJCS_GRAY ? 1 : (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) ? 4 : 3;
  f.mcuWidth = tjMCUWidth[subsampling];
  f.mcuHeight = tjMCUHeight[subsampling];
  f.progressive = header.progressive;
  // Trimming can only drop partial MCUs next to whole ones: in an image
  // narrower or lower than one MCU, the partial MCU would stay where it is,
  // unflipped.
  if (f.width < f.mcuWidth || f.height < f.mcuHeight) return false;
  *facts = f;
  return true;
}

// Reads all of jpeg with the coefficient check and, when op is given,
// transforms it into out. One decoding serves both: TurboJPEG applies its
// transforms in turn to the same coefficients, and the check sees them
// untransformed and untrimmed, so it passes or fails alike for every op.
bool Run(const uint8_t* jpeg, size_t size, const Operation* op, ImageFacts* facts, std::vector<uint8_t>* out) {
  if (!jpeg || size < 4) return false;
  JpegHeader header;
  if (!ScanHeader(jpeg, size, &header)) return false;
  TjHandle tj(tjInitTransform());
  if (!tj) return false;
  ImageFacts f;
  if (!ReadFacts(tj.get(), jpeg, size, header, &f)) return false;

  tjtransform xf[2];
  std::memset(xf, 0, sizeof xf);
  xf[0].op = TJXOP_NONE;
  xf[0].options = TJXOPT_NOOUTPUT;
  xf[0].customFilter = CheckCoefficients;
  int n = 1;
  if (op) {
    xf[1].op = TjOperation(*op);
    // Markers are copied (no TJXOPT_COPYNONE); ReplaceMetadata then puts
    // back the source's own bytes, since TurboJPEG regenerates JFIF and
    // Adobe segments and edits the Exif image size in place.
    xf[1].options = TJXOPT_TRIM | (f.progressive ? TJXOPT_PROGRESSIVE : 0);
    n = 2;
  }
  TjBuffers buffers;
  if (tjTransform(tj.get(), jpeg, size, n, buffers.data, buffers.size, xf, kFlags) != 0) return false;

  if (op) {
    if (!buffers.data[1] || buffers.size[1] == 0) return false;
    // The result must have exactly the trimmed size: anything else would be
    // an edge strip left untransformed. The size comes from the frame
    // header, as a rotated 4:1:1 image has sampling factors that TurboJPEG
    // gives no TJSAMP value.
    int expectW, expectH;
    ResultSize(f, *op, &expectW, &expectH);
    JpegHeader result;
    if (!ScanHeader(buffers.data[1], buffers.size[1], &result)) return false;
    if (result.width != expectW || result.height != expectH) return false;
    if (!ReplaceMetadata(buffers.data[1], buffers.size[1], jpeg, header, out)) return false;
  }
  if (facts) *facts = f;
  return true;
}

}  // namespace

void ResultSize(const ImageFacts& f, Operation op, int* width, int* height) {
  const int trimmedW = f.width - f.width % f.mcuWidth;
  const int trimmedH = f.height - f.height % f.mcuHeight;
  switch (op) {
    case Operation::kHFlip: *width = trimmedW; *height = f.height; break;
    case Operation::kVFlip: *width = f.width; *height = trimmedH; break;
    case Operation::kRotate90: *width = trimmedH; *height = f.width; break;
    case Operation::kRotate180: *width = trimmedW; *height = trimmedH; break;
    case Operation::kRotate270: *width = f.height; *height = trimmedW; break;
  }
}

bool Inspect(const uint8_t* jpeg, size_t size, ImageFacts* facts) {
  return Run(jpeg, size, nullptr, facts, nullptr);
}

bool Transform(const uint8_t* jpeg, size_t size, Operation op, std::vector<uint8_t>* out) {
  return Run(jpeg, size, &op, nullptr, out);
}

}  // namespace orthik
