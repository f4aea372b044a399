// Transforms with options: applying the Orientation tag (picture, tags and
// thumbnail), perfect transforms and images smaller than one MCU, which
// segments are copied, and the bounds of a transform's memory and work.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"
#include "support/corpus.h"
#include "support/jpeg_images.h"
#include "support/test_util.h"
#include "tessark/extra.h"
#include "tessark/orthik.h"
#include "tessark/tessark.h"

namespace tsk::test {
namespace {

// The operation that shows a picture of each Orientation upright.
constexpr Op kUpright[9] = {Op::kHFlip /*unused*/, Op::kHFlip /*unused*/, Op::kHFlip,     Op::kRot180,
                            Op::kVFlip,            Op::kTranspose,        Op::kRot90,     Op::kTransverse,
                            Op::kRot270};

// A camera-like file: Exif block with Orientation (none when 0), pixel size
// tags of the picture and a thumbnail; the picture after it.
Bytes CameraFile(const Bytes& picture, const Bytes& thumbnail, int orientation, bool bigEndian = false) {
  // EXPECT rather than ASSERT, since a fatal assertion can return only from a void function and
  // this one returns bytes. A picture with an unreadable header is thus reported and the building
  // goes on.
  Header hd;
  EXPECT_TRUE(ReadHeader(picture, &hd));
  build::TiffBuilder tiff(bigEndian ? build::Order::kBig : build::Order::kLittle);
  build::CameraFields fields;
  fields.width = hd.w;
  fields.height = hd.h;
  // The byte order also picks the type of the size tags: little-endian files hold them as SHORT,
  // big-endian ones do not, so a caller that varies the byte order covers both forms.
  fields.dimensionsAsShort = !bigEndian;
  build::AddCameraFields(tiff, fields);
  if (orientation) tiff.ifd0().Short(274, uint16_t(orientation));
  tiff.Thumbnail(thumbnail);
  // Any APP0 goes first, so that the Exif block stands directly after the start-of-image marker.
  // The copy test counts on this when it takes segment 0 as the Exif block.
  return build::InsertAfterSoi(build::DropApp0(picture), build::ExifSegment(tiff.Build()));
}

// Holds a read handle for the length of a scope. h stays null when the file cannot be opened,
// which the copy test uses as its sign that no Exif data is there. Keep it a local: a copied
// object would end the same handle a second time.
struct Opened {
  void* h = nullptr;
  explicit Opened(const std::string& path) { tskExifGetDataBegin(path.c_str(), 1, &h); }
  ~Opened() {
    if (h) tskExifGetDataEnd(h);
  }
  // Gives the first value of a tag in the Exif directory, or -1 when the call fails. No picture
  // has a size of -1, so a missing tag can never pass for a correct one.
  long long Exif(unsigned tag) const {
    long long v = -1;
    return tskExifGetTagInteger(h, TSK_DIR_EXIF, tag, 0, &v) ? v : -1;
  }
};

struct Picture {
  const char* name;
  int w, h, samp;
};
// MCUs are 16x16 for 4:2:0 and 8x8 for 4:4:4 and grey. 64x48 is 4 by 3 whole MCUs; 67x45 leaves 3
// columns and 13 rows over in 4:2:0, and 3 columns and 5 rows in the others, so both edges have
// something to trim.
constexpr Picture kPictures[] = {
    {"4:2:0 aligned", 64, 48, TJSAMP_420},
    {"4:2:0 unaligned", 67, 45, TJSAMP_420},
    {"4:4:4 unaligned", 67, 45, TJSAMP_444},
    {"grey unaligned", 67, 45, TJSAMP_GRAY},
};

// Each picture is stored with each Orientation from 1 to 8, turned upright, and compared with what
// jpegtran makes of the same file. The tags and the thumbnail are then read back from the result,
// as they must follow the picture.
TEST(ApplyOrientation, ShowsEveryOrientationUprightWithItsThumbnail) {
  if (!HaveProgram("jpegtran")) GTEST_SKIP() << "no jpegtran";
  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg"), ref = dir.File("ref.jpg");
  const std::string thumbIn = dir.File("thumb-in.jpg"), thumbOut = dir.File("thumb-out.jpg");
  // Whole MCUs both ways, so the thumbnail is moved as jpegtran moves it;
  // one of partial MCUs is encoded again at its full size
  // (shown_picture_test.cpp).
  const Bytes thumbnail = Encode(48, 32, TJSAMP_420);
  WriteFile(thumbIn, thumbnail);
  for (const Picture& p : kPictures) {
    const Bytes picture = Encode(p.w, p.h, p.samp);
    WriteFile(ref, picture);
    for (int o = 1; o <= 8; ++o) {
      SCOPED_TRACE(std::string(p.name) + ", Orientation " + std::to_string(o));
      // Even Orientations are written big-endian and odd ones little-endian, so one pass rewrites
      // the tags in both byte orders.
      const Bytes source = CameraFile(picture, thumbnail, o, o % 2 == 0);
      WriteFile(src, source);
      ErrorCapture errors;
      ASSERT_EQ(tskExifJpgApplyOrientation(src.c_str(), dst.c_str()), 1) << errors.Last().message;
      const Bytes result = ReadFile(dst);
      if (o == 1) {
        EXPECT_EQ(result, source) << "an upright file is copied unchanged";
        continue;
      }
      const Op op = kUpright[o];
      WriteFile(ref, source);
      const Pixels mine = DecodePixels(result), theirs = JpegtranPixels(op, ref, dir.File("jt.jpg"));
      EXPECT_TRUE(SamePixels(mine, theirs)) << "pixels differ from jpegtran " << JpegtranArgs(op);

      Opened h(dst);
      ASSERT_TRUE(h.h);
      unsigned orientation = 0;
      EXPECT_EQ(tskExifGetOrientation(h.h, &orientation), 1);
      EXPECT_EQ(orientation, 1u);
      // The tags are held against the decoded result, not the source: the sides may have been
      // swapped and partial MCUs trimmed, and the tags must name the size that is really there.
      EXPECT_EQ(h.Exif(40962), mine.w);
      EXPECT_EQ(h.Exif(40963), mine.h);
      ASSERT_EQ(tskExifHasDCFThumb(h.h), 1) << "the thumbnail stays visible";
      // The file of the round before would satisfy the comparison below if this call wrote
      // nothing, so it goes first.
      std::remove(thumbOut.c_str());
      ASSERT_EQ(tskExifGetDCFThumb(h.h, thumbOut.c_str()), 1);
      const Pixels thumb = DecodePixels(ReadFile(thumbOut)), want = JpegtranPixels(op, thumbIn, dir.File("jt.jpg"));
      EXPECT_TRUE(SamePixels(thumb, want)) << "thumbnail differs from jpegtran " << JpegtranArgs(op);
    }
  }
}

// With source and destination the same path, a file with Orientation 1 and one without the tag
// must both stay byte for byte as they were. Only Orientation 6 leads to a rewrite.
TEST(ApplyOrientation, InPlaceTurnsTheFileAndLeavesAnUprightOneAlone) {
  TempDir dir;
  const std::string path = dir.File("photo.jpg");
  const Bytes upright = CameraFile(Encode(64, 48, TJSAMP_420), Encode(16, 16, TJSAMP_420), 1);
  for (const Bytes& b : {upright, CameraFile(Encode(64, 48, TJSAMP_420), {}, 0)}) {
    WriteFile(path, b);
    ASSERT_EQ(tskExifJpgApplyOrientation(path.c_str(), path.c_str()), 1);
    EXPECT_EQ(ReadFile(path), b);
  }
  WriteFile(path, CameraFile(Encode(64, 48, TJSAMP_420), Encode(16, 16, TJSAMP_420), 6));
  ASSERT_EQ(tskExifJpgApplyOrientation(path.c_str(), path.c_str()), 1);
  Opened h(path);
  unsigned orientation = 0;
  EXPECT_EQ(tskExifGetOrientation(h.h, &orientation), 1);
  EXPECT_EQ(orientation, 1u);
  // Orientation 6 is undone by a rotation of 90 degrees, so 64x48 becomes 48x64 and the two size
  // tags change places.
  EXPECT_EQ(h.Exif(40962), 48);
  EXPECT_EQ(h.Exif(40963), 64);
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u) << "a temporary file stayed";
}

// A thumbnail that cannot be turned with the picture is hidden rather than
// left wrong; the picture is turned all the same.
TEST(ApplyOrientation, HidesAThumbnailThatCannotBeTransformed) {
  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg");
  const Bytes notJpeg = {'n', 'o', 't', ' ', 'a', ' ', 'J', 'P', 'E', 'G'};
  WriteFile(src, CameraFile(Encode(64, 48, TJSAMP_420), notJpeg, 6));
  ASSERT_EQ(tskExifJpgApplyOrientation(src.c_str(), dst.c_str()), 1);
  {
    // The inner scope ends this handle before tskEnableDCFThumb changes the same file.
    Opened h(dst);
    unsigned orientation = 0;
    EXPECT_EQ(tskExifGetOrientation(h.h, &orientation), 1);
    EXPECT_EQ(orientation, 1u);
    EXPECT_EQ(tskExifHasDCFThumb(h.h), 0);
  }
  EXPECT_EQ(tskEnableDCFThumb(dst.c_str(), 1), 1);
  Opened shown(dst);
  // Shown again, its pointer is back; bytes that are no JPEG data are
  // still not offered as a thumbnail.
  EXPECT_EQ(tskExifGetTagInfo(shown.h, TSK_DIR_IFD1, 513, nullptr, nullptr), 1) << "hidden, not removed";
  EXPECT_EQ(tskExifHasDCFThumb(shown.h), 0);
}

// The values 1 to 8 are returned as stored. An absent tag (0 here) and the value 9 both make the
// call fail.
TEST(ApplyOrientation, ReadsTheOrientationOfAHandle) {
  TempDir dir;
  const std::string path = dir.File("o.jpg");
  for (int o : {0, 1, 6, 8, 9}) {
    // Orientation 8 is the big-endian case. Its SHORT read in the wrong byte order would be 2048,
    // out of range, so a mix-up could not go unseen.
    WriteFile(path, CameraFile(Encode(16, 16, TJSAMP_444), {}, o, o == 8));
    Opened h(path);
    // 77 is no Orientation; finding it again after a failed call shows that the output was left
    // untouched.
    unsigned got = 77;
    EXPECT_EQ(tskExifGetOrientation(h.h, &got), o >= 1 && o <= 8 ? 1 : 0) << o;
    EXPECT_EQ(got, o >= 1 && o <= 8 ? unsigned(o) : 77u) << o;
  }
  ErrorCapture errors;
  unsigned got;
  EXPECT_EQ(tskExifGetOrientation(nullptr, &got), 0);
  EXPECT_EQ(errors.LastCode(), TSK_ERR_BAD_ARGUMENT);
}

// ---------------------------------------------------------------------------

TSK_TRANSFORM How(int operation, int flags = 0, int copy = TSK_COPY_ALL, unsigned long long limit = 0) {
  // Zeroed first, so that a field not set below is 0. A limit of 0 does not mean no memory at all:
  // the transforms below that pass it succeed.
  TSK_TRANSFORM how = {};
  how.operation = operation;
  how.flags = flags;
  how.copy = copy;
  how.memoryLimit = limit;
  return how;
}

// In 4:2:0 a partial MCU can lie only at the right or bottom edge, and it blocks an operation that
// would move that edge to the left or top. With the perfect flag such a transform must fail and
// write no file.
TEST(TransformOptions, PerfectRefusesToDropPartialMcus) {
  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg");
  struct {
    int w, h, op;
    bool exact;
    const char* trimmed;  // refused: the size trimming would have made
  } cases[] = {
      {64, 48, TSK_XFORM_ROTATE90, true, ""},        {67, 48, TSK_XFORM_ROTATE90, true, ""},
      {64, 45, TSK_XFORM_ROTATE90, false, "32x64"},  {67, 48, TSK_XFORM_HFLIP, false, "64x48"},
      {67, 45, TSK_XFORM_TRANSPOSE, true, ""},       {67, 48, TSK_XFORM_TRANSVERSE, false, "48x64"},
  };
  // ROTATE90 brings the bottom edge to the left, so only the height must be whole: 67x48 passes,
  // while 64x45 would be cut to 64x32 and come out as 32x64. TRANSVERSE cuts 67x48 to 64x48, which
  // comes out as 48x64. TRANSPOSE moves neither edge to the front, so even 67x45 is exact.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " op " + std::to_string(c.op));
    WriteFile(src, Encode(c.w, c.h, TJSAMP_420));
    const TSK_TRANSFORM how = How(c.op, TSK_XFORM_PERFECT);
    ErrorCapture errors;
    EXPECT_EQ(tskExifJpgTransform(src.c_str(), dst.c_str(), &how), c.exact ? 1 : 0);
    EXPECT_EQ(FileExists(dst), c.exact);
    if (!c.exact) {
      EXPECT_EQ(errors.LastCode(), TSK_ERR_NOT_EXACT);
      EXPECT_NE(std::string(errors.Last().message).find("blocks of 16x16"), std::string::npos) << errors.Last().message;
      EXPECT_NE(std::string(errors.Last().message).find(std::string("trimming would make it ") + c.trimmed),
                std::string::npos)
          << errors.Last().message;
    }
    // The next case checks whether the file exists, so none may be left over from this one.
    std::remove(dst.c_str());
  }
}

