// Transforms of the picture a viewer shows: on a file of any Orientation,
// every operation gives a file whose shown picture (its pixels with its own
// Orientation applied) is the source's shown picture transformed as asked,
// the thumbnail included, at its full turned size. The expectations are
// computed from decoded pixels only, turned one step at a time, so they do
// not share the library's composition of operations.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <optional>
#include <string>

#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"
#include "support/jpeg_images.h"
#include "support/test_util.h"
#include "tessark/extra.h"
#include "tessark/tessark.h"

namespace tsk::test {
namespace {

Bytes CameraFile(const Bytes& picture, const Bytes& thumbnail, int orientation) {
  Header hd;
  EXPECT_TRUE(ReadHeader(picture, &hd));
  build::TiffBuilder tiff(orientation % 2 ? build::Order::kLittle : build::Order::kBig);
  build::CameraFields fields;
  fields.width = hd.w;
  fields.height = hd.h;
  build::AddCameraFields(tiff, fields);
  tiff.ifd0().Short(274, uint16_t(orientation));
  tiff.Thumbnail(thumbnail);
  return build::InsertAfterSoi(build::DropApp0(picture), build::ExifSegment(tiff.Build()));
}

struct Shown {
  unsigned orientation = 0;
  Pixels picture, thumbnail;
  bool hasThumbnail = false;
};

Shown Read(const std::string& path) {
  Shown s;
  void* h = nullptr;
  if (!tskExifGetDataBegin(path.c_str(), 1, &h)) return s;
  if (!tskExifGetOrientation(h, &s.orientation)) s.orientation = 0;
  size_t n = 0;
  s.hasThumbnail = tskExifHasDCFThumb(h) == 1;
  if (s.hasThumbnail && tskExifGetDCFThumbBytes(h, nullptr, 0, &n)) {
    Bytes thumb(n);
    tskExifGetDCFThumbBytes(h, thumb.data(), n, &n);
    s.thumbnail = TurnedPixels(DecodePixels(thumb), ShowStepOf(int(s.orientation)));
  }
  tskExifGetDataEnd(h);
  s.picture = TurnedPixels(DecodePixels(ReadFile(path)), ShowStepOf(int(s.orientation)));
  return s;
}

struct Operation {
  const char* name;
  int code;
  std::optional<Op> step;  // what the shown picture undergoes
};
constexpr Operation kOperations[] = {
    {"flip", TSK_XFORM_HFLIP, Op::kHFlip},
    {"flip --vertical", TSK_XFORM_VFLIP, Op::kVFlip},
    {"rotate 90", TSK_XFORM_ROTATE90, Op::kRot90},
    {"rotate 180", TSK_XFORM_ROTATE180, Op::kRot180},
    {"rotate 270", TSK_XFORM_ROTATE270, Op::kRot270},
    {"transpose", TSK_XFORM_TRANSPOSE, Op::kTranspose},
    {"transverse", TSK_XFORM_TRANSVERSE, Op::kTransverse},
    {"auto", TSK_XFORM_AUTO, std::nullopt},
};

struct Thumbnail {
  const char* name;
  int w, h;
  bool lossless;  // whole MCUs both ways: moved, never encoded again
};
constexpr Thumbnail kThumbnails[] = {
    {"partial blocks both ways", 40, 30, false},
    {"whole blocks", 48, 32, true},
};

TEST(ShownPicture, EveryOperationOnEveryOrientationMovesWhatAViewerShows) {
  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg");
  const Bytes picture = Encode(64, 48, TJSAMP_420);  // whole MCUs: nothing is trimmed
  for (const Thumbnail& t : kThumbnails) {
    const Bytes thumbnail = Encode(t.w, t.h, TJSAMP_420);
    for (int o = 1; o <= 8; ++o) {
      const Bytes source = CameraFile(picture, thumbnail, o);
      WriteFile(src, source);
      const Shown before = Read(src);
      ASSERT_TRUE(before.picture.ok && before.thumbnail.ok);
      for (const Operation& op : kOperations)
        for (const bool keep : {false, true}) {
          SCOPED_TRACE(std::string(op.name) + (keep ? " --keep-orientation" : "") + " on Orientation " +
                       std::to_string(o) + ", thumbnail " + t.name);
          std::remove(dst.c_str());
          TSK_TRANSFORM how = {};
          how.operation = op.code;
          how.flags = TSK_XFORM_SHOWN | (keep ? TSK_XFORM_KEEP_ORIENTATION : 0);
          ErrorCapture errors;
          ASSERT_EQ(tskExifJpgTransform(src.c_str(), dst.c_str(), &how), 1) << errors.Last().message;
          const Shown after = Read(dst);
          EXPECT_EQ(after.orientation, keep ? unsigned(o) : 1u);
          EXPECT_TRUE(ClosePixels(after.picture, TurnedPixels(before.picture, op.step), 4, 0.5)) << "the picture";
          ASSERT_TRUE(after.hasThumbnail) << "the thumbnail stays visible";
          const bool moved = op.step || (!keep && o != 1);  // the pixels move at all
          if (t.lossless || !moved)
            EXPECT_TRUE(ClosePixels(after.thumbnail, TurnedPixels(before.thumbnail, op.step), 4, 0.5)) << "the thumbnail";
          else
            EXPECT_TRUE(ClosePixels(after.thumbnail, TurnedPixels(before.thumbnail, op.step), 96, 6)) << "the thumbnail";
          if (!op.step && keep) EXPECT_EQ(ReadFile(dst), source) << "nothing to do: the file is copied";
          if (!op.step && o == 1) EXPECT_EQ(ReadFile(dst), source) << "upright: the file is copied";
        }
    }
  }
}

// A result that carries no Exif segment has no Orientation to keep: its
// pixels come out upright, so it shows as asked all the same.
TEST(ShownPicture, WithoutTheExifSegmentThePixelsComeOutUpright) {
  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg");
  WriteFile(src, CameraFile(Encode(64, 48, TJSAMP_420), Encode(48, 32, TJSAMP_420), 6));
  const Pixels before = Read(src).picture;
  for (const int flags : {int(TSK_XFORM_SHOWN), TSK_XFORM_SHOWN | TSK_XFORM_KEEP_ORIENTATION}) {
    TSK_TRANSFORM how = {};
    how.operation = TSK_XFORM_HFLIP;
    how.copy = TSK_COPY_NONE;
    how.flags = flags;
    ASSERT_EQ(tskExifJpgTransform(src.c_str(), dst.c_str(), &how), 1);
    EXPECT_TRUE(ClosePixels(DecodePixels(ReadFile(dst)), TurnedPixels(before, Op::kHFlip), 4, 0.5)) << flags;
  }
}

// The plain pixel transforms keep their meaning: they move the stored
// pixels and leave Orientation, so what a viewer shows of a sideways photo
// moves by the operation seen through its Orientation.
TEST(ShownPicture, PixelTransformsMoveTheStoredPixels) {
  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg");
  const Bytes picture = Encode(64, 48, TJSAMP_420);
  WriteFile(src, CameraFile(picture, Encode(48, 32, TJSAMP_420), 6));
  ASSERT_EQ(tskExifJpgFlip(src.c_str(), dst.c_str(), 0), 1);
  const Shown after = Read(dst);
  EXPECT_EQ(after.orientation, 6u);
  EXPECT_FALSE(after.hasThumbnail) << "the thumbnail no longer shows the picture and is hidden";
  EXPECT_TRUE(ClosePixels(after.picture, TurnedPixels(TurnedPixels(DecodePixels(picture), Op::kHFlip), Op::kRot90), 4, 0.5));
  EXPECT_TRUE(ClosePixels(after.picture, TurnedPixels(Read(src).picture, Op::kVFlip), 4, 0.5))
      << "seen through Orientation 6 a left-to-right flip shows top to bottom";
}

// The thumbnail turned through its pixels stays about as large as it was.
TEST(ShownPicture, AThumbnailEncodedAgainKeepsItsSize) {
  TempDir dir;
  const std::string src = dir.File("src.jpg"), dst = dir.File("dst.jpg");
  for (const int samp : {TJSAMP_420, TJSAMP_422, TJSAMP_444, TJSAMP_GRAY}) {
    SCOPED_TRACE("subsampling " + std::to_string(samp));
    const Bytes thumbnail = Encode(160, 120, samp);
    WriteFile(src, CameraFile(Encode(64, 48, TJSAMP_420), Encode(160, 120, samp), 8));
    ASSERT_EQ(tskExifJpgApplyOrientation(src.c_str(), dst.c_str()), 1);
    const Shown before = Read(src), after = Read(dst);
    ASSERT_TRUE(after.hasThumbnail);
    EXPECT_TRUE(ClosePixels(after.thumbnail, before.thumbnail, 96, 6));
    void* h = nullptr;
    ASSERT_EQ(tskExifGetDataBegin(dst.c_str(), 1, &h), 1);
    size_t n = 0;
    ASSERT_EQ(tskExifGetDCFThumbBytes(h, nullptr, 0, &n), 1);
    tskExifGetDataEnd(h);
    EXPECT_NEAR(double(n), double(thumbnail.size()), 0.05 * double(thumbnail.size()));
  }
}

}  // namespace
}  // namespace tsk::test
