// JPEG images for transform tests: test pictures encoded with TurboJPEG,
// their decoded planes and pixels, the operations with their jpegtran
// equivalents, and the checks that a result holds the source's pixels
// moved and its marker segments kept.
#ifndef TSK_TESTS_SUPPORT_JPEG_IMAGES_H
#define TSK_TESTS_SUPPORT_JPEG_IMAGES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tsk::test {

using Bytes = std::vector<uint8_t>;

enum class Op { kHFlip, kVFlip, kRot90, kRot180, kRot270, kTranspose, kTransverse };
inline constexpr Op kAllOps[] = {Op::kHFlip,  Op::kVFlip,     Op::kRot90,     Op::kRot180,
                                 Op::kRot270, Op::kTranspose, Op::kTransverse};

const char* OpName(Op op);
// Runs op through the transform service's plain calls.
int Apply(Op op, const std::string& src, const std::string& dst);
// jpegtran's options for op.
const char* JpegtranArgs(Op op);
// The source pixel that op moves to (x, y) of a result of outW x outH. The
// result covers the source's kept (untrimmed) part exactly, so the mapping
// needs no source size.
void SourceOf(Op op, int x, int y, int outW, int outH, int* sx, int* sy);
// The result size that op must give: partial MCUs are trimmed from the
// edges that would move to the top or left.
void ExpectedSize(Op op, int w, int h, int samp, int* ow, int* oh);

// A test image: gradients across and down plus a finer pattern, so that
// every orientation error shows.
Bytes Encode(int w, int h, int samp, int flags = 0, bool cmyk = false);

struct Header {
  int w = 0, h = 0, samp = -1, colorspace = -1;
};
bool ReadHeader(const Bytes& jpeg, Header* hd);

// The decoded component planes, before upsampling and colour conversion.
struct Planes {
  Header hd;
  std::vector<std::vector<uint8_t>> plane;
  std::vector<int> pw, ph;
};
Planes DecodePlanes(const Bytes& jpeg);

// Decoded pixels (RGB, or CMYK for four-component files), with warnings
// treated as failures.
struct Pixels {
  int w = 0, h = 0, ps = 3;
  Bytes data;
  bool ok = false;
};
Pixels DecodePixels(const Bytes& jpeg);
// Both decoded, of the same size, with the same samples; the failure says
// which of these does not hold.
::testing::AssertionResult SamePixels(const Pixels& got, const Pixels& want);

// The step that shows stored pixels of an Exif Orientation as a viewer
// shows them (none for 1 and anything outside 2..8).
std::optional<Op> ShowStepOf(int orientation);
// p with its pixels turned by op (as it stands when op is empty).
Pixels TurnedPixels(const Pixels& p, std::optional<Op> op);
// Same size, and samples within maxDiff of each other and meanDiff on
// average: a wrong orientation differs by far more than a lossless move
// (the decoder's rounding, chroma upsampling with the other phase) or one
// decode and encode at about the same size.
::testing::AssertionResult ClosePixels(const Pixels& got, const Pixels& want, int maxDiff, double meanDiff);

// Checks that result holds source's planes moved by op (within the integer
// IDCT's rounding of 1).
void ExpectMoved(const Bytes& source, const Bytes& result, Op op);

// The APPn and COM segments before the first scan, whole.
std::vector<Bytes> MetadataSegments(const Bytes& jpeg);

// The result at path carries the source's APPn and COM segments byte for
// byte, but for the Exif PixelXDimension and PixelYDimension values: at
// most their 8 value bytes differ, and they read as the result's decoded
// size wherever the source has them.
void ExpectSegmentsKeptWithSize(const Bytes& source, const std::string& path);

// The pixels jpegtran gives for op with -trim on the file at src (written
// to ref).
Pixels JpegtranPixels(Op op, const std::string& src, const std::string& ref);

}  // namespace tsk::test

#endif  // TSK_TESTS_SUPPORT_JPEG_IMAGES_H