// Where the operation trims in a direction the image has less than one MCU,
// there is nothing whole to keep and jpegtran leaves the edge unmoved: that
// is refused. Every other operation is exact and done.
TEST(TransformOptions, ImagesSmallerThanAnMcuAreTransformedWhereExact) {
  if (!HaveProgram("jpegtran")) GTEST_SKIP() << "no jpegtran";
  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg");
  struct {
    const char* name;
    Bytes jpeg;
    // Less than one MCU wide, less than one MCU high. The MCU is 16x16 for the 4:2:0 images and
    // 8x8 for the grey one.
    bool narrow, low;
  } cases[] = {
      {"8x32 4:2:0", Encode(8, 32, TJSAMP_420), true, false},
      {"32x8 4:2:0", Encode(32, 8, TJSAMP_420), false, true},
      {"5x5 grey", Encode(5, 5, TJSAMP_GRAY), true, true},
  };
  for (const auto& c : cases) {
    WriteFile(src, c.jpeg);
    EXPECT_EQ(OrthikGetInfo(src.c_str(), nullptr, nullptr, 0), 1) << c.name;
    for (Op op : kAllOps) {
      SCOPED_TRACE(std::string(c.name) + ", " + OpName(op));
      // Operations that bring the right edge to the left or top need a whole width, those that do
      // so with the bottom edge a whole height. So 8x32 can be rotated by 90 degrees, its height
      // being two whole MCUs, but not by 270; for 5x5 grey both flips and all rotations are
      // refused and a transpose is exact.
      const bool trimsW = op == Op::kHFlip || op == Op::kRot180 || op == Op::kRot270 || op == Op::kTransverse;
      const bool trimsH = op == Op::kVFlip || op == Op::kRot90 || op == Op::kRot180 || op == Op::kTransverse;
      const bool exact = !(trimsW && c.narrow) && !(trimsH && c.low);
      std::remove(dst.c_str());
      ORTHIK_REQUEST rq = {};
      // The request numbers its operations one higher than Op does, so the two enumerations must
      // keep the same order.
      rq.operation = int(op) + 1;
      ORTHIK_RESULT r;
      ASSERT_EQ(OrthikTransform(src.c_str(), dst.c_str(), &rq, &r), exact ? 1 : 0);
      if (!exact) {
        EXPECT_EQ(r.status, ORTHIK_ERR_TOO_SMALL);
        EXPECT_FALSE(FileExists(dst));
        continue;
      }
      const Pixels mine = DecodePixels(ReadFile(dst)), theirs = JpegtranPixels(op, src, dir.File("jt.jpg"));
      EXPECT_TRUE(SamePixels(mine, theirs));
      ExpectMoved(c.jpeg, ReadFile(dst), op);
    }
  }
  // The same refusal through the other interface: a horizontal flip of an image 8 wide, where an
  // MCU is 16, gives TSK_ERR_NOT_EXACT in place of ORTHIK_ERR_TOO_SMALL.
  WriteFile(src, Encode(8, 32, TJSAMP_420));
  ErrorCapture errors;
  EXPECT_EQ(tskExifJpgFlip(src.c_str(), dst.c_str(), 0), 0);
  EXPECT_EQ(errors.LastCode(), TSK_ERR_NOT_EXACT);
  EXPECT_NE(std::string(errors.Last().message).find("less than one block of 16x16"), std::string::npos)
      << errors.Last().message;
}

