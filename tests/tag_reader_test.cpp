// The generic tag reader of tessark/extra.h: every directory, every type in
// both byte orders, in-line and out-of-line values, and what is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "builder/tiff_builder.h"
#include "support/exif_fixture.h"
#include "tessark/extra.h"

namespace tsk::test {
namespace {

using build::Bytes;
using build::Order;
using build::TiffBuilder;

// Builds one TIFF with values of many types spread over its directories and reads them back
// through the tskExifGetTag calls. SetUp writes and opens a new file for each test in the byte
// order under test, and the tests share it through h(). Between them they check integers,
// rationals and real numbers, texts and raw bytes, then requests that must fail quietly. The
// separate fault test builds its own damaged file and expects one report per call, which marks the
// line between a value that is absent and one that is broken.
class TagReader : public ::testing::TestWithParam<Order> {
 protected:
  void SetUp() override {
    TiffBuilder t(GetParam());
    build::Ifd& i0 = t.ifd0();
    i0.Short(274, 6).Ascii(271, "Cam");  // in-line text: 3 letters and the terminator
    build::Ifd& x = t.exif();
    // Two SHORTs fill the value field: first in its first two bytes.
    Bytes iso = x.U16(100);
    Bytes second = x.U16(200);
    iso.insert(iso.end(), second.begin(), second.end());
    // Data takes bytes already laid out in file order, so they come from the same builder's U16
    // and U32. 4000000000 is above 2147483647: a LONG read as signed would come back as
    // -294967296.
    x.Data(34855, build::kShort, 2, iso)
        .Long(40962, 4000000000u)
        .Data(1, build::kSByte, 1, {0xFB})  // -5
        .Data(2, build::kSShort, 1, x.U16(static_cast<uint16_t>(-300)))
        .Data(3, build::kSLong, 1, x.U32(static_cast<uint32_t>(-70000)))
        .Data(4, build::kByte, 3, {7, 8, 9})
        .SRational(37380, -2, 3)
        .Data(36864, build::kUndefined, 4, {'0', '2', '3', '0'})
        .Ascii(42036, "EF-S 18-55mm f/3.5-5.6 IS");
    // 1.5 and -0.25 are exact in binary, so the tests can compare them with EXPECT_EQ.
    float f = 1.5f;
    uint32_t fb;
    std::memcpy(&fb, &f, 4);
    x.Data(5, build::kFloat, 1, x.U32(fb));
    double d = -0.25;
    uint64_t db;
    std::memcpy(&db, &d, 8);
    // The double goes in as two 32-bit halves, and the byte order also decides which half comes
    // first. -0.25 is 0xBFD0000000000000: big-endian files start with 0xBFD00000, little-endian
    // ones with the zero half.
    Bytes dbytes = x.U32(static_cast<uint32_t>(GetParam() == Order::kLittle ? db : db >> 32));
    Bytes dlow = x.U32(static_cast<uint32_t>(GetParam() == Order::kLittle ? db >> 32 : db));
    dbytes.insert(dbytes.end(), dlow.begin(), dlow.end());
    x.Data(6, build::kDouble, 1, dbytes);
    // Latitude 51 deg 30 min 26.4 s, three rationals out of line.
    Bytes lat;
    for (uint32_t v : {51u, 1u, 30u, 1u, 264u, 10u}) {
      Bytes b = x.U32(v);
      lat.insert(lat.end(), b.begin(), b.end());
    }
    t.gps().Ascii(1, "N").Data(2, build::kRational, 3, lat);
    t.interop().Ascii(1, "R98");
    t.ifd1().Long(513, 0);
    // A fatal failure here makes gtest skip the test body, so no test runs on a handle that did
    // not open.
    ASSERT_EQ(h_.Open(files_.WriteTiff(t)), 1);
  }
  void* h() const { return h_.get(); }

