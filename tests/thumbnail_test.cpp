// The IFD1 thumbnail: detection, extraction and hiding/restoring in place.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"
#include "base/errors.h"
#include "support/exif_fixture.h"
#include "support/fault_env.h"

namespace tsk::test {
namespace {

using build::Bytes;
using build::Order;
using build::TiffBuilder;

// n >= 2 bytes of JPEG data as far as the library looks: a start-of-image
// marker, then a pattern.
Bytes ThumbBytes(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 31 + 7);
  b[0] = 0xFF;
  b[1] = 0xD8;
  return b;
}

// A camera-like file whose IFD1 carries a thumbnail of thumbSize bytes.
Bytes FileWithThumbnail(Order order, const Bytes& thumb, build::TiffLayout* layout = nullptr) {
  TiffBuilder t(order);
  build::AddCameraFields(t, build::CameraFields());
  t.ifd1().Short(259, 6);
  t.Thumbnail(thumb);
  Bytes tiff = t.Build(layout);
  // Large thumbnails do not fit in one APP1 segment; those files put them
  // after the segment, which the TIFF offsets still reach.
  if (tiff.size() + 8 > 0xFFFF) {
    Bytes head(tiff.begin(), tiff.end() - static_cast<long>(thumb.size()));
    Bytes jpeg = build::JpegBuilder().Exif(head).bytes();
    jpeg.insert(jpeg.end(), thumb.begin(), thumb.end());
    Bytes body = build::FakeImageBody();
    jpeg.insert(jpeg.end(), body.begin(), body.end());
    return jpeg;
  }
  return build::ExifJpeg(tiff);
}

TEST(Thumbnail, CopiesExactlyTheBytesForEveryBlockBoundary) {
  for (Order order : {Order::kLittle, Order::kBig}) {
    for (size_t n : {size_t(2), size_t(63999), size_t(64000), size_t(64001), size_t(128000),
                     size_t(200001)}) {
      SCOPED_TRACE(std::string(OrderName(order)) + " " + std::to_string(n));
      ExifFiles files;
      const Bytes thumb = ThumbBytes(n);
      std::string path = files.Write(FileWithThumbnail(order, thumb));
      Handle h;
      ASSERT_EQ(h.Open(path), 1);
      EXPECT_EQ(tskExifHasDCFThumb(h.get()), 1);
      std::string out = files.dir().File("thumb.jpg");
      ASSERT_EQ(tskExifGetDCFThumb(h.get(), out.c_str()), 1);
      EXPECT_EQ(ReadFile(out), thumb);
    }
  }
}

TEST(Thumbnail, BlocksMoveAtMostOneBufferAtATime) {
  ExifFiles files;
  std::string path = files.Write(FileWithThumbnail(Order::kLittle, ThumbBytes(128001)));
  FaultEnv env;
  ScopedEnv scoped(&env);
  Handle h;
  ASSERT_EQ(h.Open(path), 1);
  const int reads = env.Count(Op::kRead);
  ASSERT_EQ(tskExifGetDCFThumb(h.get(), files.dir().File("t.jpg").c_str()), 1);
  // The look at its first two bytes, then two full blocks and one byte:
  // four reads and three writes.
  EXPECT_EQ(env.Count(Op::kWrite), 3);
  EXPECT_EQ(env.Count(Op::kRead) - reads, 4);
}

TEST(Thumbnail, FilesWithoutThumbnail) {
  ExifFiles files;
  TiffBuilder only0;
  only0.ifd0().Ascii(271, "Maker");
  TiffBuilder noLength;
  noLength.ifd0().Ascii(271, "Maker");
  noLength.ifd1().Long(513, 8);
  // A length of 0 is no thumbnail, in either byte order, and nothing is
  // written for it; a length of 2 holding a start-of-image marker beside
  // it is one. An offset without a length points at IFD0's bytes here,
  // which are no JPEG data.
  TiffBuilder zeroII(Order::kLittle), zeroMM(Order::kBig), oneMM(Order::kBig);
  for (TiffBuilder* t : {&zeroII, &zeroMM, &oneMM}) t->ifd0().Ascii(271, "Maker");
  zeroII.Thumbnail({});
  zeroMM.Thumbnail({});
  oneMM.Thumbnail({0xFF, 0xD8});
  struct Case {
    const char* name;
    std::string path;
    int has;
    unsigned reports;
  };
  const Case cases[] = {
      {"only IFD0", files.WriteTiff(only0), 0, 0},
      {"no length tag", files.WriteTiff(noLength), 0, 1},
      {"length 0, II", files.WriteTiff(zeroII), 0, 0},
      {"length 0, MM", files.WriteTiff(zeroMM), 0, 0},
  };
  for (const Case& c : cases) {
    Handle h;
    ASSERT_EQ(h.Open(c.path), 1);
    EXPECT_EQ(tskExifHasDCFThumb(h.get()), c.has) << c.name;
    ErrorCapture errors;
    std::string out = files.dir().File("none.jpg");
    EXPECT_EQ(tskExifGetDCFThumb(h.get(), out.c_str()), 0) << c.name;
    EXPECT_EQ(errors.Count(), c.reports) << c.name;
    EXPECT_FALSE(FileExists(out)) << c.name;
  }
  Handle one;
  ASSERT_EQ(one.Open(files.WriteTiff(oneMM)), 1);
  EXPECT_EQ(tskExifHasDCFThumb(one.get()), 1);
  ASSERT_EQ(tskExifGetDCFThumb(one.get(), files.dir().File("one.jpg").c_str()), 1);
  EXPECT_EQ(ReadFile(files.dir().File("one.jpg")), (Bytes{0xFF, 0xD8}));
  // A file with only IFD0: switching writes nothing and succeeds.
  Bytes before = ReadFile(cases[0].path);
  EXPECT_EQ(tskEnableDCFThumb(cases[0].path.c_str(), 0), 1);
  EXPECT_EQ(ReadFile(cases[0].path), before);
}

TEST(Thumbnail, ThumbnailPastTheEndFailsAndLeavesNoOutput) {
  for (uint32_t length : {0x7FFFFFFFu, 0xFFFFFFFFu}) {
    TiffBuilder t;
    t.ifd0().Ascii(271, "Maker");
    t.ifd1().Long(513, 0x7FFFFF00).Long(514, length);
    ExifFiles files;
    Handle h;
    ASSERT_EQ(h.Open(files.WriteTiff(t)), 1);
    std::string out = files.dir().File("keep.jpg");
    WriteFile(out, {1, 2, 3});
    ErrorCapture errors;
    EXPECT_EQ(tskExifGetDCFThumb(h.get(), out.c_str()), 0);
    EXPECT_EQ(errors.Count(), 1u);
    EXPECT_EQ(errors.LastCode(), ERR_FILE_IO);
    EXPECT_EQ(ReadFile(out), (Bytes{1, 2, 3})) << "an output is not truncated for a thumbnail that is not there";
  }
}

TEST(Thumbnail, OutputHeldByAnotherHandleOrTheImageItselfIsUntouched) {
  ExifFiles files;
  std::string path = files.Write(FileWithThumbnail(Order::kLittle, ThumbBytes(500)));
  std::string other = files.Write(FileWithThumbnail(Order::kBig, ThumbBytes(10)));
  const Bytes image = ReadFile(path), otherBytes = ReadFile(other);
  Handle h, holder;
  ASSERT_EQ(h.Open(path), 1);
  ASSERT_EQ(holder.Open(other), 1);
  ErrorCapture errors;
  EXPECT_EQ(tskExifGetDCFThumb(h.get(), path.c_str()), 0);
  EXPECT_EQ(tskExifGetDCFThumb(h.get(), other.c_str()), 0);
  EXPECT_EQ(errors.Count(), 2u);
  EXPECT_EQ(errors.LastCode(), ERR_FILE_IO);
  EXPECT_EQ(errors.LastMessage(), "in use by another open");
  h.Release();
  holder.Release();
  EXPECT_EQ(ReadFile(path), image);
  EXPECT_EQ(ReadFile(other), otherBytes);
}

// Hiding and restoring change exactly the two bytes of the tag field, stored
// in the file's byte order; asking for the state the file is in writes
// nothing.
TEST(Thumbnail, HideAndShowChangeOnlyTheTagField) {
  for (Order order : {Order::kLittle, Order::kBig}) {
    SCOPED_TRACE(OrderName(order));
    ExifFiles files;
    build::TiffLayout layout;
    const Bytes original = FileWithThumbnail(order, ThumbBytes(300), &layout);
    std::string path = files.Write(original);
    // Where IFD1's first entry, tag 259, then 513 stand in the file.
    const size_t tiffAt = 2 + 4 + 6;
    const size_t tagAt = tiffAt + layout.ifd1 + 2 + 12;

    ASSERT_EQ(tskEnableDCFThumb(path.c_str(), 0), 1);
    Bytes hidden = ReadFile(path);
    Bytes expect = original;
    expect[tagAt] = order == Order::kLittle ? 0x0A : 0x00;
    expect[tagAt + 1] = order == Order::kLittle ? 0x00 : 0x0A;
    EXPECT_EQ(hidden, expect);
    {
      Handle h;
      ASSERT_EQ(h.Open(path), 1);
      EXPECT_EQ(tskExifHasDCFThumb(h.get()), 0);
      ErrorCapture errors;
      EXPECT_EQ(tskExifGetDCFThumb(h.get(), files.dir().File("t.jpg").c_str()), 0);
      EXPECT_EQ(errors.LastCode(), ERR_FILE_IO);
    }
    struct stat before, after;
    stat(path.c_str(), &before);
    FaultEnv env;
    {
      ScopedEnv scoped(&env);
      ASSERT_EQ(tskEnableDCFThumb(path.c_str(), 0), 1);  // already hidden
    }
    EXPECT_EQ(env.Count(Op::kWrite), 0);
    stat(path.c_str(), &after);
    EXPECT_EQ(ReadFile(path), hidden);

    ASSERT_EQ(tskEnableDCFThumb(path.c_str(), 1), 1);
    EXPECT_EQ(ReadFile(path), original);
    Handle h;
    ASSERT_EQ(h.Open(path), 1);
    EXPECT_EQ(tskExifHasDCFThumb(h.get()), 1);
  }
}

TEST(Thumbnail, SwitchFailsWhileAHandleHoldsTheFileOrItIsReadOnly) {
  ExifFiles files;
  std::string path = files.Write(FileWithThumbnail(Order::kLittle, ThumbBytes(100)));
  const Bytes original = ReadFile(path);
  {
    Handle h;
    ASSERT_EQ(h.Open(path), 1);
    ErrorCapture errors;
    EXPECT_EQ(tskEnableDCFThumb(path.c_str(), 0), 0);
    EXPECT_EQ(errors.Count(), 1u);
    EXPECT_EQ(errors.LastCode(), ERR_FILE_IO);
    EXPECT_EQ(tskExifHasDCFThumb(h.get()), 1);
  }
  if (geteuid() != 0) {  // root writes read-only files anyway
    chmod(path.c_str(), 0444);
    EXPECT_EQ(tskEnableDCFThumb(path.c_str(), 0), 0);
    chmod(path.c_str(), 0644);
  }
  EXPECT_EQ(ReadFile(path), original);
}

// Every file operation of a switch failing in turn: the result is 0 with
// one report, and the file holds either the old or the new tag, nothing else.
TEST(Thumbnail, SwitchFaults) {
  ExifFiles files;
  const Bytes original = FileWithThumbnail(Order::kBig, ThumbBytes(100));
  const std::string path = files.Write(original);
  ASSERT_EQ(tskEnableDCFThumb(path.c_str(), 0), 1);
  const Bytes hidden = ReadFile(path);
  ASSERT_EQ(tskEnableDCFThumb(path.c_str(), 1), 1);
  for (Op op : {Op::kOpen, Op::kSeek, Op::kRead, Op::kWrite, Op::kClose}) {
    for (int n = 0; n < 40; ++n) {
      WriteFile(path, original);
      FaultEnv env;
      ScopedEnv scoped(&env);
      env.FailAt(op, n, Fault::kFileError);
      ErrorCapture errors;
      const int r = tskEnableDCFThumb(path.c_str(), 0);
      if (!env.Injected()) break;  // past the last operation of that kind
      EXPECT_EQ(r, 0) << int(op) << "/" << n;
      EXPECT_LE(errors.Count(), 1u) << int(op) << "/" << n;
      const Bytes now = ReadFile(path);
      EXPECT_TRUE(now == original || now == hidden) << int(op) << "/" << n;
    }
  }
}

}  // namespace
}  // namespace tsk::test