// The source holds three metadata segments, and the number left in the result shows what each copy
// mode keeps. A copy mode or path that cannot be used is refused as a bad argument.
TEST(TransformOptions, CopyChoosesTheSegmentsCarriedOver) {
  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg");
  // Exif, then XMP and a comment.
  const Bytes exif = MetadataSegments(CameraFile(Encode(64, 48, TJSAMP_420), Encode(16, 16, TJSAMP_420), 1))[0];
  Bytes segments = exif;
  for (const Bytes& s : {build::XmpSegment(), build::Segment(0xFE, {'h', 'i'})})
    segments.insert(segments.end(), s.begin(), s.end());
  WriteFile(src, build::InsertAfterSoi(build::DropApp0(Encode(64, 48, TJSAMP_420)), segments));
  struct {
    int copy;
    // Metadata segments expected in the result. The source has its APP0 removed, so the single one
    // under TSK_COPY_NONE is not carried over but comes from the transform.
    size_t segments;
    bool exif;
  } cases[] = {{TSK_COPY_ALL, 3, true}, {TSK_COPY_EXIF, 1, true}, {TSK_COPY_NONE, 1 /* JFIF */, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.copy);
    const TSK_TRANSFORM how = How(TSK_XFORM_ROTATE180, 0, c.copy);
    ASSERT_EQ(tskExifJpgTransform(src.c_str(), dst.c_str(), &how), 1);
    EXPECT_EQ(MetadataSegments(ReadFile(dst)).size(), c.segments);
    Opened h(dst);
    EXPECT_EQ(h.h != nullptr, c.exif);
    // Unlike applying the Orientation, a plain transform does not keep the thumbnail visible, even
    // where the Exif block is copied.
    if (h.h) EXPECT_EQ(tskExifHasDCFThumb(h.h), 0) << "the thumbnail is hidden";
  }
  const TSK_TRANSFORM bad = How(TSK_XFORM_ROTATE180, 0, 7);
  ErrorCapture errors;
  EXPECT_EQ(tskExifJpgTransform(src.c_str(), dst.c_str(), &bad), 0);
  EXPECT_EQ(errors.LastCode(), TSK_ERR_BAD_ARGUMENT);
  EXPECT_EQ(tskExifJpgTransform(src.c_str(), dst.c_str(), nullptr), 0);
  EXPECT_EQ(tskExifJpgRotate(src.c_str(), nullptr, 90), 0);
  EXPECT_EQ(errors.LastCode(), TSK_ERR_BAD_ARGUMENT);
}

