// The parsing core on bytes in memory: the segment walk, the TIFF structure
// and the field readers answer from a buffer as they do from a file, touch
// no file, and stop at the end of the buffer as at the end of a file.
#include <gtest/gtest.h>

#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"
#include "base/errors.h"
#include "exif/field_readers.h"
#include "support/exif_fixture.h"
#include "support/fault_env.h"
#include "support/test_util.h"
#include "tiff/exif_image.h"

namespace tsk::test {
namespace {

using build::Order;

TEST(MemorySource, CoreReadsAnImageInMemoryWithoutFiles) {
  for (Order order : {Order::kLittle, Order::kBig}) {
    SCOPED_TRACE(order == Order::kLittle ? "II" : "MM");
    const build::Bytes jpeg = CameraJpeg(order);
    FaultEnv env;
    ScopedEnv scoped(&env);
    ErrorCapture errors;
    CExifImage image;
    ASSERT_TRUE(image.OpenMemory(jpeg.data(), jpeg.size()));
    ASSERT_TRUE(image.LoadData());
    CString make;
    ASSERT_TRUE(tsk::ReadMakeOrModel(image, make, 1));
    EXPECT_EQ(make, "ACME Optical");
    uint32_t num = 0, den = 0;
    ASSERT_TRUE(tsk::ReadRational(image, tsk::kTagFNumber, num, den));
    EXPECT_EQ(num, 28u);
    EXPECT_EQ(den, 10u);
    EXPECT_TRUE(image.Close());
    EXPECT_EQ(env.Count(Op::kOpen) + env.Count(Op::kRead) + env.Count(Op::kSeek), 0);
    EXPECT_EQ(errors.Count(), 0u);
  }
}

TEST(MemorySource, ABufferCutShortEndsLikeAFile) {
  const build::Bytes jpeg = CameraJpeg(Order::kLittle);
  struct Case {
    const char* name;
    size_t keep;
    bool opens, loads;
  } const cases[] = {
      {"start-of-image marker only", 2, false, false},
      {"inside the Exif header", 8, false, false},
      {"inside the TIFF directories", 40, true, false},
      {"whole", jpeg.size(), true, true},
  };
  for (const Case& c : cases) {
    ErrorCapture errors;
    CExifImage image;
    EXPECT_EQ(image.OpenMemory(jpeg.data(), c.keep).ok(), c.opens) << c.name;
    if (c.opens) {
      const Status loaded = image.LoadData();
      EXPECT_EQ(loaded.ok(), c.loads) << c.name;
      EXPECT_EQ(errors.Count(), 0u) << c.name << ": the load reports nothing";
      // A value cut short is a fault of the file, reported once.
      Report(loaded);
      EXPECT_EQ(errors.Count(), c.loads ? 0u : 1u) << c.name;
    } else {
      EXPECT_EQ(errors.Count(), 0u) << c.name;
    }
  }
}

TEST(MemorySource, AnImageInMemoryIsNotWritten) {
  build::TiffBuilder tiff(Order::kLittle);
  build::AddCameraFields(tiff, build::CameraFields());
  tiff.Thumbnail(build::Bytes(64, 0xAB));
  const build::Bytes jpeg = build::ExifJpeg(tiff.Build());
  build::Bytes copy = jpeg;
  ErrorCapture errors;
  CExifImage image;
  ASSERT_TRUE(image.OpenMemory(copy.data(), copy.size()));
  ASSERT_TRUE(image.LoadData());
  const Status switched = image.SwitchThumbnail(0);
  EXPECT_FALSE(switched);
  EXPECT_EQ(switched.code(), ERR_FILE_IO);
  EXPECT_EQ(errors.Count(), 0u) << "the refusal is returned, not reported";
  EXPECT_EQ(copy, jpeg);
}

}  // namespace
}  // namespace tsk::test