  // Declared before h_ and so destroyed after it: the handle goes while files_ still exists.
  ExifFiles files_;
  Handle h_;
};

TEST_P(TagReader, IntegersOfEveryWidthAndSign) {
  struct Case {
    int dir;
    unsigned tag, index;
    long long want;
  } cases[] = {
      {TSK_DIR_IFD0, 274, 0, 6},       {TSK_DIR_EXIF, 34855, 0, 100},  {TSK_DIR_EXIF, 34855, 1, 200},
      {TSK_DIR_EXIF, 40962, 0, 4000000000LL}, {TSK_DIR_EXIF, 1, 0, -5}, {TSK_DIR_EXIF, 2, 0, -300},
      {TSK_DIR_EXIF, 3, 0, -70000},    {TSK_DIR_EXIF, 4, 2, 9},         {TSK_DIR_EXIF, 36864, 1, '2'},
      {TSK_DIR_IFD1, 513, 0, 0},
  };
  for (const Case& c : cases) {
    ErrorCapture errors;
    // No case expects -1, so an output left unwritten fails even for tag 513, whose value is 0.
    long long v = -1;
    EXPECT_EQ(tskExifGetTagInteger(h(), c.dir, c.tag, c.index, &v), 1) << c.tag;
    EXPECT_EQ(v, c.want) << c.tag << "[" << c.index << "]";
    double d = 0;
    EXPECT_EQ(tskExifGetTagNumber(h(), c.dir, c.tag, c.index, &d), 1);
    EXPECT_EQ(d, static_cast<double>(c.want));
    EXPECT_EQ(errors.Count(), 0u);
  }
  unsigned type = 0, count = 0;
  ASSERT_EQ(tskExifGetTagInfo(h(), TSK_DIR_EXIF, 34855, &type, &count), 1);
  EXPECT_EQ(type, unsigned(TSK_TYPE_SHORT));
  // The count is in values, not bytes: two SHORTs take four bytes.
  EXPECT_EQ(count, 2u);
}

TEST_P(TagReader, RationalsAndRealNumbers) {
  long long n = 0, d = 0;
  ASSERT_EQ(tskExifGetTagRational(h(), TSK_DIR_EXIF, 37380, 0, &n, &d), 1);
  EXPECT_EQ(n, -2);
  EXPECT_EQ(d, 3);
  ASSERT_EQ(tskExifGetTagRational(h(), TSK_DIR_GPS, 2, 2, &n, &d), 1);
  // The pair comes back as stored, 264/10, not reduced to 132/5.
  EXPECT_EQ(n, 264);
  EXPECT_EQ(d, 10);
  double v = 0;
  ASSERT_EQ(tskExifGetTagNumber(h(), TSK_DIR_GPS, 2, 1, &v), 1);
  EXPECT_EQ(v, 30.0);
  ASSERT_EQ(tskExifGetTagNumber(h(), TSK_DIR_EXIF, 5, 0, &v), 1);
  EXPECT_EQ(v, 1.5);
  ASSERT_EQ(tskExifGetTagNumber(h(), TSK_DIR_EXIF, 6, 0, &v), 1);
  EXPECT_EQ(v, -0.25);
}

TEST_P(TagReader, TextsInLineOutOfLineAndCutToTheBuffer) {
  char buf[64];
  size_t len = 0;
  ASSERT_EQ(tskExifGetTagText(h(), TSK_DIR_IFD0, 271, buf, sizeof buf, &len), 1);
  EXPECT_STREQ(buf, "Cam");
  // The length leaves out the terminator, which the four stored bytes include.
  EXPECT_EQ(len, 3u);
  ASSERT_EQ(tskExifGetTagText(h(), TSK_DIR_EXIF, 42036, buf, sizeof buf, &len), 1);
  EXPECT_STREQ(buf, "EF-S 18-55mm f/3.5-5.6 IS");
  // A null buffer of size 0 asks for the length alone; a null buffer with a size is refused in the
  // fault test.
  ASSERT_EQ(tskExifGetTagText(h(), TSK_DIR_EXIF, 42036, nullptr, 0, &len), 1);
  EXPECT_EQ(len, 25u);
  // Five bytes hold four letters and the terminator. The cut text still counts as success.
  ASSERT_EQ(tskExifGetTagText(h(), TSK_DIR_EXIF, 42036, buf, 5, &len), 1);
  EXPECT_STREQ(buf, "EF-S");
  ASSERT_EQ(tskExifGetTagText(h(), TSK_DIR_INTEROP, 1, buf, sizeof buf, nullptr), 1);
  EXPECT_STREQ(buf, "R98");
  ASSERT_EQ(tskExifGetTagText(h(), TSK_DIR_GPS, 1, buf, sizeof buf, nullptr), 1);
  EXPECT_STREQ(buf, "N");
  // Bytes come as the file stores them.
  unsigned char raw[8] = {};
  ASSERT_EQ(tskExifGetTagBytes(h(), TSK_DIR_EXIF, 36864, raw, sizeof raw, &len), 1);
  EXPECT_EQ(len, 4u);
  EXPECT_EQ(std::memcmp(raw, "0230", 4), 0);
}

TEST_P(TagReader, AbsentAndMismatchedGiveZeroWithoutAReport) {
  ErrorCapture errors;
  long long v = 0, d = 0;
  double x = 0;
  char buf[8];
  EXPECT_EQ(tskExifGetTagInteger(h(), TSK_DIR_EXIF, 9999, 0, &v), 0);      // no such tag
  EXPECT_EQ(tskExifGetTagInteger(h(), TSK_DIR_IFD0, 274, 1, &v), 0);       // past the count
  EXPECT_EQ(tskExifGetTagInteger(h(), TSK_DIR_EXIF, 37380, 0, &v), 0);     // a rational
  EXPECT_EQ(tskExifGetTagRational(h(), TSK_DIR_IFD0, 274, 0, &v, &d), 0);  // an integer
  EXPECT_EQ(tskExifGetTagText(h(), TSK_DIR_IFD0, 274, buf, sizeof buf, nullptr), 0);
  EXPECT_EQ(tskExifGetTagNumber(h(), TSK_DIR_EXIF, 42036, 0, &x), 0);     // a text
  // Cut to 16 bits this number would be 274, which IFD0 does hold, so the lookup must not truncate
  // it.
  EXPECT_EQ(tskExifGetTagInfo(h(), TSK_DIR_IFD0, 0x10000 + 274, nullptr, nullptr), 0);
  EXPECT_EQ(errors.Count(), 0u);
}

// Runs each TEST_P once per byte order. The returned name becomes part of the test's name, so it
// must be unique and hold only characters gtest accepts there.
INSTANTIATE_TEST_SUITE_P(ByteOrders, TagReader, ::testing::Values(Order::kLittle, Order::kBig),
                         [](const auto& info) { return std::string(OrderName(info.param)); });

TEST(TagReaderFaults, BadArgumentsAndValuesOutsideTheFileAreReported) {
  TiffBuilder t;
  t.exif().Raw(42036, build::kAscii, 40, 0x7FFFFF00).Raw(37380, build::kSRational, 1, 0x7FFFFF00).Short(1, 1);
  // 0x40000000 LONGs take 4 GiB, a size that wraps to 0 in 32 bits. Value 7 alone would stand at
  // 16 + 7 * 4 = 44, yet the read must still be refused.
  t.ifd0().Raw(5, build::kLong, 0x40000000, 16);  // a count far beyond the file
  ExifFiles files;
  Handle h;
  // Opening succeeds despite the bad offsets; they come to light only when a value is asked for.
  ASSERT_EQ(h.Open(files.WriteTiff(t)), 1);
  long long v = 0, d = 0;
  char buf[8];
  // Each call alone, to see its own report.
  auto check = [](const char* what, int code, auto call) {
    ErrorCapture errors;
    EXPECT_EQ(call(), 0) << what;
    EXPECT_EQ(errors.Count(), 1u) << what;
    EXPECT_EQ(errors.LastCode(), code) << what;
  };
  check("text past the end", TSK_ERR_FILE_IO,
        [&] { return tskExifGetTagText(h.get(), TSK_DIR_EXIF, 42036, buf, sizeof buf, nullptr); });
  check("rational past the end", TSK_ERR_FILE_IO,
        [&] { return tskExifGetTagRational(h.get(), TSK_DIR_EXIF, 37380, 0, &v, &d); });
  check("huge count", TSK_ERR_FILE_IO, [&] { return tskExifGetTagInteger(h.get(), TSK_DIR_IFD0, 5, 7, &v); });
  check("null handle", TSK_ERR_BAD_ARGUMENT, [&] { return tskExifGetTagInteger(nullptr, TSK_DIR_EXIF, 1, 0, &v); });
  check("unknown directory", TSK_ERR_BAD_ARGUMENT, [&] { return tskExifGetTagInteger(h.get(), 5, 1, 0, &v); });
  // Exif tag 1 is present and an integer, so the null output is the only thing wrong.
  check("null output", TSK_ERR_BAD_ARGUMENT, [&] { return tskExifGetTagInteger(h.get(), TSK_DIR_EXIF, 1, 0, nullptr); });
  // Tag 1 is no text, which alone would give a quiet 0; the expected report shows that the bad
  // argument takes precedence.
  check("null buffer", TSK_ERR_BAD_ARGUMENT,
        [&] { return tskExifGetTagText(h.get(), TSK_DIR_EXIF, 1, nullptr, 4, nullptr); });
}

}  // namespace
}  // namespace tsk::test