// ---------------------------------------------------------------------------

// The largest JPEG there is: 65535 x 65535 grey, 16 MB. Its coefficients
// would take 8 GiB, twice that for a rotation; it is refused from the
// frame header, before anything that size is allocated.
TEST(TransformLimits, RefusesAnImageWhoseCoefficientsExceedTheLimit) {
  TempDir dir;
  const std::string src = dir.File("huge.jpg"), dst = dir.File("dst.jpg");
  // 65535 pixels round up to 8192 blocks of 8 each way; 8192 x 8192 blocks of 64 coefficients at 2
  // bytes each make the 8192 MB that the flip reports, and the rotation needs a second set.
  WriteFile(src, build::FlatGreyJpeg(65535, 65535));
  struct {
    const char* name;
    int (*run)(const char*, const char*);
    const char* message;
  } cases[] = {
      {"rotate", [](const char* s, const char* d) { return tskExifJpgRotate(s, d, 90); },
       "image too large: needs 16384 MB, limit 1024 MB"},
      {"flip", [](const char* s, const char* d) { return tskExifJpgFlip(s, d, 0); },
       "image too large: needs 8192 MB, limit 1024 MB"},
  };
  for (const auto& c : cases) {
    ErrorCapture errors;
    EXPECT_EQ(c.run(src.c_str(), dst.c_str()), 0) << c.name;
    EXPECT_EQ(errors.Count(), 1u) << c.name;
    EXPECT_EQ(errors.LastCode(), TSK_ERR_IMAGE_TOO_LARGE) << c.name;
    EXPECT_STREQ(errors.Last().message, c.message);
    EXPECT_FALSE(FileExists(dst));
  }
}

