// TIFF files as writers other than cameras' JPEG firmware make them:
// BigTIFF, the Exif fields kept in IFD0, files cut short; and what info says
// for a file that is no image it reads.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "builder/container_builder.h"
#include "builder/jpeg_builder.h"
#include "builder/tiff_builder.h"
#include "support/cli_host.h"
#include "support/test_util.h"

namespace tsk::test {
namespace {

using build::Order;
using build::TiffBuilder;
using json = nlohmann::ordered_json;

// The camera fields, GPS and a thumbnail, in the Exif directory as a camera
// writes them.
TiffBuilder Camera(Order order) {
  TiffBuilder t(order);
  build::AddCameraFields(t, build::CameraFields{});
  build::Ifd& gps = t.gps();
  gps.Ascii(1, "N").Data(2, build::kRational, 3, build::Rationals(gps, {{48, 1}, {8, 1}, {3456, 100}}));
  gps.Ascii(3, "E").Data(4, build::kRational, 3, build::Rationals(gps, {{11, 1}, {34, 1}, {4321, 100}}));
  t.interop().Ascii(1, "R98");
  t.ifd1().Short(259, 6);
  t.Thumbnail(build::EncodeTestImage(16, 16));
  return t;
}

// The same fields with the Exif directory's entries moved into IFD0.
Bytes ExifInIfd0(Order order) {
  TiffBuilder t = Camera(order);
  for (const build::Entry& e : t.exif().entries()) t.ifd0().entries().push_back(e);
  t.exif().entries().clear();
  return t.Build();
}

// A TIFF file whose IFD0 claims more entries than the file holds.
Bytes CutAtIfd0(const Bytes& whole, size_t keep) { return Bytes(whole.begin(), whole.begin() + keep); }

// The line without the keys that differ between wrappings.
json Fields(json j) {
  j.erase("file");
  j.erase("container");
  return j;
}

TEST(TiffKin, ReadAsTheJpegWithTheSameFieldsOrSayWhyNot) {
  Host host;
  struct Case {
    const char* name;
    Bytes bytes;
    Order order;           // of the JPEG read alongside
    const char* error;     // null: read as the JPEG is
  };
  const Bytes classic = Camera(Order::kLittle).Build();
  const Bytes big = Camera(Order::kLittle).BuildBig();
  const Case cases[] = {
      {"BigTIFF, II", big, Order::kLittle, nullptr},
      {"BigTIFF, MM", Camera(Order::kBig).BuildBig(), Order::kBig, nullptr},
      // Values of no bytes (a count of 0, a type of no known size) are
      // carried over as they are.
      {"BigTIFF with empty values", [] {
         TiffBuilder t = Camera(Order::kLittle);
         t.ifd0().Data(700, build::kUndefined, 0, {}).Data(50000, 99, 3, {});
         return t.BuildBig();
       }(), Order::kLittle, nullptr},
      {"Exif fields in IFD0, II", ExifInIfd0(Order::kLittle), Order::kLittle, nullptr},
      {"Exif fields in IFD0, MM", ExifInIfd0(Order::kBig), Order::kBig, nullptr},
      {"TIFF cut short in IFD0", CutAtIfd0(classic, 40), Order::kLittle, "TIFF data cut short at directory 1"},
      {"TIFF cut short in its header", CutAtIfd0(classic, 6), Order::kLittle, "TIFF data cut short in the header"},
      {"BigTIFF cut short in IFD0", CutAtIfd0(big, 60), Order::kLittle, "TIFF data cut short at directory 1"},
      {"BigTIFF cut short in its header", CutAtIfd0(big, 12), Order::kLittle, "TIFF data cut short in the header"},
      // A classic file's bytes behind a BigTIFF magic: its first directory
      // is nowhere in the file.
      {"classic TIFF marked 43", [&] {
         Bytes b = classic;
         b[2] = 43;
         return b;
       }(), Order::kLittle, "TIFF data cut short at directory 1"},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}, Order::kLittle,
       "not an image tessark reads: text"},
      {"MP4", build::Box("ftyp", Bytes{'i', 's', 'o', 'm', 0, 0, 2, 0, 'i', 's', 'o', 'm', 'm', 'p', '4', '1'}),
       Order::kLittle, "not an image tessark reads: an MP4 video"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = host.dir().File("kin.tif");
    WriteFile(path, c.bytes);
    Result r = host.Run({"info", "--json", path});
    const std::vector<json> lines = Lines(r.out);
    if (lines.size() != 1u) {
      ADD_FAILURE() << "lines: " << lines.size() << " " << r.err;
      continue;
    }
    const json& j = lines[0];
    if (c.error) {
      EXPECT_EQ(r.status, 1);
      const bool failed = j.contains("error") && j["error"].is_object();
      EXPECT_EQ(failed ? j["error"].value("message", std::string()) : std::string(), c.error) << j;
      EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(j["container"], "tiff");
    const std::string jpeg = host.dir().File("kin.jpg");
    WriteFile(jpeg, build::ExifJpeg(Camera(c.order).Build()));
    Result same = host.Run({"info", "--json", jpeg});
    ASSERT_EQ(same.status, 0) << same.err;
    const json want = Lines(same.out).at(0);
    EXPECT_EQ(Fields(j), Fields(want));
    EXPECT_EQ(j["make"], "ACME Optical");
    EXPECT_EQ(j["date_taken"], "2024-06-15T14:30:45");
    EXPECT_EQ(j["f_number"], json({28, 10}));
    EXPECT_TRUE(j["gps"].is_object()) << j["gps"];
  }
}

}  // namespace
}  // namespace tsk::test
