// The typed queries on loaded handles, in both byte orders.
#include <gtest/gtest.h>

#include <cstdlib>

#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"
#include "tiff/exif_image.h"
#include "platform/localtime.h"
#include "support/exif_fixture.h"
#include "support/fault_env.h"

namespace tsk::test {
namespace {

using build::Bytes;
using build::CameraFields;
using build::Order;
using build::TiffBuilder;

class FieldReaders : public ::testing::TestWithParam<Order> {
 protected:
  // A loaded handle on a file built by edit.
  template <class Edit>
  void OpenWith(Edit edit) {
    TiffBuilder t(GetParam());
    edit(t);
    ASSERT_EQ(h_.Open(files_.WriteTiff(t)), 1);
  }
  void* h() const { return h_.get(); }

  ExifFiles files_;
  Handle h_;
};

TEST_P(FieldReaders, EveryTypedQueryOfACameraFile) {
  CameraFields f;
  OpenWith([&](TiffBuilder& t) { build::AddCameraFields(t, f); });
  CString make, model;
  ASSERT_EQ(tskExifGetManufacturerName(h(), make), 1);
  EXPECT_STREQ(make, "ACME Optical");
  ASSERT_EQ(tskExifGetInputEquipmentModelName(h(), model), 1);
  EXPECT_STREQ(model, "ACME X100");
  CTime when;
  ASSERT_EQ(tskExifGetPictureTakenDate(h(), when), 1);
  EXPECT_EQ(when.GetTime(), MakeLocalTime(2024, 6, 15, 14, 30, 45));
  int flash = -1;
  ASSERT_EQ(tskExifIsFlashOn(h(), flash), 1);
  EXPECT_EQ(flash, 1);
  unsigned n = 0, d = 0;
  ASSERT_EQ(tskExifGetAperture(h(), n, d), 1);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(d, 1u);
  ASSERT_EQ(tskExifGetShutterSpeed(h(), n, d), 1);
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(d, 1u);
  ASSERT_EQ(tskExifGetFocalLength(h(), n, d), 1);
  EXPECT_EQ(n, 60u);
  EXPECT_EQ(d, 10u);
  ASSERT_EQ(tskExifGetFNumber(h(), n, d), 1);
  EXPECT_EQ(n, 28u);
  EXPECT_EQ(d, 10u);
  long en = 0, ed = 0;
  ASSERT_EQ(tskExifGetExposureTime(h(), en, ed), 1);
  EXPECT_EQ(en, 1);
  EXPECT_EQ(ed, 125);
  CSize size;
  ASSERT_EQ(tskExifGetValidImgDimension(h(), size), 1);
  EXPECT_EQ(size.cx, 640);
  EXPECT_EQ(size.cy, 480);
}

TEST_P(FieldReaders, MissingTagsGiveZeroWithoutReports) {
  OpenWith([](TiffBuilder& t) { t.ifd0().Short(274, 1); });
  ErrorCapture errors;
  CString s;
  CTime when;
  int flash;
  unsigned n, d;
  long en, ed;
  CSize size;
  EXPECT_EQ(tskExifGetManufacturerName(h(), s), 0);
  EXPECT_EQ(tskExifGetInputEquipmentModelName(h(), s), 0);
  EXPECT_EQ(tskExifGetPictureTakenDate(h(), when), 0);
  EXPECT_EQ(tskExifIsFlashOn(h(), flash), 0);
  EXPECT_EQ(tskExifGetAperture(h(), n, d), 0);
  EXPECT_EQ(tskExifGetExposureTime(h(), en, ed), 0);
  EXPECT_EQ(tskExifGetValidImgDimension(h(), size), 0);
  EXPECT_EQ(errors.Count(), 0u);
}

// Exposure time is signed: the stored 32-bit numbers come back
// sign-extended, not as large unsigned values.
TEST_P(FieldReaders, ExposureTimeIsSignExtended) {
  OpenWith([](TiffBuilder& t) { t.exif().SRational(33434, -2, 3); });
  long n = 0, d = 0;
  ASSERT_EQ(tskExifGetExposureTime(h(), n, d), 1);
  EXPECT_EQ(n, -2);
  EXPECT_EQ(d, 3);
}

TEST_P(FieldReaders, RationalOfFewerThanEightBytesIsRefused) {
  // Wrong types: 5 to 7 bytes hold no whole pair; 4 bytes are in line.
  OpenWith([](TiffBuilder& t) {
    t.exif()
        .Data(37378, build::kByte, 5, {1, 2, 3, 4, 5})
        .Data(37377, build::kUndefined, 7, {1, 2, 3, 4, 5, 6, 7})
        .Data(37386, build::kLong, 1, {1, 0, 0, 0})
        .Data(33437, build::kLong, 2, {28, 0, 0, 0, 10, 0, 0, 0});  // wrong type, 8 bytes: taken
  });
  unsigned n = 0, d = 0;
  EXPECT_EQ(tskExifGetAperture(h(), n, d), 0);
  EXPECT_EQ(tskExifGetShutterSpeed(h(), n, d), 0);
  EXPECT_EQ(tskExifGetFocalLength(h(), n, d), 0);
  ASSERT_EQ(tskExifGetFNumber(h(), n, d), 1);
  const bool little = GetParam() == Order::kLittle;
  EXPECT_EQ(n, little ? 28u : 28u << 24);
  EXPECT_EQ(d, little ? 10u : 10u << 24);
}

TEST_P(FieldReaders, DateRules) {
  struct Case {
    const char* name;
    Bytes value;
    int result;
    int64_t expect;  // -1: the failure value
  };
  auto text = [](const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
  };
  const Case cases[] = {
      {"ordinary", text("2024:06:15 14:30:45"), 1, MakeLocalTime(2024, 6, 15, 14, 30, 45)},
      {"before 1970", text("1969:12:31 10:00:00"), 0, -1},
      {"after 2038", text("2040:01:01 00:00:00"), 0, -1},
      {"month 13 carries", text("2020:13:01 00:00:00"), 1, MakeLocalTime(2021, 1, 1, 0, 0, 0)},
      {"blank seconds", text("2020:01:02 03:04:  "), 1, MakeLocalTime(2020, 1, 2, 3, 4, 0)},
      {"all blank", text("    :  :     :  :  "), 0, -1},
      {"shorter than the layout", text("2020:01:02 03:0"), 0, 0},
      {"19 bytes without terminator", Bytes{'2', '0', '2', '0', ':', '0', '1', ':', '0', '2', ' ', '0', '3', ':',
                                            '0', '4', ':', '0', '5'}, 1, MakeLocalTime(2020, 1, 2, 3, 4, 5)},
      {"digits running on", Bytes{'2', '0', '2', '0', ':', '0', '1', ':', '0', '2', ' ', '0', '3', ':',
                              '0', '4', ':', '0', '5', '9'}, 1, MakeLocalTime(2020, 1, 2, 3, 4, 59)},
  };
  for (const Case& c : cases) {
    Handle h;
    TiffBuilder t(GetParam());
    t.exif().Data(36867, build::kAscii, static_cast<uint32_t>(c.value.size()), c.value);
    ASSERT_EQ(h.Open(files_.WriteTiff(t)), 1);
    CTime when(0);
    EXPECT_EQ(tskExifGetPictureTakenDate(h.get(), when), c.result) << c.name;
    EXPECT_EQ(when.GetTime(), c.expect) << c.name;
  }
}

TEST_P(FieldReaders, MakeInLineReadsEmptyAndIsNotCached) {
  OpenWith([](TiffBuilder& t) { t.ifd0().Ascii(271, "ABC"); });
  CString make = "previous";
  EXPECT_EQ(tskExifGetManufacturerName(h(), make), 1);
  EXPECT_STREQ(make, "");
  EXPECT_TRUE(static_cast<CExifImage*>(h())->m_make.IsEmpty());
}

TEST_P(FieldReaders, MakeFromIfd1AndWithoutTerminator) {
  OpenWith([](TiffBuilder& t) {
    t.ifd1().Ascii(271, "Thumb Maker");
    t.ifd0().Data(272, build::kAscii, 6, {'M', 'o', 'd', 'e', 'l', 'X'});
  });
  CString make, model;
  ASSERT_EQ(tskExifGetManufacturerName(h(), make), 1);
  EXPECT_STREQ(make, "Thumb Maker");
  ASSERT_EQ(tskExifGetInputEquipmentModelName(h(), model), 1);
  EXPECT_STREQ(model, "ModelX");
}

TEST_P(FieldReaders, SecondMakeQueryComesFromTheCache) {
  OpenWith([](TiffBuilder& t) { t.ifd0().Ascii(271, "Cached Maker"); });
  CString make;
  ASSERT_EQ(tskExifGetManufacturerName(h(), make), 1);
  FaultEnv env;
  ScopedEnv scoped(&env);
  env.FailAll(Op::kRead, Fault::kFileError);
  env.FailAll(Op::kSeek, Fault::kFileError);
  CString again;
  ASSERT_EQ(tskExifGetManufacturerName(h(), again), 1);
  EXPECT_STREQ(again, "Cached Maker");
  EXPECT_EQ(env.Injected(), 0) << "the file was touched";
}

TEST_P(FieldReaders, FlashCountsAnyNonZeroValue) {
  for (uint16_t value : {0x00, 0x01, 0x10, 0x18}) {
    Handle h;
    TiffBuilder t(GetParam());
    t.exif().Short(37385, value);
    ASSERT_EQ(h.Open(files_.WriteTiff(t)), 1);
    int on = -1;
    ASSERT_EQ(tskExifIsFlashOn(h.get(), on), 1);
    EXPECT_EQ(on, value != 0) << value;
  }
}

TEST_P(FieldReaders, Dimensions) {
  const bool little = GetParam() == Order::kLittle;
  struct Case {
    const char* name;
    uint16_t type;
    Bytes field;  // the value field as the file stores it, both orders' way
    int expect;
  };
  // SHORT 3000 with non-zero padding: in a little-endian file the padding
  // bytes come back in the upper 16 bits; in a big-endian file the stored
  // number comes back.
  const Case cases[] = {
      {"SHORT", 3, little ? Bytes{0xB8, 0x0B, 0, 0} : Bytes{0x0B, 0xB8, 0, 0}, 3000},
      {"LONG", 4, little ? Bytes{0x40, 0x42, 0x0F, 0} : Bytes{0, 0x0F, 0x42, 0x40}, 1000000},
      {"SHORT with padding", 3, little ? Bytes{0xB8, 0x0B, 1, 0} : Bytes{0x0B, 0xB8, 0, 1},
       little ? 0x10BB8 : 3000},
  };
  for (const Case& c : cases) {
    Handle h;
    TiffBuilder t(GetParam());
    t.exif().Data(40962, c.type, 1, c.field).Data(40963, c.type, 1, c.field);
    ASSERT_EQ(h.Open(files_.WriteTiff(t)), 1);
    CSize size;
    ASSERT_EQ(tskExifGetValidImgDimension(h.get(), size), 1) << c.name;
    EXPECT_EQ(size.cx, c.expect) << c.name;
    EXPECT_EQ(size.cy, c.expect) << c.name;
  }
  // A missing height gives 0 with the width already stored.
  Handle h;
  TiffBuilder t(GetParam());
  t.exif().Long(40962, 800);
  ASSERT_EQ(h.Open(files_.WriteTiff(t)), 1);
  CSize size;
  EXPECT_EQ(tskExifGetValidImgDimension(h.get(), size), 0);
  EXPECT_EQ(size.cx, 800);
  EXPECT_EQ(size.cy, 0);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, FieldReaders, ::testing::Values(Order::kLittle, Order::kBig),
                         [](const auto& info) { return std::string(OrderName(info.param)); });

}  // namespace
}  // namespace tsk::test