// The limits lie close around the need of one small image, first through the environment variable
// and then through the memoryLimit of the call.
TEST(TransformLimits, TheLimitIsSetByTheEnvironmentOrTheCall) {
  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg");
  WriteFile(src, build::FlatGreyJpeg(2048, 2048));  // 8 MB of coefficients, 16 MB to rotate
  {
    // 15 MB lies between the two needs: a rotation at 16 MB is refused while a flip at 8 MB still
    // goes through.
    ScopedEnvVar limit("TESSARK_TRANSFORM_LIMIT_MB", "15");
    ErrorCapture errors;
    EXPECT_EQ(tskExifJpgRotate(src.c_str(), dst.c_str(), 90), 0);
    EXPECT_STREQ(errors.Last().message, "image too large: needs 16 MB, limit 15 MB");
    EXPECT_EQ(tskExifJpgFlip(src.c_str(), dst.c_str(), 0), 1) << "a horizontal flip needs one copy";
  }
  {
    ScopedEnvVar limit("TESSARK_TRANSFORM_LIMIT_MB", "not a number");
    EXPECT_EQ(tskExifJpgRotate(src.c_str(), dst.c_str(), 90), 1) << "the default stands";
  }
  ErrorCapture errors;
  // memoryLimit is counted in bytes, the variable and the messages in MB: 4 shifted left by 20 is
  // 4 MB.
  const TSK_TRANSFORM small = How(TSK_XFORM_ROTATE270, 0, TSK_COPY_ALL, 4ull << 20);
  EXPECT_EQ(tskExifJpgTransform(src.c_str(), dst.c_str(), &small), 0);
  EXPECT_STREQ(errors.Last().message, "image too large: needs 16 MB, limit 4 MB");
  // A limit equal to the need is enough; only a need above it is refused.
  const TSK_TRANSFORM enough = How(TSK_XFORM_ROTATE270, 0, TSK_COPY_ALL, 16ull << 20);
  EXPECT_EQ(tskExifJpgTransform(src.c_str(), dst.c_str(), &enough), 1);
}

// Many segments cost time in their number, not its square: 131,072 empty
// APP3 segments are all carried over.
TEST(TransformLimits, CarriesOverEveryOneOfManySegments) {
  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg");
  constexpr size_t kSegments = 131072;
  Bytes many;
  // Marker FF E3 and a length of 2, which counts only its own two bytes, so each segment is 4
  // bytes without payload and all of them together take 512 KiB.
  for (size_t i = 0; i < kSegments; ++i) many.insert(many.end(), {0xFF, 0xE3, 0x00, 0x02});
  WriteFile(src, build::InsertAfterSoi(build::FlatGreyJpeg(64, 64), many));
  ASSERT_EQ(tskExifJpgRotate(src.c_str(), dst.c_str(), 90), 1);
  // An exact count: no segment may be lost, and none may be added either.
  EXPECT_EQ(MetadataSegments(ReadFile(dst)).size(), kSegments);
}

}  // namespace
}  // namespace tsk::test
